/*
 * Feeds messages to a LanGameHost through a fake Warcraft session and checks what the host logs,
 * answers and changes in its connection and game record. JoinNew offers a game and joins it,
 * EnterGame takes it from the lobby through the start into play, and Leave ends the visit. The
 * host works from the event loop, so a test has to wait for a visible effect: Deliver sends a
 * marker message after the bytes and waits for its log line, and Replies returns the system lines
 * logged up to then. Core settings and the fake live on from case to case, so the tables set or
 * clear what they rely on.
 */
#include "chat/CommandRegistry.h"
#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/LanGameHost.h"
#include "lanhost/PacketDump.h"
#include "tests/support/Bytes.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LanGames.h"
#include "tests/support/LoopbackConnection.h"
#include "tests/support/SessionFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using Fake = FakeWarcraftSession;

namespace {

using Lines = std::vector<wxString>;

constexpr u32 kGame = 0x00FACADE;
// This is the 34 that Deliver looks for in the log, so number and log text have to change
// together.
constexpr u8 kUnknownType = 0x22;

const wxString kHyphens = "-----------------------------------------------";
const Lines kHelpUsage = {"Usage: /help <command> ", "use /cmdlist for a list of all commands"};
const wxString kStarting = "Starting game as soon as its ready...";
const wxString kNoChat = "No chat interface to talk to";

// Two players, the viewer (observer 2) and one more observer.
GameDetails SmallDetails()
{
    // Tests rely on this cast: four participants to report as loaded, player 2 as the local one,
    // and the names and their order in the player list.
    DetailsBuilder b;
    b.Player(1, "Alpha", 0, 1, 3).Observer(2, "Viewer").Player(3, "Beta", 1, 2, 4).Observer(4, "Delta");
    return b.LocalPid(2).Build();
}

// clChatToHost from the viewer (player 2) to player 1, as Warcraft III sends it.
std::vector<u8> ChatToHost(u8 flag, const std::string& text = {})
{
    return Fake::ChatToHost(flag, text);
}

std::vector<u8> Checksum(u32 value)
{
    std::vector<u8> body = {0};
    PutLe32(body, value);
    return Fake::Message(0x27, body);
}

std::vector<u8> LeaveGame()
{
    std::vector<u8> body;
    PutLe32(body, 1); // reason
    return Fake::Message(Fake::kLeaveGame, body);
}

Lines Plus(const Lines& first, const Lines& second)
{
    Lines all = first;
    all.insert(all.end(), second.begin(), second.end());
    return all;
}

class ClientPackets : public SessionFixture
{
protected:
    std::string ExtraIni() const override
    {
        return "[Misc]\nVerbose=0\nQuickStart=1\n[Chat]\nChangePlayerNames=1\n";
    }
    void SetUp() override
    {
        SessionFixture::SetUp();
        // Chat commands are looked up by name, so they have to be registered before the first
        // message arrives.
        RegisterCommands();
    }

