// Downloads that a lost link broke, resumed after the next login, and data
// sent again while a viewer plays: nothing is stored or replayed twice. Each
// case runs against both kinds of server: one that streams the data after
// the data subscription, and one that streams it after the details alone.
#include "tests/core/DownloadFixture.h"

#include "lanhost/ClientConnection.h"
#include "lanhost/LanGameHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <tuple>

using namespace std::chrono_literals;
using Fake = FakeBroadcastServer;

class Resume;

namespace {

constexpr u32 kId = 0x99;

struct ResumeCase
{
    const char* name;
    // Runs the case up to the point where the download only has to finish.
    void (*run)(Resume& test, GameRecord& game);
};

void PrintTo(const ResumeCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class Resume : public DownloadFixture, public testing::WithParamInterface<std::tuple<ResumeCase, bool>>
{
public:
    bool StreamsAfterDetails() const { return std::get<1>(GetParam()); }

    void StartWith(const Fake::Game& game)
    {
        mGame = game;
        Fake::Script script;
        script.streamAfterDetails = StreamsAfterDetails();
        Start(script, {game});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitOffered(kId));
    }
    // The paced game of the cases: long enough to be cut in the middle.
    static Fake::Game PacedGame()
    {
        Fake::Game game = SlotGame(kId, "Resumed", 90);
        game.blockPace = 50ms;
        return game;
    }
    ClientConnection* Viewer() const
    {
        LanGameHost* host = core->FindSession(kId);
        if (!host || host->mClients.GetCount() != 1)
            return nullptr;
        return host->mClients.Find(host->mClients.Keys().front());
    }
    // The game holds at least count records, and the viewer plays before
    // the download goes on: while the fake reads no acks it sends no blocks.
    bool WaitPlaying(u32 count)
    {
        GameRecord* game = core->FindGame(kId);
        if (!Wait([&] { return game->mGameData && game->mGameData->mRecordCount >= count; }))
            return false;
        server->PauseReading(true);
        bool playing = Wait([&] {
            ClientConnection* viewer = Viewer();
            return viewer && viewer->mInGame;
        });
        server->PauseReading(false);
        return playing && !game->mGameData->mClosed;
    }
    // Cuts the link and waits for the client to see it.
    void Cut()
    {
        server->PauseReading(true);
        server->Abort();
        server->PauseReading(false);
        ASSERT_TRUE(Wait([&] { return core->mConnectionState == ClientCore::STATE_DISCONNECTED; }));
        GameRecord* game = core->FindGame(kId);
        ASSERT_NE(game, nullptr) << "a watched game outlives the link";
        mHeldAtCut = game->mGameData ? game->mGameData->mByteCount : 0;
        EXPECT_EQ(game->mPhase, u32(PhaseBroken));
        EXPECT_EQ(game->mSubscription, u32(SubscriptionNone));
        EXPECT_EQ(game->mResumeCursor, nullptr);
    }

    // Every ack reports what the client holds: the records it had, or as
    // far as the stream has come past them, whichever is more.
    void CheckAcks() const
    {
        u32 held = 0;
        int connection = 0;
        for (const Fake::Received& ack : server->Messages(Fake::clGameDataAck)) {
            SCOPED_TRACE("block " + std::to_string(ack.tag) + " on connection " + std::to_string(ack.connection));
            if (ack.connection != connection) {
                // An ack lost in the cut leaves the client holding more.
                EXPECT_GE(ack.held, std::max(held, ack.streamBytes));
                connection = ack.connection;
            } else {
                EXPECT_EQ(ack.held, std::max(held, ack.streamBytes));
            }
            held = ack.held;
        }
    }

    Fake::Game mGame;
    u32 mHeldAtCut = 0;
};

namespace {

void CutWhileAViewerPlays(Resume& t, GameRecord& game)
{
    ASSERT_TRUE(t.JoinAndLoad(kId));
    ASSERT_TRUE(t.WaitPlaying(6));
    t.Cut();
    ASSERT_FALSE(t.HasFatalFailure());
    ASSERT_GT(t.mHeldAtCut, 0u);
    ASSERT_TRUE(t.WaitLoggedIn(2));
    ASSERT_TRUE(t.Wait([&] { return game.mPhase != PhaseBroken; }));
    EXPECT_EQ(game.mPhase, u32(PhaseReceiving)) << "a block past the held records ends the resume";
    EXPECT_EQ(t.Subscriptions(2), (std::vector<std::pair<u32, u32>>{{kId, 1}, {kId, 0}}))
        << "the details, then the data that the viewer's start asked for";
    EXPECT_EQ(t.CountLogs("[svr] [00000099] Resubscribing broken game\n"), 1u);
    // Until the stream passes what was held, each ack names the held bytes.
    size_t atHeld = 0;
    for (const Fake::Received& ack : t.server->Messages(Fake::clGameDataAck))
        atHeld += ack.connection == 2 && ack.held == t.mHeldAtCut && ack.streamBytes < t.mHeldAtCut;
    EXPECT_GE(atHeld, 1u);
}

void CutBeforeTheDataStarts(Resume& t, GameRecord& game)
{
    // The viewer asked for the start during the streaming delay.
    ASSERT_TRUE(t.JoinAndLoad(kId, false));
    ASSERT_TRUE(t.viewer.WaitForMessages(FakeWarcraftSession::kMapCheck, 1, DownloadFixture::kWait));
    ASSERT_TRUE(t.viewer.Send(FakeWarcraftSession::MapSize(1234)));
    ASSERT_TRUE(t.Wait([&] { return game.mPhase == PhaseDelaying; }));
    t.Cut();
    ASSERT_FALSE(t.HasFatalFailure());
    EXPECT_EQ(game.mGameData, nullptr);
    ASSERT_TRUE(t.WaitLoggedIn(2));
    ASSERT_TRUE(t.viewer.WaitForMessages(FakeWarcraftSession::kCountdownEnd, 1, DownloadFixture::kWait));
    ASSERT_TRUE(t.viewer.Send(FakeWarcraftSession::GameLoaded()));
    EXPECT_EQ(t.CountLogs("[svr] [00000099] No data held: the download starts afresh"), 1u);
    std::vector<std::pair<u32, u32>> again = t.Subscriptions(2);
    ASSERT_GE(again.size(), 2u);
    EXPECT_EQ(again[0], (std::pair<u32, u32>{kId, 1}));
    EXPECT_EQ(again[1], (std::pair<u32, u32>{kId, 0}));
}

void NewViewerOfABrokenGame(Resume& t, GameRecord& game)
{
    ASSERT_TRUE(t.JoinAndLoad(kId));
    ASSERT_TRUE(t.WaitPlaying(6));
    ClientCoreTestAccess::SetReconnectDelay(*t.core, 600000);
    t.Cut();
    ASSERT_FALSE(t.HasFatalFailure());
    // The viewer leaves while the link is down: there is nothing to unsubscribe.
    ASSERT_TRUE(t.viewer.Send(FakeWarcraftSession::Message(FakeWarcraftSession::kLeaveGame, {1, 0, 0, 0})));
    ASSERT_TRUE(t.Wait([&] { return t.core->FindSession(kId)->GetClientCount() == 0; }));
    t.viewer.Close();
    t.viewer.Clear();
    EXPECT_EQ(t.CountLogs("Unsubscribing game"), 0u);

    wxIPV4address address;
    address.Hostname("127.0.0.1");
    address.Service(t.server->Port());
    t.core->ConnectServer(address, false);
    ASSERT_TRUE(t.WaitLoggedIn(2));
    ASSERT_TRUE(t.Wait([&] { return t.server->Count(Fake::clGameInfoRequest) >= 2; }));
    ASSERT_TRUE(t.Fence());
    EXPECT_TRUE(t.Subscriptions(2).empty()) << "nobody watches it";
    EXPECT_EQ(game.mPhase, u32(PhaseBroken));

    // A new viewer subscribes it again, and it resumes; the server that
    // streams after the details alone may have started before the viewer
    // asks for the start.
    ASSERT_TRUE(t.JoinAndLoad(kId));
    ASSERT_TRUE(t.Wait([&] { return game.mPhase != PhaseBroken; }));
    std::vector<std::pair<u32, u32>> again = t.Subscriptions(2);
    ASSERT_GE(again.size(), t.StreamsAfterDetails() ? 1u : 2u);
    EXPECT_EQ(again[0], (std::pair<u32, u32>{kId, 1}));
    if (!t.StreamsAfterDetails()) {
        EXPECT_EQ(again[1], (std::pair<u32, u32>{kId, 0}));
    }
}

void DataAgainWhileAViewerPlays(Resume& t, GameRecord& game)
{
    ASSERT_TRUE(t.JoinAndLoad(kId));
    ASSERT_TRUE(t.WaitPlaying(9));
    const GameData* data = game.mGameData.get();
    const GameDetails* details = game.mGameDetails.get();
    // The details once more: the subscription and the data it brings come
    // while the viewer reads both.
    t.core->SubscribeGame(&game, true);
    ASSERT_TRUE(t.Wait([&] { return t.CountLogs("the game keeps its data") >= 1; }));
    EXPECT_EQ(t.CountLogs("[svr] [00000099] A viewer is watching: the game keeps its details and data"), 1u);
    EXPECT_GE(t.CountLogs("[svr] [00000099] A viewer is watching: the game keeps its details"), 1u);
    EXPECT_EQ(game.mGameData.get(), data);
    EXPECT_EQ(game.mGameDetails.get(), details);
    std::vector<std::pair<u32, u32>> subscriptions = t.Subscriptions(1);
    ASSERT_GE(subscriptions.size(), 3u);
    EXPECT_EQ(subscriptions.back(), (std::pair<u32, u32>{kId, 0})) << "the viewer asked for the start";
}

const ResumeCase kCases[] = {
    {"CutWhileAViewerPlays", CutWhileAViewerPlays},
    {"CutBeforeTheDataStarts", CutBeforeTheDataStarts},
    {"NewViewerOfABrokenGame", NewViewerOfABrokenGame},
    {"DataAgainWhileAViewerPlays", DataAgainWhileAViewerPlays},
};

} // namespace

TEST_P(Resume, NothingTwiceAndNothingMissed)
{
    Fake::Game game = PacedGame();
    const ResumeCase& c = std::get<0>(GetParam());
    if (c.run == CutBeforeTheDataStarts) {
        // Long enough for the cut to come first on a loaded machine.
        game.delay = 3;
        game.delayWait = 2000ms;
    }
    StartWith(game);
    ASSERT_FALSE(HasFatalFailure());
    GameRecord* record = core->FindGame(kId);
    c.run(*this, *record);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(Wait([&] { return record->mPhase == PhaseFinished; })) << "the download did not finish";
    ASSERT_TRUE(viewer.WaitForClose(kWait)) << "the replay did not reach the end of the game";
    EXPECT_EQ(StoredRecords(*record->mGameData), Stored(mGame));
    EXPECT_EQ(Slots(viewer), Increments(mGame));
    EXPECT_EQ(server->Violations(), std::vector<std::string>());
    CheckAcks();
    GameRecord loaded(0xFFFFFFFF);
    const std::string path = SavedFile(*record);
    ASSERT_NE(path, "");
    ASSERT_EQ(loaded.LoadFile(wxString::FromUTF8(path)), "");
    EXPECT_EQ(StoredRecords(*loaded.mGameData), Stored(mGame));
}

INSTANTIATE_TEST_SUITE_P(Cases, Resume, testing::Combine(testing::ValuesIn(kCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<ResumeCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_StreamAfterDetails" : "_StreamAfterData");
                         });
