/*
 * Saves games to files, loads them back and checks the bytes written, the fields restored and the
 * behaviour on damaged input or failing resources. SampleRecord builds the reference game, and a
 * separate encoder, set up by WriterFor, turns it into bytes that the fixture stores in a
 * temporary folder and loads. Tests change either the record before encoding or the bytes after
 * it, then compare with the shared Expect helpers. Some tests narrow process-wide settings such as
 * address space, file size, locale or current folder, and must restore them before checking
 * results.
 */
#include "records/GameRecord.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/Bytes.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordedGameWriter.h"
#include "tests/support/StoredRecords.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <clocale>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A finished game with every field set to a value of its own; its data spans
// more than one chunk of the store.
std::unique_ptr<GameRecord> SampleRecord()
{
    auto r = std::make_unique<GameRecord>(0x12345678);
    // The colon and the question mark are there for the file name, where they become '-' and '_',
    // while the name stored inside the file keeps them.
    r->mName = "Final: A vs B?";
    r->mComment = wxString::FromUTF8("Alpha(H) -vs- Beta(O) \xC3\xA9");
    r->mStartTime = 1700000000;
    r->mStreamer = "Streamer";
    r->mPhase = PhaseFinished;

    auto info = std::make_unique<GameInfo>("Final: A vs B?", 6113);
    info->mProduct = 0x57335850;
    info->mPatch = 26;
    info->mHostCounter = 0x01020304;
    info->mEntryKey = 0x05060708;
    // Every byte differs from its neighbours, so a shifted or swapped copy shows up in the
    // comparison, which a constant fill would hide.
    for (u32 i = 0; i < GameInfo::SettingsHeadSize; ++i)
        info->mSettingsHead[i] = u8(0xA0 + i);
    info->mEncodedMapCrc = 0x99887766;
    info->mMapPath = "Maps\\FrozenThrone\\(2)EchoIsles.w3x";
    info->mHostName = "Hoster";
    info->mSlotCount = 12;
    info->mGameType = 0x21;
    info->mTailWord1 = 7;
    info->mTailWord2 = 9;
    info->mTailTime = 123456;
    info->mValid = true;
    r->mGameInfo = std::move(info);

    // The builder fills slots in call order: Alpha 0, Beta 1, the computer 2, the observer 3, then
    // one open and one closed slot. Other tests rely on these positions, so a new slot belongs at
    // the end.
    GameDetails details = DetailsBuilder()
                              .Player(1, "Alpha", 0, 1, 3)
                              .Player(2, "Beta", 1, 2, 4)
                              .Computer(1, 8, 2, 5)
                              .Observer(3, wxString::FromUTF8("G\xC3\xA4mma"))
                              .Open()
                              .Closed()
                              .LocalPid(3)
                              .Build();
    details.mMapPath = r->mGameInfo->mMapPath;
    details.mMapSize = 0x00123456;
    details.mMapInfo = 0xABCDEF01;
    details.mMapCheckWord = 2;
    details.mMapCrc = 0x13572468;
    details.mHasMapSha1 = true;
    for (u32 i = 0; i < GameDetails::Sha1Size; ++i)
        details.mMapSha1[i] = u8(i + 1);
    details.mDetailsWord1 = 0x11;
    details.mDetailsWord2 = 0x22;
    details.mRandomSeed = 0xCAFEBABE;
    details.mLayout = 3;
    details.mStartSpots = 4;
    for (u32 i = 0; i < GameDetails::AddressSize; ++i)
        details.mHostAddress[i] = u8(0x40 + i);
    // One odd value in each of three players, near the ends of the address arrays, so that a
    // loader mixing up players or fields cannot pass.
    details.mPlayers[1].mJoinCounter = 77;
    details.mPlayers[2].mAddress1[3] = 0x55;
    details.mPlayers[3].mAddress2[15] = 0x66;
    details.mDetailsText = "details";
    r->mGameDetails = std::make_unique<GameDetails>(details);

    r->mGameData = std::make_unique<GameData>();
    // Covers an empty payload, two records at the same time and sizes that spill over a chunk. The
    // store counts time from its first record, so 1000, 1100, 1500, 1500 and 2600 are kept as 0,
    // 100, 500, 500 and 1600.
    const std::vector<StoredRecord> records = {
        {1000, Pattern(6, 1, 13)}, {1100, {}}, {1500, Pattern(60000, 2, 13)}, {1500, Pattern(30000, 3, 13)},
        {2600, Pattern(9, 4, 13)},
    };
    for (const StoredRecord& rec : records)
        r->mGameData->Append(rec.time, u32(rec.bytes.size()), rec.bytes.data());
    r->mGameData->Close();
    return r;
}