    // Compares only the end of a line, since the ids at its start differ from connection to
    // connection. Logged, in contrast, needs the whole line to match.
    size_t Count(const wxString& tail) const
    {
        const auto& lines = log->lines;
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const LogCapture::Line& l) { return l.text.EndsWith(tail); }));
    }
    bool Logged(const wxString& line) const
    {
        const Lines texts = log->Texts();
        return std::find(texts.begin(), texts.end(), line) != texts.end();
    }

    // Sends the bytes, then a message of an unknown type whose log line shows
    // that the host has read everything before it.
    void Deliver(const std::vector<u8>& bytes, Fake& to)
    {
        // Taken before sending, because markers of earlier deliveries may still be in the log;
        // only one more than these shows that this delivery was read.
        size_t before = Count("] unknown packet: 34");
        ASSERT_TRUE(to.Send(Concat({bytes, Fake::Message(kUnknownType, {})})));
        ASSERT_TRUE(to.WaitUntil([&] { return Count("] unknown packet: 34") > before; }, 2000ms));
    }
    void Deliver(const std::vector<u8>& bytes) { Deliver(bytes, fake); }

    // The system lines the host sent for what it was given.
    Lines Replies(const std::vector<u8>& bytes)
    {
        // Emptied first, so that the result, and any use of Count or Logged after this call,
        // concerns this delivery alone.
        log->lines.clear();
        Deliver(bytes);
        return SystemLines(*log);
    }

    // A fresh server game with data, joined by the fake, its welcome read.
    GameRecord* JoinNew(u32 id, const std::string& name = "Viewer")
    {
        GameRecord* game = Offer(id, "Final", SmallDetails(), true);
        // The first chat line from the host is the welcome; waiting for it keeps it out of the
        // replies read later. Null stands for a failure in any of the steps, so callers check it
        // before going on.
        if (!game || !Join(id, name) || !fake.WaitForMessages(Fake::kChatFromHost, 1, 2000ms))
            return nullptr;
        return game;
    }
    // The start requested by Warcraft III, sent at a tick, and the game loaded.
    void EnterGame(u32 id)
    {
        // The order matters: the request only marks the start as wanted, the tick carries it out,
        // and a loaded message before that leaves mInGame false. A failed ASSERT leaves only this
        // helper; the calling test runs on.
        Deliver(ChatToHost(0x11));
        Tick();
        ASSERT_NE(Connection(id), nullptr);
        ASSERT_TRUE(Connection(id)->mStarted);
        Deliver(Fake::GameLoaded());
        ASSERT_TRUE(Connection(id)->mInGame);
    }
    void Leave(u32 id)
    {
        fake.Close();
        EXPECT_TRUE(RunEventLoopUntil([&] { return Host(id)->GetClientCount() == 0; }, 2000ms));
        // Without this the next JoinNew would take a chat line of the old game for the new
        // welcome.
        fake.Clear();
    }
    wxString Ids(u32 id, const char* format = "[%08X:%08X]") const
    {
        // The socket id comes from the live connection, so this must be called while the viewer is
        // still connected.
        return wxString::Format(format, id, Connection(id)->GetSocketId());
    }
};

} // namespace

