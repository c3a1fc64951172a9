#pragma once

#include "records/Types.h"

#include <cstddef>

// The byte length of the Warcraft III action at action, from its id and, for
// a few ids, its content; 0 for an unlisted id, after the log line
// "[action] Error: Unknown Action: %x".
//
// left is the number of bytes of the block from action on; nothing at or past
// it is read. When what the length depends on (a count, a text's NUL) does not
// lie inside it, the result is the shortest length the action can have, which
// then runs past the block. left 0 gives 0 and reads nothing.
u32 ActionLength(const u8* action, size_t left);
