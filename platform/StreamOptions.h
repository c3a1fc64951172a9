#pragma once

// Lets the small writes of a connected stream socket leave at once, rather
// than wait until the peer has acknowledged the earlier ones: a peer that
// answers only once it has an answer to its last message would otherwise
// make each of our replies wait for its delayed acknowledgement. False when
// the system refused it.
bool SendWithoutDelay(int descriptor);
