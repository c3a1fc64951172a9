#pragma once

#include "records/Types.h"

// A Warcraft III object code as its 32-bit value: the characters in
// big-endian order, so Code("hfoo") is 0x68666F6F.
constexpr u32 Code(const char (&c)[5])
{
    return (u32(u8(c[0])) << 24) | (u32(u8(c[1])) << 16) | (u32(u8(c[2])) << 8) | u32(u8(c[3]));
}