// A size of 0, or a message too short to hold one, means a missing map; other sizes mean a found
// one. A found map brings the help and, with QuickStart on, a start request, which subscribes the
// data unless it is already coming. The first welcome line was read at the join, so the expected
// lists begin after it.
TEST_F(ClientPackets, MapSizeAnswers)
{
    struct Case
    {
        const char* name;
        std::vector<u8> answer;
        bool quickStart;
        bool withInfo;
        u32 subscription; // before the answer
        Lines lines;
        const char* logged; // after the ids
        bool validated;
        u32 subscriptionAfter;
        bool subscribes;
    };
    const wxString missing =
        wxString("Could not find map '") + LanGames::kMapPath + "'! Auto map download is not supported.";
    const Lines help = {"Type /help for help, and /start to start the game.",
                        "Use /ircinit to connect to the IRC.", kHyphens};
    std::vector<u8> cut = Fake::MapSize(1234);
    // The frame stays valid: eleven bytes remain, and the length field, whose low byte is at
    // offset 2, says eleven. The host thus gets a whole message that lacks part of its size value.
    cut.resize(11);
    cut[2] = 11;
    // The value 0xFFFFFFFF checks that a size with its top bit set still counts as found and is
    // not taken for a negative number.
    const Case cases[] = {
        {"map missing: no start even with QuickStart",
         Fake::MapSize(0),
         true,
         true,
         SubscriptionDetails,
         {kHyphens, missing},
         " map 'Maps\\(2)EchoIsles.w3x' not found!",
         false,
         SubscriptionDetails,
         false},
        {"map missing in a game without GameInfo",
         Fake::MapSize(0),
         true,
         false,
         SubscriptionDetails,
         {kHyphens, "No GameInfo!"},
         " map '' not found!",
         false,
         SubscriptionDetails,
         false},
        {"an answer too short for its size counts as a missing map",
         cut,
         true,
         true,
         SubscriptionDetails,
         {kHyphens, missing},
         " map 'Maps\\(2)EchoIsles.w3x' not found!",
         false,
         SubscriptionDetails,
         false},
        {"found, QuickStart on, subscribed with details only: the data is subscribed", Fake::MapSize(1234),
         true, true, SubscriptionDetails, Plus(help, {kStarting}), " validated the map with 0x000004D2", true,
         SubscriptionDataRequested, true},
        {"found, QuickStart on, details still requested", Fake::MapSize(1234), true, true,
         SubscriptionDetailsRequested, Plus(help, {kStarting}), " validated the map with 0x000004D2", true,
         SubscriptionDataRequested, true},
        {"found, QuickStart on, data already coming", Fake::MapSize(0xFFFFFFFF), true, true,
         SubscriptionStarted, Plus(help, {kStarting}), " validated the map with 0xFFFFFFFF", true,
         SubscriptionStarted, false},
        {"found, QuickStart off", Fake::MapSize(7), false, true, SubscriptionDetails, help,
         " validated the map with 0x00000007", true, SubscriptionDetails, false},
    };
    u32 id = kGame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new id gives each case its own record and connection, whose second welcome stage has
        // not been shown.
        GameRecord* game = JoinNew(++id);
        ASSERT_NE(game, nullptr);
        core->mQuickStart = c.quickStart;
        // Set after the join, so the answer meets this state whatever offering and joining the
        // game left behind.
        game->mSubscription = c.subscription;
        if (!c.withInfo)
            game->mGameInfo.reset();
        ClientConnection* connection = Connection(id);
        EXPECT_EQ(Replies(c.answer), c.lines);
        EXPECT_TRUE(Logged(Ids(id) + c.logged));
        EXPECT_EQ(connection->mMapValidated, c.validated);
        EXPECT_EQ(connection->mStartRequested, c.quickStart && c.validated);
        EXPECT_EQ(Logged(Ids(id, "[0x%08X:0x%08X]") + " Starting game"), c.quickStart && c.validated);
        EXPECT_EQ(game->mSubscription, c.subscriptionAfter);
        EXPECT_EQ(Logged(wxString::Format("[svr] [%08X] Subscribing game...", id)), c.subscribes);
        // With QuickStart off the second answer requests no start, so an empty list speaks for the
        // welcome alone.
        core->mQuickStart = false;
        EXPECT_EQ(Replies(Fake::MapSize(99)), Lines{}) << "the welcome is shown once";
        Leave(id);
    }
}

// The player name and some chats contain %s%n, which must appear in the log as typed and not be
// used as a format.
TEST_F(ClientPackets, ChatByFlagInTheLobbyAndInTheGame)
{
    struct Step
    {
        const char* name;
        std::vector<u8> message;
        Lines lines;
    };
    GameRecord* game = JoinNew(kGame, "%s%n");
    ASSERT_NE(game, nullptr);
    // With details only, the first start request still has data to subscribe.
    game->mSubscription = SubscriptionDetails;
    const Step lobby[] = {
        {"lobby chat runs a command", ChatToHost(0x10, "/help"), kHelpUsage},
        {"a flag 0x20 chat too", ChatToHost(0x20, "/help h"),
         Plus({"\"h\" is an alias for \"help\""}, kHelpUsage)},
        {"flag 0x13 does nothing", ChatToHost(0x13), {}},
        {"a chat that is no command", ChatToHost(0x10, "gl hf %s%n"), {kNoChat}},
        {"a command name is never a format", ChatToHost(0x10, "/%s%n"), {"\"%s%n\" is not a valid command"}},
        {"flag 0x11 requests the start", ChatToHost(0x11), {kStarting}},
        {"a repeated request repeats it", ChatToHost(0x11), {kStarting}},
    };
    size_t startLines = 0, subscriptions = 0;
    for (const Step& s : lobby) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Replies(s.message), s.lines);
        // Counted inside the loop because Replies empties the log at each step.
        startLines += Count(Ids(kGame, "[0x%08X:0x%08X]") + " Starting game");
        subscriptions += Count(wxString::Format("[svr] [%08X] Subscribing game...", kGame));
    }
    ClientConnection* connection = Connection(kGame);
    EXPECT_TRUE(connection->mStartRequested);
    EXPECT_FALSE(connection->mStarted) << "the start itself comes with the tick";
    EXPECT_EQ(startLines, 2u);
    EXPECT_EQ(subscriptions, 1u) << "the data is subscribed once: the second request finds it requested";
    EXPECT_EQ(game->mSubscription, SubscriptionDataRequested);

    Tick();
    ASSERT_TRUE(connection->mStarted);
    Deliver(Fake::GameLoaded());
    ASSERT_TRUE(connection->mInGame);
    EXPECT_TRUE(Logged(Ids(kGame) + " '%s%n' is ready, game starting"));
    // Command names and their arguments match regardless of case: "/HELP Alias" gives the usage of
    // /alias.
    const Step inGame[] = {
        {"game chat runs a command", ChatToHost(0x20, "/HELP Alias"), {"Usage: /alias", "Lists all aliases"}},
        {"game chat that is no command", ChatToHost(0x20, "wp"), {kNoChat}},
        {"flag 0x11 in the game requests again", ChatToHost(0x11), {kStarting}},
    };
    for (const Step& s : inGame) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Replies(s.message), s.lines);
    }
    const auto chats = fake.Chats();
    ASSERT_FALSE(chats.empty());
    EXPECT_EQ(chats.back().flag, 0x20) << "the replies come in the game's form";
    EXPECT_EQ(chats.back().receivers, std::vector<uint8_t>{0xFF});
    EXPECT_EQ(chats.back().extra, 0u);

    log->lines.clear();
    // Sent without Deliver: the host closes the connection on a leave, so there is no marker to
    // wait for. The client count shows that the message was handled.
    ASSERT_TRUE(fake.Send(LeaveGame()));
    EXPECT_TRUE(RunEventLoopUntil([&] { return Host(kGame)->GetClientCount() == 0; }, 2000ms));
    EXPECT_TRUE(log->Contains("] '%s%n' leaving"));
}