void ExpectSameInfo(const GameInfo& a, const GameInfo& b)
{
    EXPECT_EQ(a.mProduct, b.mProduct);
    EXPECT_EQ(a.mPatch, b.mPatch);
    EXPECT_EQ(a.mHostCounter, b.mHostCounter);
    EXPECT_EQ(a.mEntryKey, b.mEntryKey);
    EXPECT_EQ(a.mName, b.mName);
    // Arrays are compared as hex text, so a failure prints the bytes rather than two pointers. The
    // 12 here must follow SettingsHeadSize if that ever changes.
    EXPECT_EQ(Hex({a.mSettingsHead, a.mSettingsHead + 12}), Hex({b.mSettingsHead, b.mSettingsHead + 12}));
    EXPECT_EQ(a.mEncodedMapCrc, b.mEncodedMapCrc);
    EXPECT_EQ(a.mMapPath, b.mMapPath);
    EXPECT_EQ(a.mHostName, b.mHostName);
    EXPECT_EQ(a.mSlotCount, b.mSlotCount);
    EXPECT_EQ(a.mGameType, b.mGameType);
    EXPECT_EQ(a.mTailWord1, b.mTailWord1);
    EXPECT_EQ(a.mTailWord2, b.mTailWord2);
    EXPECT_EQ(a.mTailTime, b.mTailTime);
    EXPECT_EQ(a.mPort, b.mPort);
    // Looks only at the loaded side: a successful load has to mark the information valid by
    // itself.
    EXPECT_TRUE(b.mValid);
}

// Everything but the SHA-1, which depends on the format version.
void ExpectSameDetails(const GameDetails& a, const GameDetails& b)
{
    EXPECT_EQ(a.mMapPath, b.mMapPath);
    EXPECT_EQ(a.mMapSize, b.mMapSize);
    EXPECT_EQ(a.mMapInfo, b.mMapInfo);
    EXPECT_EQ(a.mMapCheckWord, b.mMapCheckWord);
    EXPECT_EQ(a.mMapCrc, b.mMapCrc);
    EXPECT_EQ(a.mDetailsWord1, b.mDetailsWord1);
    EXPECT_EQ(a.mDetailsWord2, b.mDetailsWord2);
    EXPECT_EQ(a.mRandomSeed, b.mRandomSeed);
    EXPECT_EQ(a.mLayout, b.mLayout);
    EXPECT_EQ(a.mStartSpots, b.mStartSpots);
    EXPECT_EQ(Hex({a.mHostAddress, a.mHostAddress + 16}), Hex({b.mHostAddress, b.mHostAddress + 16}));
    EXPECT_EQ(a.mSlotCount, b.mSlotCount);
    for (u32 i = 0; i < GameDetails::MaxSlots; ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        // Folds a slot's ten byte-sized fields into one string, so each slot needs a single
        // comparison. A field added to the slot has to be added here too, or its loss goes
        // unnoticed.
        const auto fields = [](const SlotRecord& s) {
            return Hex({s.mPresent, s.mPid, s.mDownloadPercent, s.mSlotStatus, s.mComputer, s.mTeam,
                        s.mColour, s.mRace, s.mAiLevel, s.mHandicap});
        };
        EXPECT_EQ(fields(a.mSlots[i]), fields(b.mSlots[i]));
    }
    for (u32 pid = 0; pid < GameDetails::MaxPlayers; ++pid) {
        SCOPED_TRACE("player " + std::to_string(pid));
        const PlayerRecord& pa = a.mPlayers[pid];
        const PlayerRecord& pb = b.mPlayers[pid];
        EXPECT_EQ(pa.mPresent, pb.mPresent);
        EXPECT_EQ(pa.mJoinCounter, pb.mJoinCounter);
        EXPECT_EQ(pa.mName, pb.mName);
        EXPECT_EQ(Hex({pa.mAddress1, pa.mAddress1 + 16}), Hex({pb.mAddress1, pb.mAddress1 + 16}));
        EXPECT_EQ(Hex({pa.mAddress2, pa.mAddress2 + 16}), Hex({pb.mAddress2, pb.mAddress2 + 16}));
        // For an absent player the slot index carries no meaning, so a difference there is no
        // loss. The other fields are compared for absent players as well.
        if (pa.mPresent) {
            EXPECT_EQ(pa.mSlotIndex, pb.mSlotIndex);
        }
        // Checks the loaded side alone: after loading, every player has -1 here, whatever the
        // saved record held.
        EXPECT_EQ(pb.mLeftTime, -1);
    }
    EXPECT_EQ(a.mLocalPid, b.mLocalPid);
    EXPECT_EQ(a.mDetailsText, b.mDetailsText);
    EXPECT_EQ(a.mState, b.mState);
}

// The streamer and the SHA-1 are left to the callers, because they depend on the format version of
// the file.
void ExpectLoadedLike(const GameRecord& saved, const GameRecord& loaded)
{
    EXPECT_EQ(loaded.mId, saved.mId);
    EXPECT_EQ(loaded.mName, saved.mName);
    EXPECT_EQ(loaded.mComment, saved.mComment);
    EXPECT_EQ(loaded.mStartTime, saved.mStartTime);
    // These four are fixed numbers and not compared with the saved record, since loading sets them
    // afresh. A game saved while still receiving also comes back in phase 4.
    EXPECT_EQ(loaded.mPhase, 4u);
    EXPECT_EQ(loaded.mStatus, 6u);
    EXPECT_EQ(loaded.mSubscription, 5u);
    EXPECT_EQ(loaded.mSource, 1u);
    // A failed assertion leaves only this helper, not the calling test. It keeps the lines below
    // from dereferencing a part that was not loaded.
    ASSERT_TRUE(loaded.mGameInfo && loaded.mGameDetails && loaded.mGameData);
    ExpectSameInfo(*saved.mGameInfo, *loaded.mGameInfo);
    ExpectSameDetails(*saved.mGameDetails, *loaded.mGameDetails);
    EXPECT_EQ(StoredRecords(*loaded.mGameData), StoredRecords(*saved.mGameData));
    EXPECT_TRUE(loaded.mGameData->mClosed);
    EXPECT_TRUE(loaded.IsComplete());
}

