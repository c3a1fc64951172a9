/*
 * Fills a store of timed records and reads it back through cursors. Records enter one by one
 * through Append or in a run from a message through AppendFromPacket. Next hands them out from the
 * cursor's place until the reader has caught up or, after Close, has reached the end. The store's
 * totals are held against the cursor's, so a record lost or counted twice shows up. Sizes are
 * chosen to land on chunk borders, on cuts inside a message and on records that a resumed download
 * sends again.
 */
#include "records/GameData.h"
#include "tests/support/Bytes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StoredRecords.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reads on from the cursor while records come; the last result is kept.
std::vector<StoredRecord> ReadAll(const GameData& data, GameDataCursor& cursor, int* last = nullptr)
{
    std::vector<StoredRecord> out;
    for (;;) {
        // Preset to non-zero values, so the zeros expected below prove that Next itself cleared
        // its outputs when it had no record to give.
        u32 time = 1, size = 1;
        // A non-null marker that is not dereferenced: Next must replace it with a record's payload
        // or with nullptr.
        const u8* payload = reinterpret_cast<const u8*>(1);
        int r = data.Next(cursor, time, size, payload);
        if (r != GameData::NextRecord) {
            EXPECT_EQ(time, 0u);
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(payload, nullptr);
            if (last)
                *last = r;
            return out;
        }
        // The payload is copied out of the store, so the collected records can be compared after
        // further calls to Next and Append.
        out.push_back({time, std::vector<u8>(payload, payload + size)});
    }
}

// A cursor is placed by Seek before its first read. Offset 0 is the start of the first record, or
// the end of an empty store.
GameDataCursor Rewound(const GameData& data)
{
    GameDataCursor cursor;
    data.Seek(cursor, 0);
    return cursor;
}

// A download message body: records {u32 time, u32 size, bytes}.
struct Download
{
    filePacket p;
    // The size goes in front of the bytes, so a one-byte payload takes 4 + 4 + 1 = 9 bytes of the
    // message. Returning the object lets a test chain several records.
    Download& Add(u32 time, const std::vector<u8>& payload)
    {
        p.WriteU32(time);
        p.WriteU32(u32(payload.size()));
        p.Write(payload.data(), u32(payload.size()));
        return *this;
    }
    Download& Raw(const std::vector<u8>& bytes)
    {
        p.Write(bytes.data(), u32(bytes.size()));
        return *this;
    }
    // Call it after the last Add: reading starts at position 0, not where writing stopped. The
    // packet stays a member, so the Download must outlive the reference.
    Packet& Start()
    {
        p.SetPosition(0);
        return p;
    }
};

} // namespace

// Having nothing to read has two meanings. While the store is open the cursor may get more later,
// so mEnded stays false; after Close the same cursor ends, and asking again gives the same answer.
TEST(GameData, NewStoreIsCaughtUpThenEnds)
{
    GameData data;
    GameDataCursor cursor = Rewound(data);
    int last = -1;
    EXPECT_TRUE(ReadAll(data, cursor, &last).empty());
    EXPECT_EQ(last, GameData::NextCaughtUp);
    EXPECT_FALSE(cursor.mEnded);
    data.Close();
    EXPECT_TRUE(ReadAll(data, cursor, &last).empty());
    EXPECT_EQ(last, GameData::NextEnd);
    EXPECT_TRUE(cursor.mEnded);
    EXPECT_TRUE(ReadAll(data, cursor, &last).empty());
    EXPECT_EQ(last, GameData::NextEnd);
}

