/*
 * Decodes fields from a borrowed buffer, moving mPosition past each one. After one failure every
 * later read fails too, so a caller can read all fields and check Failed once.
 */
#include "tests/peers/W3gsReader.h"

#include <cstring>

bool W3gsReader::Take(size_t count)
{
    // mPosition never passes mSize, so the subtraction cannot wrap, whereas adding count to the
    // position could.
    if (mFailed || count > mSize - mPosition) {
        mFailed = true;
        return false;
    }
    return true;
}

uint8_t W3gsReader::U8()
{
    if (!Take(1))
        return 0;
    return mData[mPosition++];
}

uint16_t W3gsReader::U16()
{
    if (!Take(2))
        return 0;
    uint16_t value = uint16_t(mData[mPosition] | mData[mPosition + 1] << 8);
    mPosition += 2;
    return value;
}

uint32_t W3gsReader::U32()
{
    if (!Take(4))
        return 0;
    uint32_t value = 0;
    // Starts at the highest byte: 78 56 34 12 becomes 0x12345678.
    for (int i = 3; i >= 0; i--)
        value = value << 8 | mData[mPosition + i];
    mPosition += 4;
    return value;
}

std::string W3gsReader::CString()
{
    if (mFailed || mPosition == mSize) {
        mFailed = true;
        return {};
    }
    const void* nul = std::memchr(mData + mPosition, 0, mSize - mPosition);
    if (!nul) {
        mFailed = true;
        return {};
    }
    size_t length = static_cast<const uint8_t*>(nul) - (mData + mPosition);
    std::string text(reinterpret_cast<const char*>(mData + mPosition), length);
    // The extra 1 skips the NUL, which is not part of the text.
    mPosition += length + 1;
    return text;
}

std::vector<uint8_t> W3gsReader::Bytes(size_t count)
{
    if (!Take(count))
        return {};
    std::vector<uint8_t> bytes(mData + mPosition, mData + mPosition + count);
    mPosition += count;
    return bytes;
}