// Copies the values that the writer keeps apart from the body, so all three are taken when this is
// called. Change the patch, the product or the data first and build the writer afterwards. It
// needs both the information and the data to be present.
RecordedGameWriter WriterFor(const GameRecord& r)
{
    RecordedGameWriter w;
    w.product = r.mGameInfo->mProduct;
    w.patch = r.mGameInfo->mPatch;
    w.lastTime = r.mGameData->mLastTime;
    return w;
}

class RecordedGameFile : public ::testing::Test
{
protected:
    // Returns the loader's error text, which is empty on success. Each call writes the same file
    // name, so cases in a loop replace one another's file.
    wxString Load(const std::vector<u8>& file, GameRecord& r)
    {
        return r.LoadFile(wxString::FromUTF8(mDir.Write("game.zvk", file)));
    }
    // Paths are treated as UTF-8 explicitly, so the result does not change with the locale that
    // one of the tests switches.
    wxString Text(const std::string& path) { return wxString::FromUTF8(path); }

    TempDir mDir;
};

} // namespace

TEST_F(RecordedGameFile, SaveWritesTheLayoutAndLoadRestoresEveryField)
{
    const auto saved = SampleRecord();
    ASSERT_TRUE(saved->SaveToDirectory(Text(mDir.Path().string())));
    const std::string name = "[12345678]Final- A vs B_.zvk";
    // Comparing the whole listing also shows that no temporary file was left beside the saved one.
    ASSERT_EQ(mDir.List(), std::vector<std::string>{name});

    // Byte for byte what an independent writer of the layout gives.
    const RecordedGameWriter writer = WriterFor(*saved);
    const std::vector<u8> file = ReadWholeFile(mDir.Path() / name);
    const std::vector<u8> body = writer.Body(*saved);
    // An uncompressed file is the body behind 68 bytes: a 48-byte header and a 20-byte subheader.
    // The tests for short files cut at exactly these borders.
    EXPECT_EQ(file.size(), body.size() + 68);
    EXPECT_EQ(Hex(file), Hex(writer.File(body)));

    // The id given here must not survive: loading replaces it with the one stored in the file,
    // which ExpectLoadedLike checks.
    GameRecord loaded(0xFFFFFFFF);
    ASSERT_EQ(loaded.LoadFile(Text(mDir / name)), "");
    ExpectLoadedLike(*saved, loaded);
    EXPECT_EQ(loaded.mStreamer, "Streamer");
    EXPECT_TRUE(loaded.mGameDetails->mHasMapSha1);
    EXPECT_EQ(Hex({loaded.mGameDetails->mMapSha1, loaded.mGameDetails->mMapSha1 + 20}),
              Hex({saved->mGameDetails->mMapSha1, saved->mGameDetails->mMapSha1 + 20}));
    EXPECT_EQ(loaded.mOffer, 0u);
}

TEST_F(RecordedGameFile, CompressedBodiesLoadTheSameRecord)
{
    const auto saved = SampleRecord();
    for (auto compression : {RecordedGameWriter::Compression::Zlib, RecordedGameWriter::Compression::Gzip}) {
        SCOPED_TRACE(compression == RecordedGameWriter::Compression::Zlib ? "zlib" : "gzip");
        RecordedGameWriter writer = WriterFor(*saved);
        writer.compression = compression;
        const std::vector<u8> body = writer.Body(*saved);
        const std::vector<u8> file = writer.File(body);
        // Shows that the body really was compressed. Otherwise the loads below would merely repeat
        // the uncompressed case.
        ASSERT_LT(file.size(), body.size());
        GameRecord loaded(0xFFFFFFFF);
        ASSERT_EQ(Load(file, loaded), "");
        ExpectLoadedLike(*saved, loaded);
    }
}

TEST_F(RecordedGameFile, FormatVersions)
{
    struct Case
    {
        // The error text splits this into the top byte, the middle 16 bits and the low byte. So
        // 0x10300 reads 0.259.00, since its middle part is 0x0103, and 0x01000300 reads 1.03.00.
        u32 version;
        const char* error;
        // The defaults serve the refused versions, whose fields are never compared. Among the
        // accepted ones, 0x200 gives a streamer of "?", the real name appears from 0x201 on and
        // the SHA-1 from 0x300 on.
        const char* streamer = "";
        bool hasSha1 = false;
    };
    const Case cases[] = {
        {0x200, "", "?", false},
        {0x201, "", "Streamer", false},
        {0x2FF, "", "Streamer", false},
        {0x300, "", "Streamer", true},
        {0x3FF, "", "Streamer", true},
        {0x400, "File format '0.04.00' is unsupported"},
        {0x100, "File format '0.01.00' is unsupported"},
        {0x10300, "File format '0.259.00' is unsupported"},
        {0x01000300, "File format '1.03.00' is unsupported"},
    };
    const auto saved = SampleRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version));
        RecordedGameWriter writer = WriterFor(*saved);
        // Set before the body is built, because the version decides which fields the body contains
        // and not only what the header says.
        writer.version = c.version;
        GameRecord loaded(0xFFFFFFFF);
        const wxString error = Load(writer.File(writer.Body(*saved)), loaded);
        EXPECT_EQ(error, c.error);
        // Stops here when an error occurred or was expected. A mismatch between the two is already
        // reported above, and a refused file has no loaded parts to look at.
        if (!error.empty() || *c.error)
            continue;
        ExpectLoadedLike(*saved, loaded);
        EXPECT_EQ(loaded.mStreamer, c.streamer);
        EXPECT_EQ(loaded.mGameDetails->mHasMapSha1, c.hasSha1);
    }
}

