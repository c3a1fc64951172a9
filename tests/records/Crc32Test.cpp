/*
 * Compares Crc32 with the standard check value and with zlib, over random buffers and every length
 * from 1 to 100.
 */
#include "records/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

TEST(Crc32, CheckValueBuildsItsOwnTable)
{
    // Deliberately before any InitCrc32Table call in this process.
    const u8 digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32(digits, 9), 0xCBF43926u);
    EXPECT_EQ(Crc32(digits, 9) & 0xFFFF, 0x3926u);
    // Building the table explicitly after it has been used must not change the result.
    InitCrc32Table();
    EXPECT_EQ(Crc32(digits, 9), 0xCBF43926u);
}

TEST(Crc32, EmptyIsZero)
{
    // A real byte gives the call a valid pointer, though a length of 0 must leave it out of the
    // sum.
    const u8 b = 0x55;
    EXPECT_EQ(Crc32(&b, 0), 0u);
}

TEST(Crc32, MatchesZlibOnRandomBuffers)
{
    // The fixed seed repeats the same buffers, of 1 to 5000 bytes, on every run.
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        std::vector<u8> data(rng() % 5000 + 1);
        for (auto& b : data)
            b = u8(rng());
        u32 expected = u32(crc32(0L, data.data(), uInt(data.size())));
        ASSERT_EQ(Crc32(data.data(), i32(data.size())), expected) << "length " << data.size();
    }
}

TEST(Crc32, ShortAndLongLengthsAgreeWithZlib)
{
    std::vector<u8> data(100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = u8(i * 37 + 11);
    for (i32 length = 1; length <= i32(data.size()); ++length)
        ASSERT_EQ(Crc32(data.data(), length), u32(crc32(0L, data.data(), uInt(length))))
            << "length " << length;
}
