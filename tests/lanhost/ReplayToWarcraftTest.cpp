// A real Warcraft III replay, loaded as the user loads a file, played to the
// fake Warcraft III from the join to the end of the data.
#include "core/ClientCore.h"
#include "lanhost/LanGameHost.h"
#include "lanhost/SessionServer.h"
#include "records/Clock.h"
#include "records/GameData.h"
#include "records/GameRecord.h"
#include "tests/peers/FakeWarcraftSession.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/FreePorts.h"
#include "tests/support/TestPaths.h"
#include "tests/support/W3gsRecords.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The program's clock runs this much faster than real time, so the game of
// 27 minutes plays in about a minute; the host's timer still ticks every
// 100 ms of real time.
constexpr u32 kClockFactor = 32;
constexpr u32 kGameLength = 1632400; // ms, the sum of the replay's increments

class ReplayToWarcraft : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        sessionPort = FreeTcpPort();
        ASSERT_NE(sessionPort, 0);
        WriteIni("[Net]\nSessionPort=" + std::to_string(sessionPort) + "\nSessionIdleTime=100000000\n");
        const auto start = std::chrono::steady_clock::now();
        Clock::SetElapsedTimeSource([start] {
            auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            return u32(100000 + real.count() * kClockFactor);
        });
        core = StartCore();
        ASSERT_NE(core, nullptr);
        server = std::make_unique<SessionServer>();
        ASSERT_TRUE(server->IsBound());
        fake.SetPump([] { RunEventLoopUntil([] { return false; }, 2ms); }, 2ms);
        fake.SetAutoPong(true);
        fake.SetAutoAck(true);
    }
    void TearDown() override
    {
        fake.Close();
        server.reset();
        CoreFixture::TearDown();
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            app->ProcessIdle();
        Clock::SetElapsedTimeSource({});
    }

    ClientCore* core = nullptr;
    std::unique_ptr<SessionServer> server;
    u16 sessionPort = 0;
    FakeWarcraftSession fake;
};

} // namespace

TEST_F(ReplayToWarcraft, ALoadedReplayPlaysToItsEndAtItsPace)
{
    if (ReplaysDir().empty())
        GTEST_SKIP() << "The real replays (../shared/replays beside the source tree) are not there";
    LogCapture log;
    auto loaded = std::make_unique<GameRecord>(0);
    const std::string path = (std::filesystem::path(ReplaysDir()) / "standard_126.w3g").string();
    ASSERT_EQ(loaded->LoadReplayFile(path), "");
    loaded->mOffer = OfferUserOn;
    GameRecord* game = loaded.get();
    const u32 id = game->mId;
    ASSERT_TRUE(core->AddGame(loaded));
    core->UpdateSessions(false);
    LanGameHost* host = core->FindSession(id);
    ASSERT_NE(host, nullptr);

    // The slots as the game's data holds them.
    std::vector<u16> stored;
    {
        GameDataCursor cursor;
        game->mGameData->Seek(cursor, 0);
        u32 time, size;
        const u8* p;
        while (game->mGameData->Next(cursor, time, size, p) == GameData::NextRecord)
            if (size >= 6 && p[0] == 0xF7 && p[1] == 0x0C)
                stored.push_back(u16(p[4] | (p[5] << 8)));
    }

    // Join, find the map (QuickStart requests the start) and load.
    ASSERT_TRUE(fake.Connect(sessionPort)) << fake.Error();
    ASSERT_TRUE(fake.Join(id, "Viewer"));
    ASSERT_TRUE(fake.WaitForMessages(FakeWarcraftSession::kMapCheck, 1, 5s));
    ASSERT_TRUE(fake.Send(FakeWarcraftSession::MapSize(1234)));
    ASSERT_TRUE(fake.WaitForMessages(FakeWarcraftSession::kCountdownEnd, 1, 5s));
    ASSERT_TRUE(fake.Send(FakeWarcraftSession::GameLoaded()));
    const u32 loadedAt = Clock::GetElapsedTime();
    ASSERT_TRUE(fake.WaitForClose(240s)) << "the game did not end";
    const u32 closedAt = Clock::GetElapsedTime();
    EXPECT_FALSE(fake.HostReset()) << "the host closed with a reset";
    EXPECT_TRUE(fake.Problems().empty()) << fake.Problems().front();

    // Every slot in order, each with its length and checksum.
    std::vector<u16> received;
    size_t badChecksums = 0;
    u64 gameMs = 0;
    for (const auto& r : fake.Messages()) {
        const std::vector<u8>& m = r.message.bytes;
        if (r.message.type != FakeWarcraftSession::kInGameData)
            continue;
        ASSERT_GE(m.size(), 6u);
        received.push_back(u16(m[4] | (m[5] << 8)));
        gameMs += received.back();
        if (m.size() >= 11 && W3gsRecords::SlotChecksum(m) != u16(m[6] | (m[7] << 8)))
            ++badChecksums;
    }
    EXPECT_EQ(received.size(), stored.size());
    EXPECT_TRUE(received == stored) << "the slots arrive in the order of the data";
    EXPECT_EQ(badChecksums, 0u);
    EXPECT_EQ(gameMs, kGameLength);
    EXPECT_EQ(host->GetClientCount(), 0u);
    EXPECT_TRUE(log.Contains(wxString::Format("[%08X:", id)) && log.Contains("'Viewer' finished"));

    // At speed 1.0 the game takes its own length, from half a second after
    // loading; ticks that came late are made up by the next.
    const u32 took = closedAt - loadedAt;
    EXPECT_GE(took, kGameLength);
    EXPECT_LE(took, kGameLength + kGameLength / 20) << "the replay fell behind its schedule";
}