// The cases follow the order in which a load gives up: header, subheader, magic, file size, then
// the size of the body. Each leaves the earlier stages intact so that its own check is the one
// reached.
TEST_F(RecordedGameFile, ShortAndMalformedFiles)
{
    const auto saved = SampleRecord();
    const RecordedGameWriter writer = WriterFor(*saved);
    const std::vector<u8> body = writer.Body(*saved);
    const std::vector<u8> good = writer.File(body);
    RecordedGameWriter zlib = writer;
    zlib.compression = RecordedGameWriter::Compression::Zlib;
    const u32 size = u32(body.size());

    struct Case
    {
        const char* name;
        // A function and not ready-made bytes, so each file is built only when its case runs.
        std::function<std::vector<u8>()> file;
        wxString error;
    };
    const auto cut = [](std::vector<u8> bytes, size_t n) {
        bytes.resize(n);
        return bytes;
    };
    // Takes the writer by value, so the false size stays within one case. Only the stated size
    // changes; the body and the file's length still fit together.
    const auto withBodySize = [&](RecordedGameWriter w, u32 field) {
        w.bodySizeField = field;
        return w.File(body);
    };
    const Case cases[] = {
        {"47 bytes", [&] { return cut(good, 47); }, "Could not read header"},
        {"48 bytes", [&] { return cut(good, 48); }, "Could not read subheader"},
        {"67 bytes", [&] { return cut(good, 67); }, "Could not read subheader"},
        {"another magic",
         [&] {
             std::vector<u8> f = good;
             f[22] = 'X';
             return f;
         },
         "Not a Zarvokast file"},
        {"magic without its 0 byte",
         [&] {
             // The magic includes its closing 0 at offset 23, and that byte has to match as well
             // as the visible text before it.
             std::vector<u8> f = good;
             f[23] = ' ';
             return f;
         },
         "Not a Zarvokast file"},
        {"one byte short", [&] { return cut(good, good.size() - 1); }, "File size mismatch"},
        {"one byte long",
         [&] {
             // The size must match exactly, so surplus bytes at the end are refused just like
             // missing ones.
             std::vector<u8> f = good;
             f.push_back(0);
             return f;
         },
         "File size mismatch"},
        {"compressed body one byte longer than stated", [&] { return withBodySize(zlib, size - 1); },
         wxString::Format("DataSize mismatch: %u bytes expected but %u bytes read", size - 1, size)},
        {"compressed body one byte shorter than stated", [&] { return withBodySize(zlib, size + 1); },
         wxString::Format("DataSize mismatch: %u bytes expected but %u bytes read", size + 1, size)},
        {"compressed body far shorter than stated", [&] { return withBodySize(zlib, 0xFFFFFFFF); },
         wxString::Format("DataSize mismatch: 4294967295 bytes expected but %u bytes read", size)},
        {"plain body whose size does not match", [&] { return withBodySize(writer, size - 1); },
         wxString::Format("DataSize mismatch: %u bytes expected but 0 bytes read", size - 1)},
        {"broken compressed body",
         [&] {
             // Starts 100 bytes behind the two headers, within the compressed stream, so
             // everything before the body still passes. XOR with a value other than 0 alters every
             // one of the 100 bytes.
             std::vector<u8> f = zlib.File(body);
             for (size_t i = 68 + 100; i < 68 + 200; ++i)
                 f[i] ^= 0x5A;
             return f;
         },
         "DataSize mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRecord r(0xFFFFFFFF);
        const wxString error = Load(c.file(), r);
        // The text without numbers marks the case where only the beginning is compared, since how
        // many bytes come out of a damaged stream depends on where inflating stops.
        if (c.error == "DataSize mismatch")
            EXPECT_TRUE(error.StartsWith("DataSize mismatch: ")) << error;
        else
            EXPECT_EQ(error, c.error);
    }
    GameRecord r(0xFFFFFFFF);
    EXPECT_EQ(r.LoadFile(Text(mDir / "missing.zvk")), "Could not open file");
}

TEST_F(RecordedGameFile, BodiesThatEndEarlyOrBreakASection)
{
    const auto saved = SampleRecord();
    RecordedGameWriter writer = WriterFor(*saved);
    const std::vector<u8> body = writer.Body(*saved);
    // Where the sections start, found by their magic.
    std::vector<size_t> magics;
    // The bytes 7A 56 6B 00 are the magic 0x006B567A in little-endian order. The four finds are
    // the body's own start, the information, the details and the data. The count checked
    // afterwards also rules out that some payload happens to contain the pattern.
    for (size_t i = 0; i + 4 <= body.size(); ++i)
        if (body[i] == 0x7A && body[i + 1] == 0x56 && body[i + 2] == 0x6B && body[i + 3] == 0)
            magics.push_back(i);
    ASSERT_EQ(magics.size(), 4u);
    const size_t info = magics[1], details = magics[2], data = magics[3];

    struct Case
    {
        const char* name;
        std::function<std::vector<u8>()> body;
        const char* error;
        // Follows from the cut. After the 4-byte magic comes record one, 8 + 6 bytes, so 5 bytes
        // more end inside the second header and one record is kept. The second record is an 8-byte
        // header only. Another 8-byte header and 100 of 60000 payload bytes then end inside the
        // third, and two are kept.
        u32 recordsKept = 0;
    };
    const auto cut = [&](size_t n) { return std::vector<u8>(body.begin(), body.begin() + n); };
    const auto replaced = [&](size_t at, std::vector<u8> bytes) {
        std::vector<u8> b = body;
        std::copy(bytes.begin(), bytes.end(), b.begin() + at);
        return b;
    };
    // A section cut short is not reported under its own name. Reading past the end gives zeros,
    // and the error comes from the next section's magic, which is why a cut in the information
    // complains about the details and a missing data magic is shown as 0x00000000.
    const Case cases[] = {
        {"empty body", [&] { return cut(0); }, "Invalid header end"},
        {"body magic wrong",
         [&] {
             return replaced(0, {1, 2, 3, 4});
         },
         "Invalid header end"},
        {"cut before the information", [&] { return cut(info); }, "Invalid GameInfo start"},
        {"information magic wrong", [&] { return replaced(info, {0}); }, "Invalid GameInfo start"},
        {"cut inside the information", [&] { return cut(info + 30); }, "Invalid GameDetails start"},
        {"cut inside the details", [&] { return cut(details + 200); },
         "Invalid GameData start (Separator=0x00000000 instead of 0x006B567A)"},
        {"cut right after the details", [&] { return cut(data); },
         "Invalid GameData start (Separator=0x00000000 instead of 0x006B567A)"},
        {"data magic wrong",
         [&] {
             // Read as little-endian, these bytes are 0x11223344, the value quoted in the error.
             // This shows that the message reports what was found.
             return replaced(data, {0x44, 0x33, 0x22, 0x11});
         },
         "Invalid GameData start (Separator=0x11223344 instead of 0x006B567A)"},
        {"cut inside the second record's header", [&] { return cut(data + 4 + 8 + 6 + 5); },
         "Invalid GameData packet size", 1},
        {"cut inside the third record's payload", [&] { return cut(data + 4 + 14 + 8 + 8 + 100); },
         "Invalid GameData packet data", 2},
        {"data section without records", [&] { return cut(data + 4); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRecord r(0xFFFFFFFF);
        EXPECT_EQ(Load(writer.File(c.body()), r), c.error);
        // Once the data section has begun, the records read so far are kept and the store is
        // closed, even though the load returns an error. The case without an error is the empty
        // store, with 0 records.
        if (std::string(c.error).starts_with("Invalid GameData packet") || !*c.error) {
            ASSERT_TRUE(r.mGameData);
            EXPECT_TRUE(r.mGameData->mClosed);
            EXPECT_EQ(r.mGameData->mRecordCount, c.recordsKept);
        }
    }
}

TEST_F(RecordedGameFile, AStatedBodySizeIsNotAllocatedBeforeTheBodyInflates)
{
    if (!AddressSpaceLimit::Available())
        GTEST_SKIP() << "A sanitizer build cannot limit its address space";
    const auto saved = SampleRecord();
    RecordedGameWriter writer = WriterFor(*saved);
    writer.compression = RecordedGameWriter::Compression::Zlib;
    const std::vector<u8> body = writer.Body(*saved);
    // 4 GB stated, a small body there.
    writer.bodySizeField = 0xFFFFFFFF;
    const std::string path = mDir.Write("huge.zvk", writer.File(body));

    GameRecord r(0xFFFFFFFF);
    // Declared outside the block so that the result outlives the limit and is compared with normal
    // memory available again.
    wxString error;
    {
        // 256 MB is ample for the small body but far below the stated 4 GB, so a buffer sized by
        // the header could not be had and the load would not reach the mismatch expected below.
        AddressSpaceLimit limit(256u << 20);
        ASSERT_TRUE(limit.IsSet());
        error = r.LoadFile(Text(path));
    }
    EXPECT_EQ(error, wxString::Format("DataSize mismatch: 4294967295 bytes expected but %u bytes read",
                                      unsigned(body.size())));
}

TEST_F(RecordedGameFile, WritersReportAPacketWhoseWriteFailed)
{
    const auto saved = SampleRecord();
    struct Case
    {
        const char* name;
        std::function<bool(Packet&)> write;
    };
    const Case cases[] = {
        {"information section", [&](Packet& p) { return saved->mGameInfo->SaveSection(p); }},
        {"details section", [&](Packet& p) { return saved->mGameDetails->SaveSection(p); }},
        {"data section", [&](Packet& p) { return saved->mGameData->SaveSection(p); }},
        {"body", [&](Packet& p) { return saved->SaveBody(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The undamaged packet proves that the writer succeeds with this record, so the refusal
        // below can only come from the earlier failed write.
        filePacket good;
        EXPECT_TRUE(c.write(good));
        // A write before it that could not get its room: what follows is no whole body.
        filePacket damaged;
        damaged.WriteU32(1);
        // Added to the 4 bytes already there, this length exceeds what 32 bits can hold. The
        // request has to fail before anything is copied, as the object behind the pointer is much
        // smaller.
        damaged.Write(&c, 0xFFFFFFFF);
        ASSERT_TRUE(damaged.HasWriteError());
        // The error sticks to the packet, so a writer must report failure even if its own fields
        // would still fit.
        EXPECT_FALSE(c.write(damaged));
    }
}

TEST_F(RecordedGameFile, ASaveThatCannotGetItsMemoryFailsAndKeepsTheFile)
{
    if (!AddressSpaceLimit::Available())
        GTEST_SKIP() << "A sanitizer build cannot limit its address space";
    // A good file of the game is there already.
    auto saved = SampleRecord();
    const wxString folder = Text(mDir.Path().string());
    ASSERT_TRUE(saved->SaveToDirectory(folder));
    const std::string name = mDir.List().at(0);
    const std::vector<u8> good = ReadWholeFile(mDir.Path() / name);

    // The same game with about 48 MB of data, more than the saves below may map.
    auto big = std::make_unique<GameData>();
    const std::vector<u8> payload = Pattern(60000, 5);
    // 800 records of 60000 bytes make 48,000,000 bytes of payload. Each append is asserted,
    // because a smaller store could fit into the headroom and spoil the cases.
    for (u32 i = 0; i < 800; ++i)
        ASSERT_EQ(big->Append(i * 100, u32(payload.size()), payload.data()), GameData::AppendDone);
    big->Close();
    // Id and name stay as they were, so the failing saves aim at the good file written above, and
    // its survival means something.
    saved->SetGameData(std::move(big));
    const u64 dataBytes = saved->mGameData->mByteCount;
    // A fixed threshold hands large buffers back to the system when they are
    // freed, so each case below gets only its own headroom.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    struct Case
    {
        const char* name;
        u64 headroom;
    };
    // Even the largest share stays below the size of the data, so no case can hold a complete
    // copy: with about 48 MB these are roughly 12, 24 and 36 MB.
    const Case cases[] = {
        {"a quarter of the data", dataBytes / 4},
        {"half of it", dataBytes / 2},
        {"three quarters", dataBytes / 4 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Results are only collected under the limit and checked after it is lifted, since
        // reporting a failure needs memory as well.
        bool sectionSaved, sectionWriteError, sectionReadError, bodySaved, fileSaved;
        {
            AddressSpaceLimit limit(c.headroom);
            ASSERT_TRUE(limit.IsSet());
            {
                // Each packet lives in a block of its own, so its memory is released before the
                // next attempt and all three start with the same headroom.
                filePacket section;
                section.SetGrowStep(65536);
                sectionSaved = saved->mGameData->SaveSection(section);
                sectionWriteError = section.HasWriteError();
                sectionReadError = section.HasError();
            }
            {
                filePacket body;
                body.SetGrowStep(65536);
                bodySaved = saved->SaveBody(body);
            }
            fileSaved = saved->SaveToDirectory(folder);
        }
        EXPECT_FALSE(sectionSaved);
        EXPECT_TRUE(sectionWriteError);
        // Running out of room while writing sets the write error only. The flag for reading stays
        // clear, so callers have to ask for the right one.
        EXPECT_FALSE(sectionReadError);
        EXPECT_FALSE(bodySaved);
        EXPECT_FALSE(fileSaved);
        // Three saves fail but one line appears: writing a section or a body reports through its
        // result alone, and the warning comes with the save to a folder.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, wxLOG_Warning);
        EXPECT_EQ(log.lines[0].text, "Not enough memory to save game 12345678");
        EXPECT_EQ(mDir.List(), std::vector<std::string>{name});
        EXPECT_TRUE(ReadWholeFile(mDir.Path() / name) == good) << "the file of the game stays as it was";
    }

    // With room again the same save writes every record.
    ASSERT_TRUE(saved->SaveToDirectory(folder));
    GameRecord loaded(0xFFFFFFFF);
    ASSERT_EQ(loaded.LoadFile(Text(mDir / name)), "");
    EXPECT_EQ(loaded.mGameData->mRecordCount, 800u);
    EXPECT_EQ(loaded.mGameData->mByteCount, dataBytes);
}

TEST_F(RecordedGameFile, RecordsAboveTheStoreLimitAreDroppedWithALogLine)
{
    auto saved = SampleRecord();
    RecordedGameWriter writer = WriterFor(*saved);
    // The data section comes last in the body, so records appended to these bytes are read as
    // further records of the game.
    std::vector<u8> body = writer.Body(*saved);
    const std::vector<u8> big(GameData::MaxPayload + 1, 0x42);
    // Time and size, both little-endian: 0x2710 is 10000 ms, and the size 65517 is 0xFFED, which
    // leaves the two upper bytes 0.
    const u8 header[8] = {0x10, 0x27, 0, 0, u8(big.size()), u8(big.size() >> 8), 0, 0};
    body.insert(body.end(), header, header + 8);
    body.insert(body.end(), big.begin(), big.end());
    // A small record at 0x4E20, or 20000 ms, behind the large one. It shows that the loader skips
    // the whole dropped payload and finds the next header.
    const u8 last[9] = {0x20, 0x4E, 0, 0, 1, 0, 0, 0, 0x99};
    body.insert(body.end(), last, last + 9);

    LogCapture log;
    GameRecord r(0xFFFFFFFF);
    ASSERT_EQ(Load(writer.File(body), r), "");
    std::vector<StoredRecord> expected = StoredRecords(*saved->mGameData);
    // Times in the file are stored ones already.
    expected.push_back({20000, {0x99}});
    EXPECT_EQ(StoredRecords(*r.mGameData), expected);
    EXPECT_TRUE(log.Contains("Dropped"));
}

TEST_F(RecordedGameFile, ZeroSha1OfAnOldPatchIsNoSha1)
{
    struct Case
    {
        u32 patch;
        bool zeros;
        bool hasSha1;
    };
    // All zeros count as no SHA-1 up to patch 22, while from 23 on they are taken as a real value.
    // A hash that is not zero is kept for either age.
    const Case cases[] = {
        {22, true, false}, {22, false, true}, {21, true, false}, {23, true, true}, {26, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("patch " + std::to_string(c.patch) + (c.zeros ? " zeros" : ""));
        auto saved = SampleRecord();
        saved->mGameInfo->mPatch = c.patch;
        // The bytes in the record stay 1 to 20. Clearing the flag is what makes the save store
        // zeros.
        saved->mGameDetails->mHasMapSha1 = !c.zeros;
        ASSERT_TRUE(saved->SaveToDirectory(Text(mDir.Path().string())));
        GameRecord loaded(0xFFFFFFFF);
        // All cases save under the same name, so the folder holds one file and the first entry is
        // the one just written.
        ASSERT_EQ(loaded.LoadFile(Text(mDir / mDir.List().at(0))), "");
        EXPECT_EQ(loaded.mGameDetails->mHasMapSha1, c.hasSha1);

        // The map check Warcraft III of that patch gets.
        warPacket check;
        check.WriteHeader(0x3D);
        loaded.mGameDetails->WritePacketBody(check, 0x3D);
        // The sample's map path has 34 characters, so the packet takes 4 + 4 + 34 + 1 + 12 = 55
        // bytes, or 75 with the SHA-1. The size alone thus shows whether the hash was sent.
        EXPECT_EQ(check.GetSize(),
                  4 + 4 + saved->mGameDetails->mMapPath.length() + 1 + 12 + (c.hasSha1 ? 20 : 0));
    }
}

TEST_F(RecordedGameFile, SlotTableFromTheFileIsKeptInBounds)
{
    auto saved = SampleRecord();
    // The open and the closed slot get pids that belong to no player of the game. They are loaded
    // unchanged, as checked below, and must not disturb the slot index of a real player.
    saved->mGameDetails->mSlots[4].mPid = 13;
    saved->mGameDetails->mSlots[5].mPid = 200;
    RecordedGameWriter writer = WriterFor(*saved);
    std::vector<u8> body = writer.Body(*saved);
    // The slot count follows the host address; make it 13.
    saved->mGameDetails->mSlotCount = 13;
    const std::vector<u8> wide = writer.Body(*saved);

    LogCapture log;
    GameRecord r(0xFFFFFFFF);
    ASSERT_EQ(Load(writer.File(wide), r), "");
    const GameDetails& d = *r.mGameDetails;
    // Too large a count is cut to the table's size and logged, and the load still succeeds.
    // Refusing the file would lose the whole game.
    EXPECT_EQ(d.mSlotCount, 12u);
    EXPECT_TRUE(log.Contains("13 slots"));
    EXPECT_EQ(d.mSlots[4].mPid, 13u);
    EXPECT_EQ(d.mPlayers[3].mSlotIndex, 3);
    warPacket table;
    table.WriteHeader(0x09);
    d.WritePacketBody(table, 0x09);
    // Twelve rows of 9 bytes are sent and not thirteen, which gives 4 + 2 + 1 + 108 + 6 = 121
    // bytes.
    EXPECT_EQ(table.GetSize(), 4u + 2 + 1 + 9 * 12 + 6);
}

TEST_F(RecordedGameFile, NothingToSaveCreatesNoFile)
{
    struct Case
    {
        const char* name;
        std::function<void(GameRecord&)> change;
    };
    const Case cases[] = {
        {"no data", [](GameRecord& r) { r.mGameData.reset(); }},
        {"no details", [](GameRecord& r) { r.mGameDetails.reset(); }},
        {"no information", [](GameRecord& r) { r.mGameInfo.reset(); }},
        {"phase 2", [](GameRecord& r) { r.mPhase = PhaseDelaying; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sample for each case, so exactly one condition is missing at a time.
        auto r = SampleRecord();
        c.change(*r);
        filePacket body;
        EXPECT_FALSE(r->SaveBody(body));
        // The refusal comes before the first byte, so a caller does not end up with half a body in
        // its packet.
        EXPECT_EQ(body.GetSize(), 0u);
        EXPECT_FALSE(r->SaveToDirectory(Text(mDir.Path().string())));
        EXPECT_TRUE(mDir.List().empty());
    }
}

// The store is deliberately not closed before saving. The loaded one is closed all the same, and
// its times count from the first record: 500 and 800 become 0 and 300.
TEST_F(RecordedGameFile, AnOpenStoreSavesWhatItHolds)
{
    auto saved = SampleRecord();
    saved->mPhase = PhaseReceiving;
    auto open = std::make_unique<GameData>();
    const std::vector<u8> payload = Pattern(5, 9, 13);
    open->Append(500, 5, payload.data());
    open->Append(800, 5, payload.data());
    saved->SetGameData(std::move(open));
    ASSERT_TRUE(saved->SaveToDirectory(Text(mDir.Path().string())));
    GameRecord loaded(0xFFFFFFFF);
    ASSERT_EQ(loaded.LoadFile(Text(mDir / mDir.List().at(0))), "");
    EXPECT_EQ(StoredRecords(*loaded.mGameData), (std::vector<StoredRecord>{{0, payload}, {300, payload}}));
    EXPECT_TRUE(loaded.mGameData->mClosed);
    EXPECT_EQ(loaded.mPhase, 4u);
}

TEST_F(RecordedGameFile, SaveIntoTheCurrentFolderWhenNoneIsGiven)
{
    const auto saved = SampleRecord();
    const std::filesystem::path before = std::filesystem::current_path();
    // The current folder belongs to the whole process. It is put back before the checks, so that a
    // failure cannot leave later tests, or the removal of the temporary folder, working from the
    // wrong place.
    std::filesystem::current_path(mDir.Path());
    const bool ok = saved->SaveToDirectory("");
    std::filesystem::current_path(before);
    EXPECT_TRUE(ok);
    EXPECT_EQ(mDir.List(), std::vector<std::string>{"[12345678]Final- A vs B_.zvk"});
}

TEST_F(RecordedGameFile, FileNamesAreUtf8WhateverTheLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the string setlocale returns may be overwritten by the next call,
    // which follows directly.
    const std::string saved_locale = old ? old : "C";
    std::setlocale(LC_ALL, "C");
    auto saved = SampleRecord();
    // Neither the umlaut nor the euro sign exists in the plain C locale, so a path converted
    // through the locale would not survive. The folder name below carries such a letter too.
    saved->mName = wxString::FromUTF8("Z\xC3\xBCrich \xE2\x82\xAC");
    const std::string folder = mDir / "sp\xC3\xA4ter";
    std::filesystem::create_directory(folder);
    const bool ok = saved->SaveToDirectory(Text(folder));
    GameRecord loaded(0xFFFFFFFF);
    // Loading happens while the C locale is still set, so reading is tested under the same
    // condition as writing.
    const wxString error = loaded.LoadFile(Text(folder + "/[12345678]Z\xC3\xBCrich \xE2\x82\xAC.zvk"));
    std::setlocale(LC_ALL, saved_locale.c_str());
    EXPECT_TRUE(ok);
    EXPECT_EQ(error, "");
    EXPECT_EQ(loaded.mName, saved->mName);
}

TEST_F(RecordedGameFile, SaveBelowARegularFileFailsAndLeavesNothing)
{
    mDir.Write("plain", {1, 2, 3});
    const auto saved = SampleRecord();
    LogCapture log;
    EXPECT_FALSE(saved->SaveToDirectory(Text(mDir / "plain")));
    EXPECT_TRUE(log.Contains("Could not create a temporary file for"));
    // One level deeper: here the target folder is missing and cannot be created either, because
    // its parent is a regular file.
    EXPECT_FALSE(saved->SaveToDirectory(Text(mDir / "plain/games")));
    EXPECT_EQ(mDir.List(), std::vector<std::string>{"plain"});
    EXPECT_EQ(ReadWholeFile(mDir.Path() / "plain"), (std::vector<u8>{1, 2, 3}));
}

TEST_F(RecordedGameFile, FailedSaveOverAGoodFileKeepsIt)
{
    auto saved = SampleRecord();
    const wxString folder = Text(mDir.Path().string());
    ASSERT_TRUE(saved->SaveToDirectory(folder));
    const std::string name = mDir.List().at(0);
    const std::vector<u8> good = ReadWholeFile(mDir.Path() / name);

    // A file size limit makes the writes fail part way, as a full disk would
    // (the tests run as root, so permissions would not).
    saved->mComment = "changed";
    LogCapture log;
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing beyond the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write returns an error instead, which is what the save has to cope with.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard one keeps its old value, so the soft limit may be
    // raised again afterwards. Half the size of the good file lets the save begin but not finish.
    small.rlim_cur = good.size() / 2;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = saved->SaveToDirectory(folder);
    // Limit and handler are restored before any check, as the test's own output could otherwise
    // run into them.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.Contains("Could not write"));
    // The partly written temporary file has to be gone, and the good file must still hold its old
    // bytes without the changed comment.
    EXPECT_EQ(mDir.List(), std::vector<std::string>{name});
    EXPECT_EQ(ReadWholeFile(mDir.Path() / name), good);

    // A target that cannot be replaced: a folder of that name.
    TempDir other;
    std::filesystem::create_directory(other.Path() / name);
    // This time all the writing succeeds and only the last step fails, since a file cannot take
    // the place of a folder. The temporary file must be removed on this path too.
    EXPECT_FALSE(saved->SaveToDirectory(Text(other.Path().string())));
    EXPECT_TRUE(log.Contains("Could not replace"));
    EXPECT_EQ(other.List(), std::vector<std::string>{name});
    EXPECT_TRUE(std::filesystem::is_directory(other.Path() / name));

    // And a save that works replaces the file whole.
    ASSERT_TRUE(saved->SaveToDirectory(folder));
    GameRecord loaded(0xFFFFFFFF);
    ASSERT_EQ(loaded.LoadFile(Text(mDir / name)), "");
    // The new comment proves that the loaded file is the replacement and not the one kept through
    // the failures above.
    EXPECT_EQ(loaded.mComment, "changed");
    EXPECT_EQ(mDir.List(), std::vector<std::string>{name});
}
