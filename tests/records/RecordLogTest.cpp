#include "records/GameData.h"
#include "records/GameDetails.h"
#include "records/Packet.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The program logs at message level only; a warning or error level would add
// its own prefix to the line, and before the log page exists an error pops up a box.
TEST(RecordLog, LinesAreAtMessageLevel)
{
    struct Case
    {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"over-long packet",
         [] {
             std::vector<u8> body(70000, 1);
             warPacket p;
             p.WriteHeader(0x0C);
             p.Write(body.data(), u32(body.size()));
             p.Finalize();
         }},
        {"slot count above the table", [] { GameDetails::ClampSlotCount(13); }},
        {"byte count beyond the block",
         [] {
             filePacket p;
             p.WriteU32(0);
             p.SetPosition(0);
             GameData data;
             data.AppendFromPacket(p, 9, nullptr);
         }},
        {"block ends inside a header",
         [] {
             filePacket p;
             p.WriteU32(0);
             p.SetPosition(0);
             GameData data;
             data.AppendFromPacket(p, 4, nullptr);
         }},
        {"block ends inside a record",
         [] {
             filePacket p;
             p.WriteU32(0);
             p.WriteU32(5);
             p.SetPosition(0);
             GameData data;
             data.AppendFromPacket(p, 8, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        c.act();
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, wxLOG_Message) << log.lines[0].text;
    }
}
