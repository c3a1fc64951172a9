#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads a Warcraft III message body field by field, little-endian. A read
// past the end yields zeros and sets a flag that stays set.
class W3gsReader
{
public:
    W3gsReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    // Bytes up to a NUL, which is consumed; no NUL before the end is a failure.
    std::string CString();
    std::vector<uint8_t> Bytes(size_t count);

    bool Failed() const { return mFailed; }
    size_t Position() const { return mPosition; }
    size_t Remaining() const { return mSize - mPosition; }
    bool AtEnd() const { return mPosition == mSize; }

private:
    bool Take(size_t count);

    const uint8_t* mData;
    size_t mSize;
    size_t mPosition = 0;
    bool mFailed = false;
};
