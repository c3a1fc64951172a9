#include "records/Crc32.h"

#include "records/LittleEndian.h"

namespace {

// gTable[0] is the standard reflected table; gTable[k] advances a CRC by k
// more zero bytes, so that eight bytes are folded in at once (a byte-wise CRC
// waits on one table load per byte; time slots are short, where zlib's own
// fast path does not start yet).
u32 gTable[8][256];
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
        gTable[0][i] = Reflect(c, 32);
    }
    for (u32 i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            gTable[k][i] = (gTable[k - 1][i] >> 8) ^ gTable[0][gTable[k - 1][i] & 0xFF];
    gTableBuilt = true;
}

u32 Crc32(const u8* data, i32 length)
{
    if (!gTableBuilt)
        InitCrc32Table();
    if (length <= 0 || !data)
        return 0;
    u32 c = 0xFFFFFFFFu;
    i32 i = 0;
    for (; i + 8 <= length; i += 8) {
        const u32 low = LoadLe32(data + i) ^ c;
        const u32 high = LoadLe32(data + i + 4);
        c = gTable[7][low & 0xFF] ^ gTable[6][(low >> 8) & 0xFF] ^ gTable[5][(low >> 16) & 0xFF] ^
            gTable[4][low >> 24] ^ gTable[3][high & 0xFF] ^ gTable[2][(high >> 8) & 0xFF] ^
            gTable[1][(high >> 16) & 0xFF] ^ gTable[0][high >> 24];
    }
    for (; i < length; ++i)
        c = (c >> 8) ^ gTable[0][(c ^ data[i]) & 0xFF];
    return c ^ 0xFFFFFFFFu;
}