TEST(GameData, TimesAreRelativeToTheFirstRecord)
{
    GameData data;
    const u8 b[] = {1, 2, 3};
    EXPECT_EQ(data.Append(5000, 3, b), GameData::AppendDone);
    // The first record's time, 5000, becomes the base and is stored as 0; the next one is stored
    // as 5250 - 5000 = 250.
    EXPECT_EQ(data.mLastTime, 0u);
    EXPECT_EQ(data.Append(5250, 0, nullptr), GameData::AppendDone);
    EXPECT_EQ(data.Append(4000, 1, b), GameData::AppendDone); // earlier: unsigned wrap, as stored
    EXPECT_EQ(data.mLastTime, 4000u - 5000u);
    EXPECT_EQ(data.mRecordCount, 3u);
    // Each record costs 8 bytes of header plus its payload: 3 + 8, 0 + 8 and 1 + 8 make 28.
    EXPECT_EQ(data.mByteCount, 11u + 8 + 9);

    GameDataCursor cursor = Rewound(data);
    std::vector<StoredRecord> records = ReadAll(data, cursor);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (StoredRecord{0, {1, 2, 3}}));
    EXPECT_EQ(records[1], (StoredRecord{250, {}}));
    EXPECT_EQ(records[2].time, 4000u - 5000u);
    EXPECT_EQ(cursor.mRecords, 3u);
    EXPECT_EQ(cursor.mPayloadBytes, 4u);
    // mBytes includes the headers and so matches the store's count of 28, while mPayloadBytes
    // holds just 3 + 0 + 1 = 4.
    EXPECT_EQ(cursor.mBytes, data.mByteCount);
    EXPECT_EQ(cursor.mLastTime, 4000u - 5000u);
}

TEST(GameData, CaughtUpCursorDeliversLaterRecords)
{
    GameData data;
    const std::vector<u8> a = Pattern(10, 1);
    data.Append(100, 10, a.data());
    GameDataCursor cursor = Rewound(data);
    int last = -1;
    EXPECT_EQ(ReadAll(data, cursor, &last).size(), 1u);
    EXPECT_EQ(last, GameData::NextCaughtUp);
    // Taken after one record, before the store grows, to show that a plain copy stays usable
    // across later appends.
    const GameDataCursor saved = cursor;

    // Enough to cross into further chunks behind the waiting reader.
    std::vector<StoredRecord> appended;
    // Payloads of 1000 to 1199 bytes plus 200 headers add 221500 bytes, more than three chunks of
    // 65524.
    for (u32 i = 0; i < 200; ++i) {
        std::vector<u8> p = Pattern(1000 + i, u8(i));
        ASSERT_EQ(data.Append(200 + i, u32(p.size()), p.data()), GameData::AppendDone);
        // The first record came at 100, so a time of 200 + i reads back as 100 + i.
        appended.push_back({100 + i, p});
    }
    EXPECT_EQ(ReadAll(data, cursor, &last), appended);
    EXPECT_EQ(last, GameData::NextCaughtUp);
    EXPECT_EQ(cursor.mBytes, data.mByteCount);

    // A copied cursor returns to where it was.
    GameDataCursor again = saved;
    EXPECT_EQ(ReadAll(data, again), appended);
}

// The largest payload plus its 8-byte header is 65516 + 8 = 65524 bytes, one whole chunk. A larger
// record is refused before the totals change.
TEST(GameData, RecordSizeLimit)
{
    GameData data;
    std::vector<u8> big(GameData::MaxPayload + 1, 0xAB);
    EXPECT_EQ(GameData::MaxPayload, 65516u);
    EXPECT_EQ(data.Append(1, 65517, big.data()), GameData::AppendTooLarge);
    // In 32 bits 0xFFFFFFFC + 8 is 4, which would pass a check made on the sum. The size has to be
    // compared before the header is added.
    EXPECT_EQ(data.Append(1, 0xFFFFFFFC, big.data()), GameData::AppendTooLarge); // size + 8 wraps
    EXPECT_EQ(data.mRecordCount, 0u);
    EXPECT_EQ(data.mByteCount, 0u);

    // Two records of the largest size fill two chunks exactly; the end record still fits.
    EXPECT_EQ(data.Append(10, 65516, big.data()), GameData::AppendDone);
    EXPECT_EQ(data.Append(20, 65516, big.data()), GameData::AppendDone);
    data.Close();
    GameDataCursor cursor = Rewound(data);
    int last = -1;
    std::vector<StoredRecord> records = ReadAll(data, cursor, &last);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(last, GameData::NextEnd);
    EXPECT_EQ(records[1].time, 10u);
    // The buffer has one byte more than the limit, so its last byte is left out of the comparison.
    EXPECT_EQ(records[1].bytes, std::vector<u8>(big.begin(), big.end() - 1));
    // The end record written by Close is not part of the cursor's byte count.
    EXPECT_EQ(cursor.mBytes, 2u * 65524);
}

