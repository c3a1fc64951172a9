// Downloads cut again and again at seeded random points while a viewer
// watches: every reconnection resumes, the viewer gets each slot once, and
// the file saved at the end is the file of a download that was never cut.
#include "tests/core/DownloadFixture.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>

using namespace std::chrono_literals;
using Fake = FakeBroadcastServer;

namespace {

constexpr u32 kId = 0x1234;
constexpr int kCutsPerRound = 4;
const unsigned kSeeds[] = {11, 2024, 777, 40};

// Where the fake server cuts: at the first subscription of each connection
// it picks how many more bytes go out before it closes, until the round's
// cuts are spent.
struct CutPlan
{
    explicit CutPlan(unsigned seed, size_t most) : random(seed), bytes(0, most) {}
    std::mt19937 random;
    std::uniform_int_distribution<size_t> bytes;
    std::atomic<int> made{0};
    int lastConnection = 0;
};

// The body of a saved file as the recorded-game writer makes it again, with
// the two fields the LAN host takes from the clock when it offers the game
// (the entry key and the time in the information) taken from another file.
std::vector<u8> Body(const std::vector<unsigned char>& file, const std::vector<unsigned char>& timesFrom)
{
    auto load = [](const std::vector<unsigned char>& bytes, GameRecord& record) {
        TempDir dir;
        return record.LoadFile(wxString::FromUTF8(dir.Write("game.zvk", bytes)));
    };
    GameRecord record(0xFFFFFFFF);
    GameRecord times(0xFFFFFFFF);
    if (load(file, record) != "" || load(timesFrom, times) != "")
        return {};
    record.mGameInfo->mEntryKey = times.mGameInfo->mEntryKey;
    record.mGameInfo->mTailTime = times.mGameInfo->mTailTime;
    filePacket body;
    if (!record.SaveBody(body))
        return {};
    return std::vector<u8>(body.GetData(), body.GetData() + body.GetSize());
}

} // namespace

class Reliability : public DownloadFixture, public testing::WithParamInterface<bool>
{
public:
    // One download watched from the join to the end, with the fake server
    // cutting by the plan (none: never); the saved file's bytes.
    std::vector<unsigned char> Round(const Fake::Game& game, std::shared_ptr<CutPlan> plan)
    {
        Fake::Script script;
        script.streamAfterDetails = GetParam();
        if (plan)
            script.onMessage = [plan](Fake& fake, const Fake::Received& message) {
                if (message.type == Fake::clSubscribe && message.connection != plan->lastConnection &&
                    plan->made < kCutsPerRound) {
                    plan->lastConnection = message.connection;
                    plan->made++;
                    fake.CutAfter(plan->bytes(plan->random));
                }
                return false;
            };
        server->SetScript(script);
        const int connectionsBefore = server->Connections();
        wxIPV4address address;
        address.Hostname("127.0.0.1");
        address.Service(server->Port());
        core->ConnectServer(address, true);
        EXPECT_TRUE(WaitOffered(kId));
        viewer.Clear();
        EXPECT_TRUE(JoinAndLoad(kId)) << "the viewer did not get into the game";
        GameRecord* record = core->FindGame(kId);
        EXPECT_TRUE(Wait([&] {
            record = core->FindGame(kId);
            return record && record->mPhase == PhaseFinished && core->mConnectionState == ClientCore::STATE_LOGGED_IN;
        })) << "the download did not finish";
        EXPECT_TRUE(viewer.WaitForClose(kWait)) << "the replay did not reach the end of the game";
        if (HasFailure() || !record)
            return {};

        EXPECT_EQ(Slots(viewer), Increments(game)) << "each slot once, in order";
        EXPECT_EQ(StoredRecords(*record->mGameData), Stored(game));
        // Each connection after a cut subscribed the watched game again; a
        // cut is only planned once a connection subscribes, so only the last
        // may have had nothing left to fetch.
        const int last = server->Connections();
        for (int connection = connectionsBefore + 2; connection <= last; ++connection) {
            std::vector<std::pair<u32, u32>> again = Subscriptions(connection);
            if (again.empty() && connection == last)
                continue;
            const std::pair<u32, u32> details{kId, 1};
            EXPECT_TRUE(!again.empty() && again.front() == details)
                << "connection " << connection << " did not resume";
        }
        if (plan) {
            EXPECT_EQ(server->Connections() - connectionsBefore, plan->made + 1) << "each cut, one reconnection";
        }
        const std::string path = SavedFile(*record);
        EXPECT_NE(path, "");
        std::vector<unsigned char> saved = path.empty() ? std::vector<unsigned char>() : ReadWholeFile(path);

        // Clear the way for the next round.
        viewer.Close();
        core->DisconnectServer(true, "Disconnected");
        EXPECT_EQ(core->FindGame(kId), nullptr);
        if (!path.empty())
            std::filesystem::remove(path);
        return saved;
    }
};

TEST_P(Reliability, CutDownloadsResumeToTheSameFile)
{
    Fake::Game game = SlotGame(kId, "Cut: often", 75);
    game.blockPace = 15ms;
    game.delay = 1;
    game.delayWait = 50ms;
    Fake::Script idle;
    idle.login.reset();
    Start(idle, {game});
    ASSERT_FALSE(HasFatalFailure());
    // The first connection only stands for the start of the run.
    ASSERT_TRUE(Wait([&] { return server->Count(Fake::clLogin) == 1; }));
    core->DisconnectServer(true, "Disconnected");

    const std::vector<unsigned char> uncut = Round(game, nullptr);
    ASSERT_FALSE(uncut.empty());
    // The bytes of a whole download: the cuts fall anywhere in one.
    size_t most = 0;
    for (const Fake::Record& record : game.records)
        most += record.payload.size() + 8;
    most += (game.records.size() / game.recordsPerBlock + 1) * 25;
    for (unsigned seed : kSeeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // With a streaming delay a second data subscription meets the first
        // before its data; without, the data of both arrive.
        game.delay = seed % 2;
        server->SetGames({game});
        auto plan = std::make_shared<CutPlan>(seed, most);
        std::vector<unsigned char> saved = Round(game, plan);
        ASSERT_FALSE(HasFailure());
        EXPECT_GE(plan->made.load(), 1);
        EXPECT_EQ(saved.size(), uncut.size());
        EXPECT_TRUE(Body(saved, uncut) == Body(uncut, uncut)) << "the saved file differs from the uncut download's";
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, Reliability, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "StreamAfterDetails" : "StreamAfterData");
});