// Chats whose fields run past the message: what cannot be read is 0 or
// empty, and nothing behind the message is taken for its text.
TEST_F(ClientPackets, MalformedChatReadsNothingOutsideTheMessage)
{
    struct Case
    {
        const char* name;
        // Laid out as receiver count, that many receivers, sender, flag, four extra bytes if the
        // flag is 0x20, and the text with its NUL.
        std::vector<u8> body;
        Lines lines;
    };
    // An unreadable flag is 0 and brings no reply, while a chat flag with an unreadable text
    // counts as an empty chat and gets kNoChat. With a receiver count of 200 the seven-byte body
    // ends long before the flag, so the 0x10 in it is not taken for one.
    const Case cases[] = {
        {"a lobby text without its NUL is empty", {1, 1, 2, 0x10, 'A', 'B', 'C'}, {kNoChat}},
        {"a game chat cut inside its extra flags", {1, 1, 2, 0x20, 0, 0}, {kNoChat}},
        {"a game text without its NUL", {1, 1, 2, 0x20, 0, 0, 0, 0, '/', 'h'}, {kNoChat}},
        {"receivers past the end leave no flag", {200, 1, 2, 0x10, '/', 'h', 0}, {}},
        {"no sender or flag", {1, 1}, {}},
        {"no body at all", {}, {}},
        {"a start request needs nothing after its flag", {0, 2, 0x11}, {kStarting}},
    };
    ASSERT_NE(JoinNew(kGame), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The next message follows in the same segment; none of it may be read as the text.
        EXPECT_EQ(Replies(Concat({Fake::Message(Fake::kChatToHost, c.body), ChatToHost(0x10, "/help")})),
                  Plus(c.lines, kHelpUsage));
    }
    // One connection served the whole table: a malformed chat does not cost the viewer its place.
    EXPECT_EQ(Host(kGame)->GetClientCount(), 1u);
}

