#pragma once

// Ends the sending side of a connected stream socket and nothing else: the
// peer reads the end of the stream after all that was sent, while this side
// still reads what the peer sends. (The toolkit's own shutdown also closes
// the socket, and a close with unread input resets the link.) False when the
// system refused it.
bool ShutdownStreamOutput(int descriptor);