TEST(GameData, RecordsFillingAChunkExactly)
{
    GameData data;
    // 65524 = 4 x 16381: four records of 16373 bytes fill the first chunk.
    std::vector<StoredRecord> expected;
    // The fifth record finds no room left in the first chunk and starts the second, so the reader
    // has to step over a border with no spare bytes before it.
    for (u32 i = 0; i < 5; ++i) {
        std::vector<u8> p = Pattern(16373, u8(i));
        ASSERT_EQ(data.Append(i, 16373, p.data()), GameData::AppendDone);
        expected.push_back({i, p});
    }
    GameDataCursor cursor = Rewound(data);
    EXPECT_EQ(ReadAll(data, cursor), expected);
    // Closed only after the cursor caught up, so the end has to reach a reader already waiting
    // behind the last record.
    data.Close();
    int last = -1;
    EXPECT_TRUE(ReadAll(data, cursor, &last).empty());
    EXPECT_EQ(last, GameData::NextEnd);
}

// A refused append must leave the count, the bytes and the last time as they were. The last time
// is 0 because the single record, at 7, is its own base.
TEST(GameData, ClosedStoreRefusesAppends)
{
    GameData data;
    const u8 b[] = {9};
    data.Append(7, 1, b);
    data.Close();
    EXPECT_TRUE(data.mClosed);
    EXPECT_EQ(data.Append(8, 1, b), GameData::AppendClosed);
    EXPECT_EQ(data.mRecordCount, 1u);
    EXPECT_EQ(data.mByteCount, 9u);
    EXPECT_EQ(data.mLastTime, 0u);
    GameDataCursor cursor = Rewound(data);
    EXPECT_EQ(ReadAll(data, cursor).size(), 1u);
    EXPECT_TRUE(cursor.mEnded);
}

