#pragma once

#include "records/Types.h"

// Little-endian fields of a fixed file header held in a plain byte array.
inline u16 LoadLe16(const u8* at)
{
    return u16(at[0] | (at[1] << 8));
}

inline u32 LoadLe32(const u8* at)
{
    return u32(at[0]) | (u32(at[1]) << 8) | (u32(at[2]) << 16) | (u32(at[3]) << 24);
}
