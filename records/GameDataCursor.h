#pragma once

#include "records/Types.h"

// Where a record lies in a GameData: the chunk and the byte offset in it.
struct GameDataPosition
{
    u32 mChunk = 0;
    u32 mOffset = 0;

    bool operator==(const GameDataPosition&) const = default;
};

// A plain read position in one GameData: copying it saves the position,
// assigning the copy back returns there.
struct GameDataCursor
{
    GameDataPosition mPos;
    u32 mRecords = 0;
    u32 mPayloadBytes = 0;
    // Headers included; comparable with GameData::mByteCount.
    u32 mBytes = 0;
    bool mEnded = false;
    u32 mLastTime = 0;

    void Reset() { *this = GameDataCursor(); }
};
