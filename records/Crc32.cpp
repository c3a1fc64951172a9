#include "records/Crc32.h"

namespace {

u32 gTable[256];
bool gTableBuilt = false;

u32 Reflect(u32 value, int bits)
{
    u32 out = 0;
    for (int i = 0; i < bits; ++i)
        if (value & (1u << i))
            out |= 1u << (bits - 1 - i);
    return out;
}

} // namespace

void InitCrc32Table()
{
    for (u32 i = 0; i < 256; ++i) {
        u32 c = Reflect(i, 8) << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
        gTable[i] = Reflect(c, 32);
    }
    gTableBuilt = true;
}

u32 Crc32(const u8* data, i32 length)
{
    if (!gTableBuilt)
        InitCrc32Table();
    if (length <= 0 || !data)
        return 0;
    u32 c = 0xFFFFFFFFu;
    for (i32 i = 0; i < length; ++i)
        c = (c >> 8) ^ gTable[(c ^ data[i]) & 0xFF];
    return c ^ 0xFFFFFFFFu;
}