// Each checksum message raises mAcks, and the 30th sets off the greeting, then the player list,
// and arms the notice. An empty greeting is skipped, and the list depends on ChangePlayerNames.
TEST_F(ClientPackets, ThirtiethAcknowledgementGreetsOnce)
{
    struct Case
    {
        const char* name;
        const char* greeting;
        const char* notice;
        u32 interval; // s
        bool changePlayerNames;
        Lines lines;
        bool noticeArmed;
    };
    const Lines players = {"Players:",   " - Alpha (Host)",      " - Beta",
                           "Observers:", " - Viewer (Streamer)", " - Delta"};
    const Case cases[] = {
        {"greeting, notice every 60 s, players listed", "Hello %s viewers", "Notice %n", 60, true,
         Plus({"Hello %s viewers"}, players), true},
        {"no greeting, notice every 60 s", "", "Notice", 60, true, players, true},
        {"a notice without interval is not armed", "Hi", "Notice", 0, true, Plus({"Hi"}, players), false},
        {"an empty notice is not armed", "Hi", "", 60, true, Plus({"Hi"}, players), false},
        {"players not listed without ChangePlayerNames", "Hi", "Notice", 60, false, {"Hi"}, true},
    };
    u32 id = kGame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->mChangePlayerNames = c.changePlayerNames;
        GameRecord* game = JoinNew(++id);
        ASSERT_NE(game, nullptr);
        game->mGreeting = c.greeting;
        game->mNotice = c.notice;
        game->mNoticeInterval = c.interval;
        EnterGame(id);
        ClientConnection* connection = Connection(id);

        std::vector<u8> acks;
        for (int i = 0; i < 29; ++i)
            acks = Concat({acks, Checksum(u32(i))});
        EXPECT_EQ(Replies(acks), Lines{}) << "29 acknowledgements";
        EXPECT_EQ(connection->mAcks, 29u);
        EXPECT_EQ(connection->mNoticeDue, 0u);

        EXPECT_EQ(Replies(Checksum(30)), c.lines) << "the 30th";
        // The interval is in seconds and the clock in milliseconds, so 60 gives now plus 60000. A
        // value of 0 means that no notice is due.
        EXPECT_EQ(connection->mNoticeDue, c.noticeArmed ? clock->Now() + c.interval * 1000 : 0u);

        // Put back to 0 so that arming it again at the 31st would be seen.
        connection->mNoticeDue = 0;
        EXPECT_EQ(Replies(Checksum(31)), Lines{}) << "the 31st";
        EXPECT_EQ(connection->mNoticeDue, 0u);
        EXPECT_EQ(connection->mAcks, 31u);
        Leave(id);
    }
}

