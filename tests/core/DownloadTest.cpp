// The download of a joined game from the fake broadcast server while the
// fake Warcraft III watches it, and each download message on its own.
#include "tests/core/DownloadFixture.h"

#include "records/Clock.h"
#include "tests/support/EventLoop.h"
#include "tests/support/W3gsRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using namespace std::chrono_literals;
using Fake = FakeBroadcastServer;

using Download = DownloadFixture;

namespace {

// For the game notifications the value is the game's id, so the list tells which game each notice
// was about and how many there were.
std::vector<int> PostedIds(const NotifyReceiver& receiver, int id)
{
    std::vector<int> values;
    for (const auto& [posted, value, text] : receiver.got)
        if (posted == id)
            values.push_back(value);
    return values;
}

// A chat line holding the text (the line carries the system's prompt too).
bool HasChat(const FakeWarcraftSession& viewer, const std::string& part)
{
    for (const std::string& text : viewer.ChatTexts())
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST_F(Download, AJoinedGameIsWatchedWhileItDownloadsAndIsSaved)
{
    const u32 id = 0x77;
    // 24 slots at three to a block make 8 blocks, the number of acknowledgements and progress
    // notices expected further down. The colon and the question mark in the name are characters
    // that some file systems refuse.
    Fake::Game game = SlotGame(id, "Final: A vs B?", 24);
    game.delay = 3;
    // Long enough for the delay notices of the lobby on a loaded machine.
    game.delayWait = 2000ms;
    game.blockPace = 30ms;
    game.greeting = "";
    Start(Fake::Script(), {game});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitOffered(id));
    GameRecord* record = core->FindGame(id);
    EXPECT_EQ(record->mGameDetails, nullptr);
    EXPECT_TRUE(Subscriptions().empty()) << "nothing is subscribed before a viewer joins";

    // The join asks for the details; the start (QuickStart, once the map is
    // found) for the data.
    ASSERT_TRUE(viewer.Connect(core->mBoundSessionPort)) << viewer.Error();
    ASSERT_TRUE(viewer.Join(id, "Viewer"));
    ASSERT_TRUE(viewer.WaitForMessages(FakeWarcraftSession::kMapCheck, 1, kWait));
    // The second number tells the two kinds of subscription apart: 1 asks for the details, 0 for
    // the game data. The join alone may cause just the first.
    EXPECT_EQ(Subscriptions(), (std::vector<std::pair<u32, u32>>{{id, 1}}));
    EXPECT_EQ(record->mPhase, u32(PhaseDetails));
    EXPECT_EQ(record->mStatus, u32(StatusLive));
    ASSERT_TRUE(viewer.Send(FakeWarcraftSession::MapSize(1234)));
    // The client's answer to the map check makes QuickStart ask for the data; the server then
    // replies with a start that is delayed by 3 seconds.
    ASSERT_TRUE(Wait([&] { return record->mPhase == PhaseDelaying; }));
    EXPECT_EQ(Subscriptions(), (std::vector<std::pair<u32, u32>>{{id, 1}, {id, 0}}));
    EXPECT_EQ(record->mGameData, nullptr) << "a delayed start makes no store yet";
    EXPECT_EQ(record->mStartDelay, 3u);
    // The end is a wall-clock time worked out when the message came. The 2 seconds of tolerance
    // cover the time that has passed until this line.
    EXPECT_NEAR(double(record->mDelayEndTime), double(Clock::GetWallTime() + 3), 2.0);

    // The viewer is told how long the delay lasts, then the game starts.
    ASSERT_TRUE(Wait([&] { return HasChat(viewer, "Delay ends in 00min 0"); }));
    EXPECT_TRUE(HasChat(viewer, "Remote game has been started. Please wait for end of streaming delay."));
    ASSERT_TRUE(viewer.WaitForMessages(FakeWarcraftSession::kCountdownEnd, 1, kWait));
    ASSERT_TRUE(viewer.Send(FakeWarcraftSession::GameLoaded()));
    // The session is closed at the end of the replay, so after this wait the viewer has got all it
    // will get and the lists can be compared.
    ASSERT_TRUE(viewer.WaitForClose(kWait)) << "the replay did not reach the end of the game";

    // The viewer got every slot once, in order.
    EXPECT_EQ(Slots(viewer), Increments(game));
    // Each block was acknowledged with the bytes held after it.
    std::vector<Fake::Received> acks = server->Messages(Fake::clGameDataAck);
    ASSERT_EQ(acks.size(), 8u);
    for (const Fake::Received& ack : acks) {
        EXPECT_EQ(ack.id, id);
        // The client reports the total it holds, not the size of the block, so each value must
        // match the server's count of the stream up to that block.
        EXPECT_EQ(ack.held, ack.streamBytes) << "block " << ack.tag;
    }
    EXPECT_EQ(server->Violations(), std::vector<std::string>());
    EXPECT_EQ(PostedIds(games, NOTIFY_GAME_PROGRESS), std::vector<int>(8, int(id)));
    std::vector<int> changed = PostedIds(games, NOTIFY_GAME_CHANGED);
    // A lower bound, as further changes of the game may be notified as well.
    EXPECT_GE(std::count(changed.begin(), changed.end(), int(id)), 2) << "the details and the finish";

    // Finished and saved under GamesPath.
    EXPECT_EQ(record->mPhase, u32(PhaseFinished));
    EXPECT_EQ(record->mStatus, u32(StatusCompleted));
    EXPECT_EQ(record->mSubscription, u32(SubscriptionFinished));
    ASSERT_NE(record->mGameData, nullptr);
    EXPECT_TRUE(record->mGameData->mClosed);
    EXPECT_EQ(StoredRecords(*record->mGameData), Stored(game));
    EXPECT_EQ(CountLogs("[svr] [00000077] Download finished."), 1u);
    const std::string path = SavedFile(*record);
    ASSERT_NE(path, "") << "no file in " << gamesDir;
    EXPECT_NE(path.find("[00000077]"), std::string::npos);

    // Starts with an id that is not the game's, so that finding 0x77 afterwards proves it was read
    // from the file.
    GameRecord loaded(0xFFFFFFFF);
    // LoadFile returns the error as text; an empty one means success.
    ASSERT_EQ(loaded.LoadFile(wxString::FromUTF8(path)), "");
    EXPECT_EQ(loaded.mId, id);
    EXPECT_EQ(loaded.mName, record->mName);
    EXPECT_EQ(loaded.mComment, record->mComment);
    EXPECT_EQ(loaded.mStartTime, record->mStartTime);
    EXPECT_EQ(loaded.mStreamer, record->mStreamer);
    EXPECT_EQ(loaded.mGameInfo->mMapPath, record->mGameInfo->mMapPath);
    EXPECT_EQ(loaded.mGameInfo->mPort, record->mGameInfo->mPort);
    EXPECT_EQ(loaded.mGameDetails->mRandomSeed, record->mGameDetails->mRandomSeed);
    EXPECT_EQ(loaded.mGameDetails->mMapPath, record->mGameDetails->mMapPath);
    EXPECT_EQ(StoredRecords(*loaded.mGameData), Stored(game));
}

namespace {

// One sequence of server messages for a listed game that has its
// information; the server answers no subscription by itself.
struct MessageCase
{
    const char* name = "";
    std::string misc{};
    // Runs once the game is offered on the LAN. It may just send and return, because Run puts a
    // fence behind it before anything is checked.
    std::function<void(DownloadFixture&)> act{};
    std::vector<std::string> logs{}; // in this order, others between them
    // May be left empty; then the log lines and the server's list of violations are the whole
    // check.
    std::function<void(DownloadFixture&, GameRecord&)> check{};
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const MessageCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr u32 kId = 0x42;
// In decimal this is 305419896, the form in which the log line about a wrong seed shows it.
constexpr u32 kSeed = 0x12345678;

std::vector<Fake::Record> Records(std::initializer_list<u16> increments)
{
    std::vector<Fake::Record> records;
    u32 time = 1000;
    // The time is advanced before the record is built, since a braced list is evaluated from left
    // to right: {40, 50} gives the times 1040 and 1090.
    for (u16 increment : increments)
        records.push_back({time += increment, W3gsRecords::TimeSlot(increment)});
    return records;
}

u32 Bytes(const std::vector<Fake::Record>& records)
{
    u32 bytes = 0;
    // Each record takes its payload plus a header of 8 bytes in the stream. The client's
    // acknowledgements count the same way, so the result can be compared with what it reports as
    // held.
    for (const Fake::Record& record : records)
        bytes += u32(record.payload.size() + 8);
    return bytes;
}

} // namespace

class DownloadMessages : public DownloadFixture, public testing::WithParamInterface<MessageCase>
{
public:
    // What the server sends for the details and a start without delay.
    void Send(const Fake::Bytes& bytes) { server->Send(bytes); }
    void Details() { Send(Fake::GameDetailsAnswer(kId, Fake::DefaultDetails(kSeed))); }
    // The details have to go first, because the client compares the seed in the start with the one
    // they brought. The delay of 0 makes it open the store at once.
    void Started()
    {
        Details();
        Send(Fake::GameStart(kId, kSeed, 0, 1700000100));
    }
    // Started, one block of slots with these increments, and the finish
    // announcing that many records when given.
    void Downloaded(std::initializer_list<u16> increments, std::optional<u32> finished)
    {
        // All of this is merely sent here. A case that looks at the game within its act, or
        // changes it, needs a Fence first.
        Started();
        server->SendGameData(kId, Records(increments));
        if (finished)
            Send(Fake::GameFinished(kId, *finished));
    }
    std::vector<Fake::Received> Acks() const { return server->Messages(Fake::clGameDataAck); }
    std::vector<uint8_t> SentAfterLogin() const
    {
        std::vector<uint8_t> types;
        // Leaves out the traffic of the login and the game list, and the echo replies that the
        // fences cause, so that what remains is the client's reaction to the case.
        for (const Fake::Received& message : server->Messages())
            if (message.type != Fake::clRelayVersion && message.type != Fake::clLogin &&
                message.type != Fake::clGameListRequest && message.type != Fake::clGameInfoRequest &&
                message.type != Fake::clEchoReply)
                types.push_back(message.type);
        return types;
    }
};

TEST_P(DownloadMessages, Run)
{
    const MessageCase& c = GetParam();
    Fake::Script script;
    // The server stays silent on subscriptions, so the client sees exactly the messages the case
    // sends, in its order.
    script.answerSubscriptions = false;
    Start(script, {Fake::MakeGame(kId, "Messages", 3, 1700000000)}, c.misc);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitOffered(kId));
    GameRecord* game = core->FindGame(kId);
    // Forgets the notices that came with the login and the game list, as the cases count the ones
    // they cause themselves.
    games.got.clear();
    c.act(*this);
    ASSERT_TRUE(Fence());
    // The fence shows that the core has handled the messages, but its notices are posted events.
    // Delivering them here makes sure the checks find them in the receiver.
    DeliverPendingEvents();
    EXPECT_EQ(log->FirstMissingInOrder(c.logs), "") << "not logged (in this order)";
    EXPECT_EQ(server->Violations(), std::vector<std::string>());
    if (c.check)
        c.check(*this, *game);
}

// The functions take the base fixture because DownloadMessages is declared after the struct.
// Casting down is valid since Run is the one caller and passes its own DownloadMessages object.
const MessageCase kMessageCases[] = {
    {
        .name = "DelayedStartThenStartWithoutDelay",
        .act =
            [](DownloadFixture& f) {
                auto& s = static_cast<DownloadMessages&>(f);
                s.Details();
                s.Send(Fake::GameStart(kId, kSeed, 30, 1700000100));
                // Both starts would otherwise be handled before the test could look, and the
                // delaying phase in between would never be seen.
                ASSERT_TRUE(s.Fence());
                GameRecord* game = s.core->FindGame(kId);
                EXPECT_EQ(game->mPhase, u32(PhaseDelaying));
                EXPECT_EQ(game->mStatus, u32(StatusLive)) << "raised, never lowered";
                EXPECT_EQ(game->mSubscription, u32(SubscriptionStarted));
                EXPECT_NEAR(double(game->mDelayEndTime), double(Clock::GetWallTime() + 30), 2.0);
                EXPECT_EQ(game->mGameData, nullptr);
                // The same start without a delay ends the waiting at once: the phase moves on to
                // receiving and an empty store appears.
                s.Send(Fake::GameStart(kId, kSeed, 0, 1700000100));
            },
        .logs = {"[svr] [00000042] Got GameDetails", "[svr] [00000042] Game starts in 30 seconds",
                 "[svr] [00000042] Details finished. Receiving GameData..."},
        .check =
            [](DownloadFixture&, GameRecord& game) {
                EXPECT_EQ(game.mPhase, u32(PhaseReceiving));
                ASSERT_NE(game.mGameData, nullptr);
                EXPECT_EQ(game.mGameData->mRecordCount, 0u);
                EXPECT_EQ(game.mStartTime, 1700000100u);
                EXPECT_EQ(game.mStartDelay, 0u);
            },
    },
    {
        .name = "BlocksAreAcknowledgedWithTheBytesHeld",
        .act =
            [](DownloadFixture& f) {
                auto& s = static_cast<DownloadMessages&>(f);
                s.Downloaded({40, 50}, std::nullopt);
                // A block without records and with 0 bytes between two real ones. It still has to
                // be acknowledged, with its own tag and an unchanged total.
                s.server->SendGameData(kId, {}, 0);
                s.server->SendGameData(kId, Records({60}));
            },
        .check =
            [](DownloadFixture& f, GameRecord& game) {
                auto& s = static_cast<DownloadMessages&>(f);
                std::vector<Fake::Received> acks = s.Acks();
                ASSERT_EQ(acks.size(), 3u);
                const u32 two = Bytes(Records({40, 50}));
                EXPECT_EQ(acks[0].held, two);
                EXPECT_EQ(acks[1].held, two) << "an empty block adds nothing";
                EXPECT_EQ(acks[2].held, two + Bytes(Records({60})));
                EXPECT_EQ(acks[1].tag, acks[0].tag + 1) << "each block's own tag";
                EXPECT_EQ(game.mGameData->mRecordCount, 3u);
                EXPECT_EQ(PostedIds(s.games, NOTIFY_GAME_PROGRESS), std::vector<int>(3, int(kId)));
            },
    },
    {
        .name = "BlockEndingInsideARecordHeader",
        .act =
            [](DownloadFixture& f) {
                auto& s = static_cast<DownloadMessages&>(f);
                s.Started();
                // The last argument cuts the block 3 bytes into the third record's 8-byte header,
                // so two records are whole and the third cannot even be measured.
                s.server->SendGameData(kId, Records({40, 50, 60}), Bytes(Records({40, 50})) + 3);
            },
        .logs = {"Game data block ends inside a record header", "[svr] [00000042] Unsubscribing game..."},
        .check =
            [](DownloadFixture& f, GameRecord& game) {
                auto& s = static_cast<DownloadMessages&>(f);
                // The order matters: the client gives the game up while it reads the block and
                // acknowledges the block afterwards.
                EXPECT_EQ(s.SentAfterLogin(), (std::vector<uint8_t>{Fake::clUnsubscribe, Fake::clGameDataAck}));
                ASSERT_EQ(s.Acks().size(), 1u);
                // The 3 stray bytes are not counted; the total covers whole records alone.
                EXPECT_EQ(s.Acks()[0].held, Bytes(Records({40, 50})));
                EXPECT_EQ(game.mGameData->mRecordCount, 2u) << "the whole records stay";
            },
    },
    {
        .name = "WrongSeedIsNotTaken",
        .act =
            [](DownloadFixture& f) {
                auto& s = static_cast<DownloadMessages&>(f);
                s.Details();
                // The details brought 305419896 and this start says 305419897, so it is refused.
                // The block after it then meets a game that has no store.
                s.Send(Fake::GameStart(kId, kSeed + 1, 0, 1700000100));
                s.server->SendGameData(kId, Records({40}));
            },
        .logs = {"[svr] Invalid seed for game 0x00000042 on start (305419896 != 305419897) !"},
        .check =
            [](DownloadFixture& f, GameRecord& game) {
                auto& s = static_cast<DownloadMessages&>(f);
                EXPECT_EQ(game.mGameData, nullptr);
                EXPECT_EQ(game.mPhase, u32(PhaseDetails));
                // The client never asked for this game here; the messages came unrequested, and a
                // refused start does not change that state.
                EXPECT_EQ(game.mSubscription, u32(SubscriptionNone));
                EXPECT_TRUE(s.Acks().empty()) << "data without a store is neither kept nor acknowledged";
                // The details and the refused start.
                EXPECT_EQ(PostedIds(s.games, NOTIFY_GAME_CHANGED), (std::vector<int>{int(kId), int(kId)}));
            },
    },
    {
        .name = "WrongFinalCountKeepsTheStoreOpen",
        .act =
            [](DownloadFixture& f) {
                // The finish announces 3 records where 2 were sent. The client must not treat the
                // game as complete, so the store stays open and no file is written.
                static_cast<DownloadMessages&>(f).Downloaded({40, 50}, 3);
            },
        .logs = {"[svr] 0x00000042: incorrect number of packets on finish: is=2 should:3"},
        .check =
            [](DownloadFixture& f, GameRecord& game) {
                auto& s = static_cast<DownloadMessages&>(f);
                EXPECT_FALSE(game.mGameData->mClosed);
                EXPECT_EQ(game.mPhase, u32(PhaseReceiving));
                EXPECT_EQ(game.mSubscription, u32(SubscriptionStarted));
                EXPECT_EQ(s.SavedFile(game), "");
                EXPECT_EQ(PostedIds(s.games, NOTIFY_GAME_CHANGED).back(), int(kId));
            },
    },
    {
        .name = "FinishWithoutGamesPathWritesNoFile",
        .misc = "GamesPath=\n",
        .act =
            [](DownloadFixture& f) {
                // The finish names the right count, so the game is completed. The empty GamesPath
                // from misc keeps Start from adding its own folder, which leaves nowhere to save
                // to.
                static_cast<DownloadMessages&>(f).Downloaded({40, 50}, 2);
            },
        .logs = {"[svr] [00000042] Download finished."},
        .check =
            [](DownloadFixture& f, GameRecord& game) {
                EXPECT_TRUE(game.mGameData->mClosed);
                EXPECT_EQ(game.mPhase, u32(PhaseFinished));
                EXPECT_EQ(game.mStatus, u32(StatusCompleted));
                EXPECT_EQ(game.mSubscription, u32(SubscriptionFinished));
                // A missing path means that saving is not tried, so there is neither an error in
                // the log nor a file anywhere in the test's folder.
                EXPECT_EQ(f.CountLogs("Could not save"), 0u);
                EXPECT_EQ(f.CountSavedFiles(), 0u);
            },
    },
    {
        .name = "FailedSaveIsLoggedAndChangesNothingElse",
        .misc = "GamesPath=./no/such/folder\n",
        .act =
            [](DownloadFixture& f) {
                // The folder does not exist, so the save fails. The log order shows that the
                // download was finished before, and the state set by then stays.
                static_cast<DownloadMessages&>(f).Downloaded({40, 50}, 2);
            },
        .logs = {"[svr] [00000042] Download finished.",
                 "[svr] [00000042] Could not save the game into './no/such/folder'"},
        .check =
            [](DownloadFixture&, GameRecord& game) {
                EXPECT_EQ(game.mPhase, u32(PhaseFinished));
                EXPECT_EQ(game.mSubscription, u32(SubscriptionFinished));
            },
    },
    {
        .name = "RecordsOfAClosedStoreAreLoggedAsRefused",
        .act =
            [](DownloadFixture& f) {
                auto& s = static_cast<DownloadMessages&>(f);
                s.Downloaded({40}, 1);
                // The finish before it closed the store, so both records are refused, which is the
                // 2 in the log line.
                s.server->SendGameData(kId, Records({50, 60}));
            },
        .logs = {"[svr] [00000042] Download finished.", "[svr] [00000042] The game's data store refused 2 records"},
        .check =
            [](DownloadFixture& f, GameRecord& game) {
                auto& s = static_cast<DownloadMessages&>(f);
                ASSERT_EQ(s.Acks().size(), 2u);
                // The refused block is still acknowledged, with the total as it was after the
                // first record.
                EXPECT_EQ(s.Acks()[1].held, Bytes(Records({40})));
                EXPECT_EQ(game.mGameData->mRecordCount, 1u);
            },
    },
    {
        .name = "SubscribedWhileDataIsRequestedOnlyLogs",
        .act =
            [](DownloadFixture& f) {
                auto& s = static_cast<DownloadMessages&>(f);
                s.Downloaded({40}, std::nullopt);
                // The record has to be in the store before the client subscribes again, as the
                // check is about what the new subscription does to data already held.
                ASSERT_TRUE(s.Fence());
                s.core->SubscribeGame(s.core->FindGame(kId), false);
                s.Send(Fake::Subscribe(kId, 1));
            },
        .logs = {"[svr] [00000042] Subscribing game...", "[svr] [00000042] Subscribed. Awaiting gamedata..."},
        .check =
            [](DownloadFixture&, GameRecord& game) {
                // The server's consent does not move the state on by itself when data was asked
                // for, and the store and the details stay as they were.
                EXPECT_EQ(game.mSubscription, u32(SubscriptionDataRequested));
                ASSERT_NE(game.mGameData, nullptr);
                EXPECT_EQ(game.mGameData->mRecordCount, 1u);
                EXPECT_EQ(game.mGameDetails->mRandomSeed, kSeed);
            },
    },
    {
        .name = "SubscribedToTheDetailsAgainStartsAfresh",
        .act =
            [](DownloadFixture& f) {
                auto& s = static_cast<DownloadMessages&>(f);
                s.Downloaded({40}, std::nullopt);
                ASSERT_TRUE(s.Fence());
                // This time the details are asked for again. When the server agrees, the client
                // drops the store and begins with empty details, unlike with a subscription to the
                // data.
                s.core->SubscribeGame(s.core->FindGame(kId), true);
                s.Send(Fake::Subscribe(kId, 1));
            },
        .logs = {"[svr] [00000042] Subscribing game details...",
                 "[svr] [00000042] Subscribed. Awaiting gamedetails..."},
        .check =
            [](DownloadFixture& f, GameRecord& game) {
                EXPECT_EQ(f.Subscriptions(), (std::vector<std::pair<u32, u32>>{{kId, 1}}));
                EXPECT_EQ(game.mSubscription, u32(SubscriptionDetails));
                EXPECT_EQ(game.mGameData, nullptr);
                ASSERT_NE(game.mGameDetails, nullptr);
                EXPECT_EQ(game.mGameDetails->mRandomSeed, 0u) << "new, empty details";
            },
    },
    {
        .name = "RefusedSubscriptionKeepsTheState",
        .act =
            [](DownloadFixture& f) {
                f.core->SubscribeGame(f.core->FindGame(kId), true);
                // A second number of 0 is the server's refusal. The state set by asking remains
                // and is not taken back.
                static_cast<DownloadMessages&>(f).Send(Fake::Subscribe(kId, 0));
            },
        .logs = {"[svr] Game subscription failed"},
        .check =
            [](DownloadFixture&, GameRecord& game) {
                EXPECT_EQ(game.mSubscription, u32(SubscriptionDetailsRequested));
            },
    },
    {
        .name = "UnsubscribedKeepsWhatWasReceived",
        .act =
            [](DownloadFixture& f) {
                auto& s = static_cast<DownloadMessages&>(f);
                s.Downloaded({40}, std::nullopt);
                s.Send(Fake::Unsubscribe(kId));
            },
        .logs = {"[svr] [00000042] Unsubscribed."},
        .check =
            [](DownloadFixture&, GameRecord& game) {
                // Only the subscription is reset. The phase and the record received stay, so the
                // part already downloaded is not lost.
                EXPECT_EQ(game.mSubscription, u32(SubscriptionNone));
                EXPECT_EQ(game.mPhase, u32(PhaseReceiving));
                EXPECT_EQ(game.mGameData->mRecordCount, 1u);
            },
    },
    {
        .name = "MessagesForAnUnknownGame",
        .act =
            [](DownloadFixture& f) {
                auto& s = static_cast<DownloadMessages&>(f);
                // An id the server never listed. Each of the six kinds of message is sent for it
                // once, and none may create a game.
                const u32 unknown = 0x3E7;
                s.Send(Fake::Subscribe(unknown, 1));
                s.Send(Fake::Unsubscribe(unknown));
                s.Send(Fake::GameDetailsAnswer(unknown, Fake::DefaultDetails(kSeed)));
                s.Send(Fake::GameStart(unknown, kSeed, 0, 1));
                s.server->SendGameData(unknown, Records({40}));
                s.Send(Fake::GameFinished(unknown, 1));
            },
        .logs = {"[svr] Game subscription for unknown game received",
                 "[svr] Game unsubscription for unknown game received", "[svr] [000003E7] Got GameDetails"},
        .check =
            [](DownloadFixture& f, GameRecord&) {
                auto& s = static_cast<DownloadMessages&>(f);
                // With no record of the game there is no store, so the block is not acknowledged.
                // The details are logged as received all the same, as the expected lines show.
                EXPECT_TRUE(s.Acks().empty());
                EXPECT_EQ(s.core->FindGame(0x3E7), nullptr);
                EXPECT_TRUE(PostedIds(s.games, NOTIFY_GAME_CHANGED).empty());
                EXPECT_TRUE(PostedIds(s.games, NOTIFY_GAME_PROGRESS).empty());
            },
    },
};

// The case's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Sequences, DownloadMessages, testing::ValuesIn(kMessageCases),
                         [](const testing::TestParamInfo<MessageCase>& info) { return info.param.name; });