// Offsets count stored bytes, headers included. Seek stops at the first record border at or after
// the offset and returns true when that is not the offset itself: 21 passes two records of 20
// bytes and stops at 40, and 81 stops at the end, 80.
TEST(GameData, Seek)
{
    GameData data;
    for (u32 i = 0; i < 4; ++i) {
        std::vector<u8> p = Pattern(12, u8(i)); // 20 bytes per record
        data.Append(i * 10, 12, p.data());
    }
    struct Case
    {
        u32 offset;
        bool missed;
        u32 records;
    };
    const Case cases[] = {
        {0, false, 0},  {20, false, 1}, {21, true, 2}, {39, true, 2},
        {40, false, 2}, {80, false, 4}, {81, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        GameDataCursor cursor;
        ReadAll(data, cursor); // somewhere else first
        EXPECT_EQ(data.Seek(cursor, c.offset), c.missed);
        EXPECT_EQ(cursor.mRecords, c.records);
        // Reading on must give just the records behind the stop, which shows that the cursor's
        // count and its place agree.
        EXPECT_EQ(ReadAll(data, cursor).size(), 4u - c.records);
    }
    // Seeking an ended cursor back to 0 starts it again.
    data.Close();
    GameDataCursor cursor = Rewound(data);
    ReadAll(data, cursor);
    EXPECT_TRUE(cursor.mEnded);
    EXPECT_FALSE(data.Seek(cursor, 0));
    EXPECT_FALSE(cursor.mEnded);
    EXPECT_EQ(ReadAll(data, cursor).size(), 4u);
}

TEST(GameData, AppendFromPacket)
{
    GameData data;
    Download d;
    d.Add(1000, {1, 2}).Add(1100, {}).Add(1300, {3, 4, 5});
    Packet& p = d.Start();
    // The third argument is the resume cursor; with nullptr each record read is offered to the
    // store.
    EXPECT_EQ(data.AppendFromPacket(p, p.GetSize(), nullptr), GameData::PacketDone);
    EXPECT_EQ(p.GetRemaining(), 0u);
    GameDataCursor cursor = Rewound(data);
    EXPECT_EQ(ReadAll(data, cursor), (std::vector<StoredRecord>{{0, {1, 2}}, {100, {}}, {300, {3, 4, 5}}}));
    EXPECT_EQ(data.mByteCount, 8u + 2 + 8 + 8 + 3);
}

// The byte count, not the message's end, limits the read. Here 9 covers the first record and
// leaves the second unread in the packet for the caller.
TEST(GameData, AppendFromPacketStopsAtItsByteCount)
{
    GameData data;
    Download d;
    d.Add(1, {0xAA}).Add(2, {0xBB}); // 9 + 9 bytes
    Packet& p = d.Start();
    EXPECT_EQ(data.AppendFromPacket(p, 0, nullptr), GameData::PacketDone);
    EXPECT_EQ(p.GetPosition(), 0u);
    EXPECT_EQ(data.AppendFromPacket(p, 9, nullptr), GameData::PacketDone);
    EXPECT_EQ(p.GetPosition(), 9u);
    EXPECT_EQ(data.mRecordCount, 1u);
}

// Whole records before the cut are kept. With fewer than 8 bytes left the header is not touched,
// so the position stays at 9; with a whole header but a short payload it stops behind the header,
// at 9 + 8 = 17.
TEST(GameData, AppendFromPacketTruncatedRecords)
{
    struct Case
    {
        const char* name;
        u32 byteCount; // of the 9 + 12 + 9 bytes of three records
        u32 appended;
        u32 position; // where the packet's cursor stops at most
    };
    const Case cases[] = {
        {"5 bytes left", 9 + 5, 1, 9},
        {"3 bytes into a header", 9 + 3, 1, 9},
        {"inside a payload", 9 + 10, 1, 9 + 8},
        {"last record cut", 9 + 12 + 8, 2, 9 + 12 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        GameData data;
        Download d;
        d.Add(1, {0xAA}).Add(2, {1, 2, 3, 4}).Add(3, {0xCC});
        Packet& p = d.Start();
        EXPECT_EQ(data.AppendFromPacket(p, c.byteCount, nullptr), GameData::PacketTruncated);
        EXPECT_EQ(data.mRecordCount, c.appended);
        // The message itself holds all 30 bytes, so reading past the count would succeed unnoticed
        // without this check.
        EXPECT_LE(p.GetPosition(), c.byteCount);
        EXPECT_EQ(p.GetPosition(), c.position);
        EXPECT_FALSE(log.lines.empty());
    }
}

TEST(GameData, AppendFromPacketRefusesACountBeyondTheMessage)
{
    LogCapture log;
    GameData data;
    Download d;
    d.Add(1, {0xAA}).Add(2, {0xBB});
    Packet& p = d.Start();
    // The message has 18 bytes. A count of 100 is refused before anything is read, so even the two
    // whole records stay out.
    EXPECT_EQ(data.AppendFromPacket(p, 100, nullptr), GameData::PacketTruncated);
    EXPECT_EQ(data.mRecordCount, 0u);
    EXPECT_EQ(data.mByteCount, 0u);
    EXPECT_EQ(p.GetPosition(), 0u);
    EXPECT_TRUE(log.Contains("100"));

    // A message that already ran out reads as nothing.
    u8 sink[64];
    // Asking for 64 bytes of 18 puts the packet into its error state.
    p.Read(sink, sizeof sink);
    ASSERT_TRUE(p.HasError());
    EXPECT_EQ(data.AppendFromPacket(p, 9, nullptr), GameData::PacketTruncated);
    EXPECT_EQ(data.mRecordCount, 0u);
}

TEST(GameData, AppendFromPacketIntoAClosedStoreDropsRecords)
{
    GameData data;
    data.Close();
    Download d;
    d.Add(1, {0xAA});
    Packet& p = d.Start();
    // A closed store is no fault of the message: the record is still read and the result is
    // PacketDone.
    EXPECT_EQ(data.AppendFromPacket(p, 9, nullptr), GameData::PacketDone);
    EXPECT_EQ(data.mRecordCount, 0u);
}

// What the store does not take is dropped, and the caller learns how many.
TEST(GameData, AppendFromPacketCountsTheRecordsTheStoreRefuses)
{
    struct Case
    {
        const char* name;
        bool closed;
        u32 payload; // of the middle record of three
        u32 appended;
        u32 refused;
    };
    const Case cases[] = {
        {"all taken", false, GameData::MaxPayload, 3, 0},
        {"one too large", false, GameData::MaxPayload + 1, 2, 1},
        {"a closed store", true, 1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameData data;
        if (c.closed)
            data.Close();
        Download d;
        // The one-byte records around the middle one show that a refusal does not stop the
        // reading: with an oversized middle record, 2 are appended and 1 is refused.
        d.Add(1, {0xAA}).Add(2, std::vector<u8>(c.payload, 0x5A)).Add(3, {0xCC});
        Packet& p = d.Start();
        u32 refused = 0;
        EXPECT_EQ(data.AppendFromPacket(p, p.GetSize(), nullptr, &refused), GameData::PacketDone);
        EXPECT_EQ(data.mRecordCount, c.appended);
        EXPECT_EQ(refused, c.refused);
    }
}

// The resume cursor walks the held records while the resent ones are read and dropped. It lasts
// over several messages, and the pointer is null once new records have been appended.
TEST(GameData, ResumedDownloadSkipsHeldRecords)
{
    GameData data;
    const u8 held[] = {0x11};
    for (u32 i = 0; i < 3; ++i)
        data.Append(i * 100, 1, held);
    auto resume = std::make_unique<GameDataCursor>();
    data.Seek(*resume, 0);

    // The resent stream from its start; held records are matched by position, not content.
    Download first;
    first.Add(0, {0x99}).Add(100, {0x99});
    Packet& p1 = first.Start();
    EXPECT_EQ(data.AppendFromPacket(p1, p1.GetSize(), &resume), GameData::PacketDone);
    EXPECT_EQ(data.mRecordCount, 3u);
    ASSERT_NE(resume, nullptr);

    Download second;
    // Record 200 matches the third held record and is skipped; 300 and 400 are new, so the count
    // goes from 3 to 5.
    second.Add(200, {0x99}).Add(300, {0x44}).Add(400, {0x55});
    Packet& p2 = second.Start();
    EXPECT_EQ(data.AppendFromPacket(p2, p2.GetSize(), &resume), GameData::PacketDone);
    EXPECT_EQ(resume, nullptr);
    EXPECT_EQ(data.mRecordCount, 5u);

    GameDataCursor cursor = Rewound(data);
    std::vector<StoredRecord> records = ReadAll(data, cursor);
    ASSERT_EQ(records.size(), 5u);
    // Still 0x11 and not the resent 0x99: held bytes are not overwritten.
    EXPECT_EQ(records[2], (StoredRecord{200, {0x11}}));
    EXPECT_EQ(records[3], (StoredRecord{300, {0x44}}));
    EXPECT_EQ(records[4], (StoredRecord{400, {0x55}}));
}
