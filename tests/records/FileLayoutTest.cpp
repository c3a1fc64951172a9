/*
 * Pins down the byte layout of the recorded-game and replay headers. Each table entry pairs a
 * writer with the exact bytes it must produce, and a reader with the field values it must get from
 * those bytes. The two directions are checked apart, so a mistake made alike in Write and Read
 * cannot cancel itself out. A second test cuts a header short and checks which fields survive.
 */
#include "records/FileFormats.h"
#include "records/GameInfo.h"
#include "tests/support/Bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The size is passed because the literal's closing zero belongs to the file too: "Zarvokast
// recorded game" has 23 characters and takes 24 bytes. It must not go beyond that zero.
std::vector<u8> Text(const char* text, size_t size)
{
    return std::vector<u8>(text, text + size);
}

std::vector<u8> Le16(u32 v)
{
    std::vector<u8> out;
    PutLe16(out, v);
    return out;
}

std::vector<u8> Le32(u32 v)
{
    std::vector<u8> out;
    PutLe32(out, v);
    return out;
}

} // namespace

// Each header layout, with a value of its own in every field, against its
// bytes in the file; then the same bytes read back.
TEST(FileLayout, HeadersAreWrittenAndReadFieldByFieldInFileOrder)
{
    struct Case
    {
        const char* name;
        // Wrapping the calls in functions lets one loop serve both Write(p) and Write(p, version).
        std::function<void(Packet&)> write;
        std::vector<u8> bytes;
        // Reads the bytes and gives every field as text.
        std::function<std::string(Packet&)> read;
        std::string fields;
    };
    // Every number is followed by a space, so {1, 0x301} becomes "1 769 ". A flag such as
    // HasMagic() turns into 1 or 0.
    const auto text = [](std::initializer_list<u32> values) {
        std::string out;
        for (u32 v : values)
            out += std::to_string(v) + " ";
        return out;
    };

    RecordedGameHeader recorded;
    recorded.mFormatVersion = 0x301;
    recorded.mHeaderSize = 0x45;
    recorded.mFileLength = 0x11223344;
    // Here and in the fields named for zero, the value differs from what the name says, so a
    // writer that put out a fixed constant instead of the field would be caught.
    recorded.mConstantOne = 2;
    recorded.mBodySize = 0x55667788;
    recorded.mConstantZero = 3;
    RecordedGameSubheader recordedSub;
    recordedSub.mProduct = ProductTft;
    recordedSub.mPatch = 26;
    recordedSub.mZeroWord1 = 0x0102;
    recordedSub.mZeroWord2 = 0x0304;
    recordedSub.mGameLength = 0x0A0B0C0D;
    recordedSub.mZeroLong = 5;
    ReplayHeader replay;
    replay.mHeaderSize = 0x44;
    replay.mFileSize = 0x12345;
    // The subheader size is not stored but follows from this version: 1 gives 20 bytes, the sum of
    // the six fields 4 + 4 + 2 + 2 + 4 + 4 listed for it below.
    replay.mHeaderVersion = 1;
    replay.mDataSize = 0x6789A;
    replay.mBlockCount = 7;
    ReplaySubheader replaySub;
    // Only version 0 writes this word. There it is followed by a 16-bit patch and no product, 16
    // bytes in all; version 1 starts with a 32-bit product and patch instead.
    replaySub.mLeadWord = 0x0BAD;
    replaySub.mProduct = ProductTft;
    replaySub.mPatch = 24;
    replaySub.mBuild = 6059;
    replaySub.mWordAfterBuild = 0x8000;
    replaySub.mTailWord1 = 1000;
    replaySub.mTailWord2 = 0xC0FFEE;
    ReplayBlock block;
    block.mCompressedSize = 0x1234;
    block.mSize = 0x2000;
    block.mUnused = 0x99;

    const Case cases[] = {
        {"RecordedGameHeader", [&](Packet& p) { recorded.Write(p); },
         Concat({Text("Zarvokast recorded game", 24), Le32(0x301), Le32(0x45), Le32(0x11223344), Le32(2),
                 Le32(0x55667788), Le32(3)}),
         [&](Packet& p) {
             RecordedGameHeader h;
             h.Read(p);
             return text({h.HasMagic(), h.mFormatVersion, h.mHeaderSize, h.mFileLength, h.mConstantOne,
                          h.mBodySize, h.mConstantZero});
         },
         text({1, 0x301, 0x45, 0x11223344, 2, 0x55667788, 3})},
        {"RecordedGameSubheader", [&](Packet& p) { recordedSub.Write(p); },
         Concat({Le32(ProductTft), Le32(26), Le16(0x0102), Le16(0x0304), Le32(0x0A0B0C0D), Le32(5)}),
         [&](Packet& p) {
             RecordedGameSubheader h;
             h.Read(p);
             return text({h.mProduct, h.mPatch, h.mZeroWord1, h.mZeroWord2, h.mGameLength, h.mZeroLong});
         },
         text({ProductTft, 26, 0x0102, 0x0304, 0x0A0B0C0D, 5})},
        {"ReplayHeader", [&](Packet& p) { replay.Write(p); },
         Concat({Text("Warcraft III recorded game\x1A", 28), Le32(0x44), Le32(0x12345), Le32(1),
                 Le32(0x6789A), Le32(7)}),
         [&](Packet& p) {
             ReplayHeader h;
             h.Read(p);
             return text({h.HasMagic(), h.mHeaderSize, h.mFileSize, h.mHeaderVersion, h.mDataSize,
                          h.mBlockCount, h.GetSubheaderSize()});
         },
         text({1, 0x44, 0x12345, 1, 0x6789A, 7, 20})},
        {"ReplaySubheader of header version 0", [&](Packet& p) { replaySub.Write(p, 0); },
         Concat({Le16(0x0BAD), Le16(24), Le16(6059), Le16(0x8000), Le32(1000), Le32(0xC0FFEE)}),
         [&](Packet& p) {
             ReplaySubheader h;
             // Set to the other product first, so the expected ProductRoc can only come from Read
             // itself.
             h.mProduct = ProductTft;
             h.Read(p, 0);
             return text({h.mLeadWord, h.mProduct, h.mPatch, h.mBuild, h.mWordAfterBuild, h.mTailWord1,
                          h.mTailWord2});
         },
         // Always the original game's product.
         text({0x0BAD, ProductRoc, 24, 6059, 0x8000, 1000, 0xC0FFEE})},
        {"ReplaySubheader of header version 1", [&](Packet& p) { replaySub.Write(p, 1); },
         Concat({Le32(ProductTft), Le32(24), Le16(6059), Le16(0x8000), Le32(1000), Le32(0xC0FFEE)}),
         [&](Packet& p) {
             // Version 1 has no lead word, so the 0 expected for it is the value a new subheader
             // starts with.
             ReplaySubheader h;
             h.Read(p, 1);
             return text({h.mLeadWord, h.mProduct, h.mPatch, h.mBuild, h.mWordAfterBuild, h.mTailWord1,
                          h.mTailWord2});
         },
         text({0, ProductTft, 24, 6059, 0x8000, 1000, 0xC0FFEE})},
        {"ReplayBlock", [&](Packet& p) { block.Write(p); }, Concat({Le16(0x1234), Le16(0x2000), Le32(0x99)}),
         [&](Packet& p) {
             ReplayBlock h;
             h.Read(p);
             return text({h.mCompressedSize, h.mSize, h.mUnused});
         },
         text({0x1234, 0x2000, 0x99})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filePacket written;
        c.write(written);
        EXPECT_EQ(Hex(Bytes(written)), Hex(c.bytes));

        // The reader gets a packet filled from the expected bytes, not from the writer's output.
        // Writing leaves the position at the end, so it has to go back to 0 before the read.
        filePacket file;
        file.Write(c.bytes.data(), u32(c.bytes.size()));
        file.SetPosition(0);
        EXPECT_EQ(c.read(file), c.fields);
        EXPECT_FALSE(file.HasError());
        EXPECT_EQ(file.GetRemaining(), 0u) << "the layout's reader takes all of its bytes";
    }
}

TEST(FileLayout, AHeaderCutShortKeepsTheFieldsItDidNotReach)
{
    // The replay header up to the middle of its data size.
    filePacket p;
    ReplayHeader written;
    written.mHeaderSize = 0x44;
    written.mFileSize = 500;
    written.mHeaderVersion = 0;
    written.mDataSize = 0x01020304;
    written.Write(p);
    // The 42 bytes kept are the magic, three whole fields and two of the four bytes of the data
    // size.
    p.ShrinkTo(28 + 4 + 4 + 4 + 2);
    p.SetPosition(0);
    ReplayHeader h;
    // Marker values for the fields beyond the cut. If the two bytes left of the data size, 04 03,
    // were taken as a number, 77 would turn into 0x0304, which is 772.
    h.mDataSize = 77;
    h.mBlockCount = 88;
    h.Read(p);
    // The error shows on the packet, while the fields read before the cut keep their values from
    // the file.
    EXPECT_TRUE(p.HasError());
    EXPECT_EQ(h.mFileSize, 500u);
    EXPECT_EQ(h.mHeaderVersion, 0u);
    EXPECT_EQ(h.mDataSize, 77u);
    EXPECT_EQ(h.mBlockCount, 88u);
}
