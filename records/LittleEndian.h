#pragma once

#include "records/Types.h"

// Little-endian integers in a plain byte array: every byte layout of the
// records reads and writes them through these.
inline u16 LoadLe16(const u8* at)
{
    return u16(at[0] | (at[1] << 8));
}

inline u32 LoadLe32(const u8* at)
{
    return u32(at[0]) | (u32(at[1]) << 8) | (u32(at[2]) << 16) | (u32(at[3]) << 24);
}

inline void StoreLe16(u8* at, u16 value)
{
    at[0] = u8(value);
    at[1] = u8(value >> 8);
}

inline void StoreLe32(u8* at, u32 value)
{
    for (u32 i = 0; i < 4; ++i)
        at[i] = u8(value >> (8 * i));
}