TEST_F(ClientPackets, VerboseDumpsOfWhatArrives)
{
    ASSERT_NE(JoinNew(kGame), nullptr);
    const std::vector<u8> data = Fake::Message(0x26, {1, 2, 3, 4, 'a', 'b'});
    const std::vector<u8> ack = Checksum(0x01020304);
    auto dump = [](const std::vector<u8>& bytes) {
        warPacket packet;
        packet.Write(bytes.data(), u32(bytes.size()));
        return FormatPacketDump(packet, kPacketDumpLimit);
    };
    struct Case
    {
        // A bit mask: 0x2 dumps in-game messages by name, with the send and receive counts for a
        // checksum, and 0x200 dumps arriving messages under a plain "Recv".
        i32 verbose;
        Lines lines;
    };
    const wxString ids = Ids(kGame);
    const Case cases[] = {
        {0, {}},
        {0x2,
         {ids + " Recv clInGameData: " + dump(data),
          ids + " Recv clInGameChecksum: send: 0  recv: 1  " + dump(ack)}},
        {0x200, {ids + " Recv: " + dump(data), ids + " Recv: " + dump(ack)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verbose);
        core->mVerbose = c.verbose;
        // The expected dump says "recv: 1", which holds in each case only if counting starts anew.
        Connection(kGame)->mAcks = 0;
        log->lines.clear();
        Deliver(Concat({data, ack, Fake::Pong(5)}));
        Lines got;
        // Under 0x200 the marker, type 34, and the pong, type 70, are dumped too; without them the
        // two messages under test remain.
        for (const wxString& line : log->Texts())
            if (line.StartsWith(ids + " Recv") && !line.Contains("Type: 34(") && !line.Contains("Type: 70("))
                got.push_back(line);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(Connection(kGame)->mAcks, 1u);
    }
    core->mVerbose = 0;
    log->lines.clear();
    Deliver(Fake::Pong(5));
    EXPECT_EQ(Count("] unknown packet: 70"), 0u) << "a pong is accepted";
    // The marker's own line shows that unknown types were being logged, so the silence about type
    // 70 means something.
    EXPECT_TRUE(Logged(ids + " unknown packet: 34"));
}

// The ready line is logged even before the start, but mInGame and the player-loaded messages need
// mStarted first.
TEST_F(ClientPackets, GameLoadedBeforeAndAfterTheStart)
{
    ASSERT_NE(JoinNew(kGame), nullptr);
    ClientConnection* connection = Connection(kGame);
    fake.Clear();
    log->lines.clear();
    Deliver(Fake::GameLoaded());
    EXPECT_TRUE(Logged(Ids(kGame) + " 'Viewer' is ready, game starting"));
    EXPECT_FALSE(connection->mInGame) << "nothing to load before the start";
    EXPECT_EQ(fake.CountMessages(Fake::kPlayerLoaded), 0u);

    Deliver(ChatToHost(0x11));
    Tick();
    ASSERT_TRUE(connection->mStarted);
    Deliver(Fake::GameLoaded());
    EXPECT_TRUE(connection->mInGame);
    // One message for each of the four participants in SmallDetails, observers included.
    EXPECT_TRUE(fake.WaitForMessages(Fake::kPlayerLoaded, 4, 2000ms));
    EXPECT_EQ(connection->mNextSend, clock->Now() + LanGameHost::kFirstSendDelay);
}

// Each viewer that leaves by message goes at once; the game is unsubscribed
// when the last one goes, unless the server never sent or has sent it all.
// Nothing is posted on this way out.
TEST_F(ClientPackets, LeavingViewersUnsubscribeAfterTheLast)
{
    struct Case
    {
        const char* name;
        u32 subscription;
        bool unsubscribes;
    };
    const Case cases[] = {
        {"a game being downloaded", SubscriptionStarted, true},
        {"a game subscribed with details", SubscriptionDetails, true},
        {"a game received whole", SubscriptionFinished, false},
        {"a game never subscribed", SubscriptionNone, false},
    };
    u32 id = kGame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRecord* game = JoinNew(++id, "First");
        ASSERT_NE(game, nullptr);
        Fake second;
        // The host needs a running event loop to answer, so the second client's waits have to keep
        // it turning as well.
        second.SetPump(Pump, 5ms);
        ASSERT_TRUE(second.Connect(sessionPort));
        ASSERT_TRUE(second.Join(id, "Second"));
        ASSERT_TRUE(RunEventLoopUntil([&] { return Host(id)->GetClientCount() == 2; }, 2000ms));
        // Set once both viewers are in, so the joins cannot alter the state that the leaving
        // viewers meet.
        game->mSubscription = c.subscription;
        const wxString unsubscribing = wxString::Format("[svr] [%08X] Unsubscribing game...", id);
        DeliverPendingEvents();
        // Events already queued are delivered before this count, so whatever lies beyond it was
        // posted while the viewers left.
        const size_t postedBefore = PostedToCore().size();
        log->lines.clear();

        ASSERT_TRUE(fake.Send(LeaveGame()));
        EXPECT_TRUE(fake.WaitForClose(2000ms)) << "the host closes the connection";
        EXPECT_EQ(Host(id)->GetClientCount(), 1u);
        EXPECT_TRUE(log->Contains("] 'First' leaving"));
        EXPECT_FALSE(Logged(unsubscribing)) << "one viewer is left";

        ASSERT_TRUE(second.Send(LeaveGame()));
        EXPECT_TRUE(second.WaitForClose(2000ms));
        EXPECT_EQ(Host(id)->GetClientCount(), 0u);
        EXPECT_TRUE(log->Contains("] 'Second' leaving"));
        EXPECT_EQ(Logged(unsubscribing), c.unsubscribes);
        // A tick and another delivery give a late notification the chance to show up before the
        // count of 0 is taken.
        Tick();
        DeliverPendingEvents();
        std::vector<int> posted = PostedToCore();
        EXPECT_EQ(std::count(posted.begin() + std::ptrdiff_t(postedBefore), posted.end(),
                             int(NOTIFY_SESSIONS_CHANGED)),
                  0);
        fake.Clear();
    }
}
