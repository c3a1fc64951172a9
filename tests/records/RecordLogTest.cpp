/*
 * Runs a table of actions that each hand the records something they must refuse, cut or drop, and
 * compares what gets logged. An action builds its own packet, store or record, so cases do not
 * affect each other; only the last one uses the shared temporary folder. The loop starts a fresh
 * log capture right before each action, then checks the number of lines, their level and how each
 * begins. Only beginnings are compared, so the rest of a line may vary.
 */
#include "records/FileFormats.h"
#include "records/GameData.h"
#include "records/GameDetails.h"
#include "records/GameRecord.h"
#include "records/Packet.h"
#include "tests/support/Bytes.h"
#include "tests/support/ChunkSource.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A finished record with one data record, ready to save.
std::unique_ptr<GameRecord> SavableRecord()
{
    // Information, details, data and a finished phase are all set because a save without one of
    // the three parts is refused before it touches the disk. The case that needs a failing file
    // would then never get that far.
    auto r = std::make_unique<GameRecord>(0x0000ABCD);
    r->mName = "log";
    r->mPhase = PhaseFinished;
    r->mGameInfo = std::make_unique<GameInfo>("log", 0);
    r->mGameDetails = std::make_unique<GameDetails>();
    r->mGameData = std::make_unique<GameData>();
    const u8 payload[] = {1, 2, 3};
    r->mGameData->Append(0, 3, payload);
    r->mGameData->Close();
    return r;
}

} // namespace

// Input that a peer or a file gets wrong, and what the records refuse or cut
// of it, is logged at message level; data the records drop while loading and a
// file they could not save are warnings. Nothing here logs an error, which
// would put up a box before the log page exists.
TEST(RecordLog, BadInputIsAMessageLostDataAWarning)
{
    struct Case
    {
        const char* name;
        std::function<void()> act;
        wxLogLevel level;
        std::vector<const char*> lines; // the start of each line
    };
    TempDir dir;
    const Case cases[] = {
        {"over-long packet",
         [] {
             // With its 4-byte header the packet comes to 70004 bytes, while the 16-bit length
             // field in that header ends at 65535.
             std::vector<u8> body(70000, 1);
             warPacket p;
             p.WriteHeader(0x0C);
             p.Write(body.data(), u32(body.size()));
             p.Finalize();
         },
         wxLOG_Message,
         {"warPacket of 70004 bytes is too long to send"}},
        {"broken header",
         [] {
             // One broken header gives two lines, the complaint and then a description of the
             // packet, both at message level.
             ChunkSource src;
             src.Arrive({0xBE, 0xEF, 0x21, 0x05, 0x00});
             zvkPacket p;
             ReceivePacket(p, src);
         },
         wxLOG_Message,
         {"Broken header received!", "Info: zvkPacket "}},
        {"slot count above the table",
         [] { GameDetails::ClampSlotCount(13); },
         wxLOG_Message,
         {"Game details with 13 slots"}},
        {"byte count beyond the block",
         [] {
             // The packet holds 4 bytes and 9 are announced. Writing leaves the position at the
             // end, so it is set back to 0 for the reader.
             filePacket p;
             p.WriteU32(0);
             p.SetPosition(0);
             GameData data;
             data.AppendFromPacket(p, 9, nullptr);
         },
         wxLOG_Message,
         {"Game data block announces 9 bytes"}},
        {"block ends inside a header",
         [] {
             // Here the announced 4 bytes are present, so the count is accepted, but a record
             // header takes 8: time and size, four bytes each.
             filePacket p;
             p.WriteU32(0);
             p.SetPosition(0);
             GameData data;
             data.AppendFromPacket(p, 4, nullptr);
         },
         wxLOG_Message,
         {"Game data block ends inside a record header"}},
        {"block ends inside a record",
         [] {
             // A whole header this time, time 0 and size 5, with none of the 5 payload bytes
             // behind it.
             filePacket p;
             p.WriteU32(0);
             p.WriteU32(5);
             p.SetPosition(0);
             GameData data;
             data.AppendFromPacket(p, 8, nullptr);
         },
         wxLOG_Message,
         {"Game data block ends inside a record of 5 bytes"}},
        {"file record above the store's limit",
         [] {
             // The payload is written in full, so the record is dropped for its size alone and not
             // for being cut short. The limit is 65516, which makes this one 65517 bytes.
             filePacket p;
             p.WriteU32(RecordedGame::SectionMagic);
             p.WriteU32(700);
             p.WriteU32(GameData::MaxPayload + 1);
             const std::vector<u8> payload(GameData::MaxPayload + 1, 7);
             p.Write(payload.data(), u32(payload.size()));
             p.SetPosition(0);
             GameData data;
             data.LoadSection(p, RecordedGame::FormatVersion);
         },
         wxLOG_Warning,
         {"Dropped a game data record of 65517 bytes at 700 ms"}},
        {"replay chat too long for the store",
         [] {
             // The first start block, then a chat block whose W3GS message would be too long.
             const std::string text(GameData::MaxPayload, 'a');
             // The chat block's length counts a flag byte, four more bytes, the text and its
             // closing 0: 1 + 4 + 65516 + 1 = 65522. That still fits the 16-bit field, so the
             // block itself is well formed. The text alone fills the store's limit, and any
             // message header on top exceeds it.
             std::vector<u8> blocks = {0x1A, 0, 0, 0, 0, 0x20, 3};
             PutLe16(blocks, u32(1 + 4 + text.size() + 1));
             blocks.push_back(0x20);
             PutLe32(blocks, 0);
             blocks.insert(blocks.end(), text.begin(), text.end());
             blocks.push_back(0);
             filePacket p;
             p.Write(blocks.data(), u32(blocks.size()));
             p.SetPosition(0);
             GameData data;
             data.ReadFromReplay(p);
         },
         wxLOG_Warning,
         {"Dropped a replay record of"}},
        {"save below a regular file",
         [&] {
             // The regular file is passed as the target folder, so no temporary file can be
             // created in it, whatever rights the tests run with.
             const std::string file = dir.Write("plain", {1});
             SavableRecord()->SaveToDirectory(wxString::FromUTF8(file));
         },
         wxLOG_Warning,
         {"Could not create a temporary file for "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        c.act();
        // An assertion and not an expectation, since the loop below indexes the captured lines by
        // the expected count.
        ASSERT_EQ(log.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(log.lines[i].level, c.level) << log.lines[i].text;
            EXPECT_TRUE(log.lines[i].text.StartsWith(c.lines[i])) << log.lines[i].text;
        }
    }
}
