/*
 * Plays scripted sessions between the client core and a fake broadcast server on the loopback
 * interface, and compares what comes out: status notifications, sent message types, log lines,
 * message boxes and a waiting retry. The bulk of the sessions are rows of kSessions, which
 * SessionFixture::Run takes through the same steps: set up server, ini and core, connect, act,
 * wait for the expected amounts, compare, check. The tests at the start and end drive the fixture
 * by hand where a row does not fit. Core, windows and box recorder share the fixture's members,
 * and progress depends on the event loop being run, so tests wait on conditions after each step.
 */
#include "core/ClientCore.h"
#include "core/MessageNotifier.h"
#include "core/ServerLinkSocket.h"
#include "records/GameRecord.h"
#include "tests/peers/FakeBroadcastServer.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LanGames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NotifyReceiver.h"

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using Fake = FakeBroadcastServer;
using Bytes = Fake::Bytes;
using Status = std::pair<int, std::string>;

namespace {

// Limit for a single Wait, not for a whole session: a case with three waits that time out takes
// three times as long.
constexpr auto kWait = 5s;

wxIPV4address Loopback(uint16_t port)
{
    wxIPV4address address;
    address.Hostname("127.0.0.1");
    address.Service(port);
    return address;
}

// The message boxes: what was shown, and what happens while one is open
// (a real box runs a nested event loop there).
struct Boxes
{
    std::vector<std::string> shown;
    // Runs inside ShowMessage, so the core code that opened the box is still on the call stack.
    // Left empty, the box closes at once.
    std::function<void(const std::string&)> whileOpen;
};

// The core takes ownership of the recorder, while the Boxes it writes to belongs to the fixture.
// That way the test can read the texts through its own member, and the referenced Boxes has to
// outlive the recorder.
class RecorderBox : public MessageNotifier
{
public:
    explicit RecorderBox(Boxes& boxes) : mBoxes(boxes) {}
    void ShowMessage(const wxString& text) override
    {
        // Noted before the callback, so the text already counts as shown while the nested loop
        // runs.
        mBoxes.shown.push_back(text.utf8_string());
        if (mBoxes.whileOpen)
            mBoxes.whileOpen(text.utf8_string());
    }

private:
    Boxes& mBoxes;
};

// Value 3 appears twice and differs just in its text, which is why statuses are compared as pairs
// of value and text. Value 5 is the state that WaitLoggedIn looks for.
const std::vector<Status> kLoggedIn = {
    {1, "Connecting..."},  {2, "Handshaking..."}, {3, "Negotiating..."},
    {3, "Authorizing..."}, {5, "Logged in"},
};
// What one connection sends up to the game list request. A session that logs in twice expects this
// sequence twice.
const std::vector<uint8_t> kLoginSent = {Fake::clRelayVersion, Fake::clLogin, Fake::clGameListRequest};

// Appends the parts in the order given, so an expected sequence can be built from shared pieces:
// kLoginSent joined with one clGameInfoRequest gives four types.
template <typename T> std::vector<T> Join(std::initializer_list<std::vector<T>> parts)
{
    std::vector<T> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Puts several frames into one Send. Cases end such a run with an echo request: once its reply is
// among the sent messages, the client has worked through the frames in front of it, which also
// shows that those frames caused no further message.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    return Join<uint8_t>(parts);
}

} // namespace

// SessionCase comes first and its callbacks take the fixture by reference, so a declaration is
// enough here. The lambdas in kSessions need the full class and therefore stand below it.
class SessionFixture;
using ServerSession = SessionFixture;

// One scripted session: how the ini, the store and the fake server are set up,
// what the test does once the client connects, and what must come of it.
struct SessionCase
{
    // Becomes the last part of the test's name, so it has to be unique among the rows and may hold
    // nothing but letters, digits and underscores.
    const char* name = "";
    std::string net{};    // lines of /Net besides the server entry and AutoReconnect=2
    std::string groups{}; // further groups of the ini file
    std::string user = "tester";
    std::string password{};
    // Cases that wait for the retry to happen set 20. The log line still says "30 sec" in those
    // cases, so their expected logs do not change with this value.
    int reconnectDelay = ClientCore::kReconnectDelay;
    // Changes a default Script in place, so a case names just the settings in which its server
    // differs.
    std::function<void(Fake::Script&)> script{};
    // The games the fake server lists. They are handed over before the connection, so the first
    // list request can already be answered with them.
    std::vector<Fake::Game> games{};
    // Before the connection, after the core is built.
    std::function<void(ServerSession&)> before{};
    // Once the connection has been started.
    std::function<void(ServerSession&)> act{};

    // Compared as a whole, so a surplus, missing or reordered status fails the case. The same
    // holds for sent and boxes, whereas logs allows other lines in between.
    std::vector<Status> statuses{};  // NOTIFY_STATUS to the main window, in order
    std::vector<uint8_t> sent{};     // the client's messages over all connections, in order
    std::vector<std::string> logs{}; // lines logged in this order, others between them
    // Compared in both directions: a case that leaves this false also asserts that no reconnection
    // is pending at its end.
    bool retry = false;              // a reconnection is waiting at the end
    std::vector<std::string> boxes{};
    // Runs after the comparisons, so it may carry the session on, for instance by connecting
    // again, without upsetting the expected lists.
    std::function<void(ServerSession&)> check{};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SessionCase. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const SessionCase& c, std::ostream* os)
{
    *os << c.name;
}

// A core with a fake server, the two windows' notification targets and a
// recorder box.
class SessionFixture : public CoreFixture
{
public:
    // Reads the main window's receiver alone; the Games page gets the same statuses, and counting
    // both would double them. A status that was posted but not yet delivered is not in here, so
    // run the event loop first.
    std::vector<Status> Statuses() const
    {
        std::vector<Status> out;
        for (const auto& [id, value, text] : frame.got)
            if (id == NOTIFY_STATUS)
                out.emplace_back(value, text.utf8_string());
        return out;
    }
    // Counts over the whole session and does not drop when the link is lost, so the second login
    // of a test is reached at 2.
    int LoginCount() const
    {
        int count = 0;
        for (const Status& status : Statuses())
            count += status == Status{5, "Logged in"};
        return count;
    }
    std::vector<uint8_t> SentTypes() const
    {
        std::vector<uint8_t> types;
        for (const Fake::Received& message : server->Messages())
            types.push_back(message.type);
        return types;
    }
    bool Wait(const std::function<bool()>& done) { return RunEventLoopUntil(done, kWait); }
    // Logged in for the count-th time, and the server has the game list
    // request that follows each login.
    bool WaitLoggedIn(int count = 1)
    {
        // The three conditions cover each other. The count of notifications still holds after the
        // link is lost again, state 5 does not tell the first login from the second, and neither
        // says that the request has reached the server. For count 2 this needs two "Logged in"
        // statuses, a link that is up now and two list requests.
        return Wait([&] {
            return LoginCount() >= count && core->mConnectionState == 5 &&
                   server->Count(Fake::clGameListRequest) >= size_t(count);
        });
    }
    // Looked up on each call because a disconnect replaces the socket. Do not hold the reference
    // across a reconnection.
    ServerLinkSocket& Socket() const { return *ClientCoreTestAccess::ServerSocket(*core); }
    // Starts the connection as the user would; passing false instead marks a retry, which is
    // logged as "Reconnecting". The handshake goes on in the event loop, after this has returned.
    void Connect() { core->ConnectServer(Loopback(server->Port()), true); }
    // The log lines whose text holds part.
    size_t CountLogs(const std::string& part) const
    {
        // Counts lines, not occurrences: a line that holds the part twice adds one.
        size_t count = 0;
        for (const wxString& text : log.Texts())
            count += text.utf8_string().find(part) != std::string::npos;
        return count;
    }

    // A fake server with the script, and a core whose entry 0 names it.
    void Start(const Fake::Script& script, const std::string& ini = std::string(),
               const std::string& user = "tester", const std::string& password = std::string())
    {
        // The server comes first because its entry is written into the ini, and the ini has to be
        // there before the core starts. A failed ASSERT leaves just this function, so callers must
        // test HasFatalFailure before they use server or core.
        server = std::make_unique<Fake>(script);
        ASSERT_TRUE(server->IsListening()) << server->Error();
        // The given text follows directly on the lines of the Net group. Plain key lines therefore
        // still belong to that group, and further groups have to bring their own header.
        WriteIni("[Net]\nAutoReconnect=2\nfile1=" + server->Entry(user, password) + "\n" + ini);
        core = StartCore();
        ASSERT_NE(core, nullptr);
        core->SetMainFrame(&frame);
        core->SetGamesPanel(&games);
        core->SetMessageNotifier(std::make_unique<RecorderBox>(boxes));
    }

    // Plays one row from setup to the last check. The order is part of the contract with the rows:
    // before sees a core without a connection, act sees one that has been started, and check sees
    // a session whose lists were already compared.
    void Run(const SessionCase& c)
    {
        Fake::Script script;
        if (c.script)
            c.script(script);
        Start(script, c.net + "\n" + c.groups, c.user, c.password);
        // Start may have stopped half way, with core still null, so nothing below may run then.
        if (HasFatalFailure())
            return;
        server->SetGames(c.games);
        ClientCoreTestAccess::SetReconnectDelay(*core, c.reconnectDelay);
        if (c.before)
            c.before(*this);
        // An ASSERT that fails inside a case's lambda returns from that lambda alone. The waiting
        // and comparing below still happen and show how far the session got.
        Connect();
        if (c.act)
            c.act(*this);

        // Waits for at least the expected amounts, since more may arrive between two looks at the
        // condition and an exact test could then miss its moment. Whether the lists are equal is
        // decided below. A case that expects no messages is held here by its statuses.
        bool done = Wait([&] {
            return Statuses().size() >= c.statuses.size() && server->Messages().size() >= c.sent.size() &&
                   boxes.shown.size() >= c.boxes.size();
        });
        // Brings in notifications that are still queued, so that a surplus status shows up in the
        // comparison and does not slip past it.
        DeliverPendingEvents();
        EXPECT_TRUE(done) << "the session did not get as far as expected";
        EXPECT_EQ(Statuses(), c.statuses);
        EXPECT_EQ(SentTypes(), c.sent);
        // The result is the first expected line that could not be found after its predecessors, so
        // an empty string means success and a failure names the missing line.
        EXPECT_EQ(log.FirstMissingInOrder(c.logs), "") << "not logged (in this order)";
        EXPECT_EQ(ClientCoreTestAccess::IsReconnectTimerRunning(*core), c.retry);
        EXPECT_EQ(boxes.shown, c.boxes);
        EXPECT_EQ(server->Violations(), std::vector<std::string>());
        if (c.check)
            c.check(*this);
        // Comes last so that failures from check also print the log.
        if (HasFailure())
            for (const wxString& line : log.Texts())
                std::printf("log: %s\n", line.utf8_str().data());
    }

    LogCapture log;
    // Stands in for the main window, and games below for the Games page. The page receiver is not
    // to be confused with SessionCase::games, the list the server offers.
    NotifyReceiver frame;
    NotifyReceiver games;
    Boxes boxes;
    // Null until Start has run, like core.
    std::unique_ptr<Fake> server;
    ClientCore* core = nullptr;
};

// Adds the parameter to the fixture. The tests that use no row keep the plain SessionFixture,
// because TEST_F and TEST_P may not share one suite.
class ScriptedSession : public SessionFixture, public testing::WithParamInterface<SessionCase>
{};

TEST_P(ScriptedSession, Runs)
{
    // One test per row of kSessions, each with its own fixture and so its own server and core.
    Run(GetParam());
}

using ServerLinkEvents = SessionFixture;

// Events still queued for a socket that a disconnect replaced reach the core
// after the new link is up; they must not touch it.
TEST_F(ServerLinkEvents, EventsOfAReplacedSocketAreIgnored)
{
    Start(Fake::Script());
    ASSERT_FALSE(HasFatalFailure());
    Connect();
    ASSERT_TRUE(WaitLoggedIn());
    // The token that ties an event to its socket. It has to be read before the disconnect, since
    // Socket() returns the replacement afterwards.
    void* replaced = Socket().GetClientData();
    core->DisconnectServer(true, "Disconnected");
    Connect();
    ASSERT_TRUE(WaitLoggedIn(2));

    // The events are made by hand with the old token, so the test does not depend on a real late
    // event turning up in time. Loss, input and connection are tried in turn because each would
    // move the link's state in its own way.
    for (wxSocketNotify kind : {wxSOCKET_LOST, wxSOCKET_INPUT, wxSOCKET_CONNECTION}) {
        wxSocketEvent event(ClientCore::ID_SERVER_SOCKET);
        event.m_event = kind;
        event.m_clientData = replaced;
        core->AddPendingEvent(event);
    }
    // Taken while the three events are still queued, so whatever they cause comes on top of this
    // number.
    size_t statuses = Statuses().size();
    DeliverPendingEvents();
    EXPECT_EQ(core->mConnectionState, 5);
    EXPECT_EQ(Statuses().size(), statuses);

    // The same event of the current socket is taken.
    wxSocketEvent current(ClientCore::ID_SERVER_SOCKET);
    // The counterpart to the loop above: with the current token the same kind of event ends the
    // link. This shows that the token made the difference and not the fact that the events were
    // posted by hand.
    current.m_event = wxSOCKET_LOST;
    current.m_clientData = Socket().GetClientData();
    core->AddPendingEvent(current);
    DeliverPendingEvents();
    EXPECT_EQ(core->mConnectionState, 0);
    EXPECT_EQ(Statuses().back(), Status(0, "Connection lost"));
}

namespace {

// Name and start time follow the pattern of the records that some cases put into the core
// beforehand, such as "Game 2" with 1000. A listed game then matches its record and differs at
// most in status.
Fake::Game Listed(uint32_t id, uint8_t status, uint32_t startTime = 1000)
{
    return Fake::MakeGame(id, "Game " + std::to_string(id), status, startTime);
}

// A game list whose last entry ends early by cut bytes.
Bytes CutList(const std::vector<Fake::Game>& games, size_t cut)
{
    Bytes frame = Fake::GameList(games);
    frame.resize(frame.size() - cut);
    // Bytes 3 and 4 hold the length of the whole frame, low byte first: 300 bytes give 0x2C and
    // 0x01. The length is rewritten so that the frame itself is complete and just the list inside
    // it ends early; otherwise the client would wait for the cut bytes. The number of games in the
    // list stays as it was.
    frame[3] = uint8_t(frame.size());
    frame[4] = uint8_t(frame.size() >> 8);
    return frame;
}

// The rows are built during static initialisation from kLoggedIn and kLoginSent, so those two have
// to stay defined above this table in the same file.
const SessionCase kSessions[] = {
    {
        .name = "HelloAccepted",
        .games = {Listed(1, 3)},
        .act =
            [](ServerSession& s) {
                // A second connect while one is under way does nothing.
                s.Connect();
            },
        .statuses = kLoggedIn,
        .sent = Join<uint8_t>({kLoginSent, {Fake::clGameInfoRequest}}),
        .logs = {"[svr] Connecting to 127.0.0.1", "[svr] Handshaking...", "[svr] Negotiating...",
                 "[svr] Authorizing...", "[svr] Logged in.", "[svr] Refreshing GameList...",
                 "[svr] Got GameList with 1 games"},
        .check =
            [](ServerSession& s) {
                EXPECT_EQ(s.server->Hellos(), std::vector<Bytes>{Fake::kHelloAccepted});
                // One connection although act called Connect a second time.
                EXPECT_EQ(s.server->Connections(), 1);
                Fake::Received login = s.server->Messages(Fake::clLogin).at(0);
                EXPECT_EQ(login.title, "Zarvokast - Client");
                EXPECT_EQ(login.clientVersion, 0x00006101u);
                EXPECT_EQ(login.one, 1);
                // The relay version the server announced, sent back in the login.
                EXPECT_EQ(login.version, 0x01000500u);
                EXPECT_EQ(login.user, "tester");
                EXPECT_EQ(login.password, "");
                EXPECT_EQ(s.core->mProtocol, 1);
                EXPECT_EQ(s.core->mRelayVersion, 0x01000500u);
                EXPECT_EQ(s.core->mIrcServer.mHost, "irc.example.org");
                EXPECT_EQ(s.core->mIrcServer.mPort, 6668);
                EXPECT_EQ(s.core->mIrcServer.mChannel, "#fake");
                // Without the pages tail nothing about pages is posted.
                for (const auto& [id, value, text] : s.frame.got)
                    EXPECT_NE(id, NOTIFY_SERVER_PAGES);
                EXPECT_EQ(s.core->mNewsUrl, "");
                // Run stops waiting once the information request has been sent. The answer is
                // still on its way at that point, so the record has to be waited for here.
                ASSERT_TRUE(s.Wait([&] {
                    GameRecord* game = s.core->FindGame(1);
                    return game && game->mGameInfo;
                }));
                GameRecord* game = s.core->FindGame(1);
                EXPECT_EQ(game->mName, "Game 1");
                EXPECT_EQ(game->mSource, u32(SourceServer));
                EXPECT_EQ(game->mComment, "P1 vs P2");
                EXPECT_EQ(game->mStreamer, "streamer");
                EXPECT_EQ(game->mGameInfo->mMapPath, LanGames::kMapPath);
                EXPECT_NE(s.core->FindSession(1), nullptr) << "a live game with information is offered";
                EXPECT_EQ(ClientCoreTestAccess::PendingInfoRequests(*s.core), 0u);
                // Every status reaches the Games page too.
                std::vector<Status> page;
                for (const auto& [id, value, text] : s.games.got)
                    if (id == NOTIFY_STATUS)
                        page.emplace_back(value, text.utf8_string());
                EXPECT_EQ(page, s.Statuses());
            },
    },
    {
        .name = "HelloWithPatch7",
        .script =
            [](Fake::Script& f) {
                // The bytes are read from the last to the first: 01 00 03 07 is version 1.03.07.
                // The first byte is the patch number, and a server with another patch of 1.03 is
                // accepted.
                f.helloReply = Bytes{0x07, 0x03, 0x00, 0x01};
            },
        .statuses = kLoggedIn,
        .sent = kLoginSent,
    },
    {
        .name = "HelloServerFull",
        .script =
            [](Fake::Script& f) {
                // A reply of four zero bytes is the server's way to say that it is full, and is
                // reported as such and not as version 0. No retry is left waiting.
                f.helloReply = Bytes{0, 0, 0, 0};
            },
        .statuses = {{1, "Connecting..."}, {2, "Handshaking..."}, {0, "Disconnected: Userlimit reached"}},
        .logs = {"[svr] Userlimit reached, server is full", "[svr] Disconnecting..."},
    },
    {
        .name = "HelloVersion1_02_00",
        .script =
            [](Fake::Script& f) {
                // Read from the last byte, this is 1.02.00. It falls short in the second number,
                // unlike the patch case above, and ends the connection before a message is sent.
                f.helloReply = Bytes{0x00, 0x02, 0x00, 0x01};
            },
        .statuses = {{1, "Connecting..."}, {2, "Handshaking..."}, {0, "Disconnected: Version mismatch"}},
        .logs = {"[svr] Version mismatch: LogonProt 1.02.00, 1.03.00 needed"},
    },
    {
        .name = "HelloClosedUnanswered",
        .script = [](Fake::Script& f) { f.helloReply.reset(); },
        .statuses = {{1, "Connecting..."}, {2, "Handshaking..."}, {0, "Disconnected: Invalid server"}},
        .logs = {"[svr] Invalid logon protocol"},
    },
    {
        .name = "HelloSplitAcrossEvents",
        .script = [](Fake::Script& f) { f.answerHello = false; },
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.Wait([&] { return s.server->Hellos().size() == 1; }));
                s.server->Send({0x00, 0x03});
                // The second half may go out just after the client has read the first. Without
                // this wait both could arrive together and the split would not be tested.
                ASSERT_TRUE(s.Wait([&] { return s.Socket().mBytesRead == 2; }));
                EXPECT_EQ(s.core->mConnectionState, 2) << "half a reply decides nothing";
                s.server->Send({0x00, 0x01});
            },
        .statuses = kLoggedIn,
        .sent = kLoginSent,
    },
    {
        .name = "NothingListens",
        .before = [](ServerSession& s) { s.server->StopListening(); },
        .statuses = {{1, "Connecting..."}, {0, "No server found"}},
        .logs = {"[svr] Connecting to 127.0.0.1", "[svr] No server found", "[svr] Disconnecting..."},
        .check = [](ServerSession& s) { EXPECT_EQ(s.CountLogs("Trying to reconnect"), 0u); },
    },
    {
        .name = "RelayVersion1_05_07Echoed",
        .script = [](Fake::Script& f) { f.relayVersion = 0x01000507; },
        .statuses = kLoggedIn,
        .sent = kLoginSent,
        .check =
            [](ServerSession& s) {
                // The login carries the server's 1.05.07, while the client's own version message,
                // sent before, states 1.05.00.
                EXPECT_EQ(s.server->Messages(Fake::clLogin).at(0).version, 0x01000507u);
                EXPECT_EQ(s.server->Messages(Fake::clRelayVersion).at(0).version, 0x01000500u);
            },
    },
    {
        .name = "RelayVersion1_04_00Refused",
        .script = [](Fake::Script& f) { f.relayVersion = 0x01000400; },
        .statuses = {{1, "Connecting..."},
                     {2, "Handshaking..."},
                     {3, "Negotiating..."},
                     {0, "Disconnected: Version mismatch"}},
        .sent = {Fake::clRelayVersion},
        .logs = {"[svr] Relayversion 1.05.00 not supported by server"},
    },
    {
        .name = "LoginWithPages",
        .script =
            [](Fake::Script& f) {
                // Turns on the optional end of the login answer that carries the page addresses.
                // Without it no page notification is posted, as the first case checks.
                f.login->tail = true;
                f.login->tailWord = 9;
                f.login->newsUrl = "http://example.org/news";
                f.login->bannerUrl = "http://example.org/banner";
                f.login->pageFlags = 0x03;
                f.login->popupWidth = 640;
                f.login->popupHeight = 480;
                f.login->popupUrl = "http://example.org/popup";
            },
        .statuses = kLoggedIn,
        .sent = kLoginSent,
        .check =
            [](ServerSession& s) {
                std::vector<int> ids;
                // Collects the ids unfiltered, so a notification of another kind to the main
                // window fails the case too.
                for (const auto& [id, value, text] : s.frame.got)
                    ids.push_back(id);
                // kLoggedIn has five statuses. Four come before the pages and the last one,
                // "Logged in", after them, which makes six notifications. A window that reacts to
                // "Logged in" can therefore rely on the pages being set.
                std::vector<int> expected(4, NOTIFY_STATUS);
                expected.push_back(NOTIFY_SERVER_PAGES);
                expected.push_back(NOTIFY_STATUS);
                EXPECT_EQ(ids, expected) << "the pages once, just before \"Logged in\"";
                EXPECT_EQ(s.core->mNewsUrl, "http://example.org/news");
                EXPECT_EQ(s.core->mPopupUrl, "http://example.org/popup");
                EXPECT_EQ(s.core->mPageFlags, 0x03);
                EXPECT_EQ(s.core->mPopupWidth, 640);
                EXPECT_EQ(s.core->mPopupHeight, 480);
            },
    },
    {
        .name = "LoginRefused",
        .script =
            [](Fake::Script& f) {
                // The server's reason ends up in both the status text and the log. No retry
                // follows a refusal.
                f.login->accepted = false;
                f.login->reason = "You are banned";
            },
        .statuses = {{1, "Connecting..."},
                     {2, "Handshaking..."},
                     {3, "Negotiating..."},
                     {3, "Authorizing..."},
                     {0, "Disconnected: You are banned"}},
        .sent = {Fake::clRelayVersion, Fake::clLogin},
        .logs = {"[svr] Authorizing...", "[svr] You are banned", "[svr] Disconnecting..."},
        .check =
            [](ServerSession& s) {
                // The next connect starts over with the hello.
                s.Connect();
                // A second hello shows that nothing of the refused session is reused. This
                // connection starts after the lists were compared, so it does not count there.
                ASSERT_TRUE(s.Wait([&] { return s.server->Hellos().size() == 2; }));
            },
    },
    {
        .name = "AutomaticIrcServerOff",
        .groups = "[Irc]\nUseAutomaticServer=0\nIRCServerName=irc.mine.net\nIRCServerPort=7000\n"
                  "IRCAutoChannel=#mine\n",
        .statuses = kLoggedIn,
        .sent = kLoginSent,
        .check =
            [](ServerSession& s) {
                // The server still sends its own IRC settings at login; with UseAutomaticServer=0
                // they must not replace those of the ini.
                EXPECT_EQ(s.core->mIrcServer.mHost, "irc.mine.net");
                EXPECT_EQ(s.core->mIrcServer.mPort, 7000);
                EXPECT_EQ(s.core->mIrcServer.mChannel, "#mine");
            },
    },
    {
        .name = "LoginAsTyped",
        .user = "J\xC3\xB6rg",
        .password = "p%41ss@/x",
        .statuses = kLoggedIn,
        .sent = kLoginSent,
        .logs = {"[svr] Connecting to 127.0.0.1"},
        .check =
            [](ServerSession& s) {
                Fake::Received login = s.server->Messages(Fake::clLogin).at(0);
                EXPECT_EQ(login.user, "J\xC3\xB6rg");
                // The password passes through the server entry in the ini, where %, @ and / could
                // be taken for syntax. It has to arrive letter by letter: %41 must not turn into
                // "A", and the @ must not end the password early.
                EXPECT_EQ(login.password, "p%41ss@/x");
                EXPECT_EQ(s.CountLogs("p%41ss"), 0u) << "the password is never logged";
            },
    },
    {
        .name = "ListOfNewChangedUnchangedAndBrokenGames",
        .script = [](Fake::Script& f) { f.answerInfoRequests = false; },
        .games = {Listed(1, 3), Listed(2, 3), Listed(3, 4), Listed(4, 3)},
        .before =
            [](ServerSession& s) {
                // Sets up the four kinds against the list that will come: 1 has no record and is
                // new, 2 changes from status 1 to 3, 3 has status 4 on both sides, and 4 has the
                // listed status but is broken. Requests are due for 1, 2 and 4.
                LanGames::Add(*s.core, 2, "Game 2", 1, 1000);
                LanGames::Add(*s.core, 3, "Game 3", 4, 1000);
                LanGames::Add(*s.core, 4, "Game 4", 3, 1000)->mPhase = PhaseBroken;
            },
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.Wait([&] { return s.server->Count(Fake::clGameInfoRequest) == 3; }));
                EXPECT_EQ(ClientCoreTestAccess::PendingInfoRequests(*s.core), 3u);
                // The same list again: only the broken game is asked for again.
                s.server->Send(Cat({Fake::GameList({Listed(1, 3), Listed(2, 3), Listed(3, 4), Listed(4, 3)}),
                                    Fake::EchoRequest(5)}));
            },
        .statuses = kLoggedIn,
        .sent = Join<uint8_t>({kLoginSent,
                               {Fake::clGameInfoRequest, Fake::clGameInfoRequest, Fake::clGameInfoRequest,
                                Fake::clGameInfoRequest, Fake::clEchoReply}}),
        .check =
            [](ServerSession& s) {
                std::vector<Fake::Received> asked = s.server->Messages(Fake::clGameInfoRequest);
                std::vector<uint32_t> ids;
                for (const Fake::Received& r : asked)
                    ids.push_back(r.id);
                // The first list gives 1, 2 and 4. By the second one game 2 has its new status and
                // 1 is known, so 4 alone is asked for again.
                EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 4, 4}));
                // The messages carry the number of the segment they arrived in, so equal numbers
                // mean that the client did not write request by request.
                EXPECT_EQ(asked[0].segment, asked[1].segment) << "the requests of one list go in one write";
                EXPECT_EQ(asked[1].segment, asked[2].segment);
                EXPECT_EQ(s.core->FindGame(2)->mStatus, 3u);
                // Three requests from the first list and one from the second. None was answered,
                // and the repeated request for game 4 counts again.
                EXPECT_EQ(ClientCoreTestAccess::PendingInfoRequests(*s.core), 4u);
            },
    },
    {
        .name = "UnchangedListSendsNothing",
        .games = {Listed(1, 3)},
        .act =
            [](ServerSession& s) {
                // The list is repeated once the game is complete, so that the case covers a
                // finished record and not one still waiting for its answer.
                ASSERT_TRUE(s.Wait([&] {
                    GameRecord* game = s.core->FindGame(1);
                    return game && game->mGameInfo;
                }));
                // The echo reply follows directly on the first information request in the expected
                // messages, so the repeated list led to no second one.
                s.server->Send(Cat({Fake::GameList({Listed(1, 3)}), Fake::EchoRequest(6)}));
            },
        .statuses = kLoggedIn,
        .sent = Join<uint8_t>({kLoginSent, {Fake::clGameInfoRequest, Fake::clEchoReply}}),
    },
    {
        .name = "ShortListStopsAtTheEntryThatDoesNotFit",
        .script = [](Fake::Script& f) { f.answerListRequests = false; },
        .act =
            [](ServerSession& s) {
                // The server does not answer list requests here. Waiting for the request makes
                // sure the client is logged in and ready for the list the test sends itself.
                ASSERT_TRUE(s.Wait([&] { return s.server->Count(Fake::clGameListRequest) == 1; }));
                // The second entry's name loses its NUL and last letter.
                s.server->Send(CutList({Listed(1, 3), Listed(2, 3)}, 2));
            },
        .statuses = kLoggedIn,
        .sent = Join<uint8_t>({kLoginSent, {Fake::clGameInfoRequest}}),
        .logs = {"[svr] Got GameList with 2 games", "[svr] GameList ends after 1 of 2 games"},
        .check =
            [](ServerSession& s) {
                EXPECT_NE(s.core->FindGame(1), nullptr);
                EXPECT_EQ(s.core->FindGame(2), nullptr) << "no record comes from a failed read";
                // The entry that was read completely is still used and asked for; a short list is
                // not thrown away as a whole.
                EXPECT_EQ(s.server->Messages(Fake::clGameInfoRequest).at(0).id, 1u);
            },
    },
    {
        .name = "ListCountAllOnesAndRawStatus",
        .script = [](Fake::Script& f) { f.answerListRequests = false; },
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.Wait([&] { return s.server->Count(Fake::clGameListRequest) == 1; }));
                // The second argument replaces the number of games in the frame. The client may
                // not trust it: reading ends with the data, after two entries. The value shows up
                // once as signed, -1, and once as unsigned, 4294967295.
                s.server->Send(Fake::GameList({Listed(1, 3), Listed(2, 9)}, 0xFFFFFFFF));
            },
        .statuses = kLoggedIn,
        .sent = Join<uint8_t>({kLoginSent, {Fake::clGameInfoRequest, Fake::clGameInfoRequest}}),
        .logs = {"[svr] Got GameList with -1 games", "[svr] GameList ends after 2 of 4294967295 games"},
        .check =
            [](ServerSession& s) {
                ASSERT_NE(s.core->FindGame(2), nullptr);
                EXPECT_EQ(s.core->FindGame(2)->mStatus, 9u) << "the status byte is kept as sent";
            },
    },
    {
        .name = "ShortGameInformationIsAttached",
        .games =
            [] {
                Fake::Game game = Listed(1, 3);
                game.info.resize(game.info.size() - 8); // without slot count and game type
                return std::vector<Fake::Game>{game};
            }(),
        .statuses = kLoggedIn,
        .sent = Join<uint8_t>({kLoginSent, {Fake::clGameInfoRequest}}),
        .check =
            [](ServerSession& s) {
                ASSERT_TRUE(s.Wait([&] {
                    GameRecord* game = s.core->FindGame(1);
                    return game && game->mGameInfo;
                }));
                // The missing end is logged once, and what was read before it is kept: the map
                // path lies ahead of the cut and the game is offered as a session.
                EXPECT_EQ(s.CountLogs("[svr] [00000001] Game information ended early"), 1u);
                EXPECT_EQ(s.core->FindGame(1)->mGameInfo->mMapPath, LanGames::kMapPath);
                EXPECT_NE(s.core->FindSession(1), nullptr);
            },
    },
    {
        .name = "EchoRequestAnswered",
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.WaitLoggedIn());
                s.server->Send(Fake::EchoRequest(0xCAFEBABE));
            },
        .statuses = kLoggedIn,
        .sent = Join<uint8_t>({kLoginSent, {Fake::clEchoReply}}),
        .check =
            [](ServerSession& s) {
                EXPECT_EQ(s.server->Messages(Fake::clEchoReply).at(0).value, 0xCAFEBABEu);
                // The value must not be logged in hexadecimal nor in decimal; 3405691582 is
                // 0xCAFEBABE.
                EXPECT_EQ(s.CountLogs("CAFEBABE") + s.CountLogs("3405691582"), 0u);
            },
    },
    {
        .name = "MessageSplitAcrossSegments",
        .script = [](Fake::Script& f) { f.answerListRequests = false; },
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.WaitLoggedIn());
                // Counted from here, because the bytes of the handshake and login are already
                // included. Since the server leaves the list request unanswered, nothing else can
                // add to the count in between.
                u32 before = s.Socket().mBytesRead;
                Bytes echo = Fake::EchoRequest(17);
                // Three bytes end just ahead of the length field at bytes 3 and 4, so the client
                // cannot even know the frame's size yet and has to keep the piece.
                s.server->Send(Bytes(echo.begin(), echo.begin() + 3));
                ASSERT_TRUE(s.Wait([&] { return s.Socket().mBytesRead == before + 3; }));
                s.server->Send(Bytes(echo.begin() + 3, echo.end()));
            },
        .statuses = kLoggedIn,
        .sent = Join<uint8_t>({kLoginSent, {Fake::clEchoReply}}),
        .check = [](ServerSession& s) { EXPECT_EQ(s.server->Messages(Fake::clEchoReply).at(0).value, 17u); },
    },
    {
        .name = "ErrorsAndMessagesAreShown",
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.WaitLoggedIn());
                // Code 0 brings its own text, 2 and 7 select fixed ones, and 12 is a code the
                // client does not know. The five texts must appear as boxes and in the log, in
                // this order, and the closing echo shows that reading goes on.
                s.server->Send(Cat({Fake::Error(0, "Custom text"), Fake::Error(2), Fake::Error(7),
                                    Fake::Error(12), Fake::Message("Hello viewers"), Fake::EchoRequest(1)}));
            },
        .statuses = kLoggedIn,
        .sent = Join<uint8_t>({kLoginSent, {Fake::clEchoReply}}),
        .logs = {"[svr] Custom text", "[svr] Error: Invalid password.",
                 "[svr] Error: Server is full! Try again later!",
                 "[svr] Unknown error 12. Report to Zarvokast team!", "[svr] Hello viewers"},
        .boxes = {"Custom text", "Error: Invalid password.", "Error: Server is full! Try again later!",
                  "Unknown error 12. Report to Zarvokast team!", "Hello viewers"},
        .check =
            [](ServerSession& s) { EXPECT_EQ(s.core->mConnectionState, 5) << "errors do not end the link"; },
    },
    {
        .name = "UnknownType0x29",
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.WaitLoggedIn());
                // A well-formed frame without content whose type is unknown. One log line gives
                // the type in hexadecimal, the other in decimal: 0x29 is 41. The link ends, but
                // with a retry, unlike a refused login.
                s.server->Send(Fake::Frame(0x29, {}));
            },
        .statuses = Join<Status>({kLoggedIn, {{0, "Disconnected"}}}),
        .sent = kLoginSent,
        .logs = {"[svr] Unknown packet 0x29 received!", "[svr] Trashed response from server in packet 41",
                 "[svr] Disconnecting...", "[svr] Trying to reconnect in 30 sec (2 trys left)"},
        .retry = true,
    },
    {
        .name = "BrokenHeaderDisconnects",
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.WaitLoggedIn());
                // Bytes 3 and 4, low byte first, give the 0x4433 of the log line, and byte 2 gives
                // the type 0x22, which is the packet 34 of the line after it. Five bytes are
                // enough for a full header, so the client judges it at once and does not wait for
                // more.
                s.server->Send({0x00, 0x11, 0x22, 0x33, 0x44});
            },
        .statuses = Join<Status>({kLoggedIn, {{0, "Disconnected"}}}),
        .sent = kLoginSent,
        .logs = {"Broken header received!", "Info: zvkPacket 0x4433 0x22 0x0005 ",
                 "[svr] Trashed response from server in packet 34", "[svr] Disconnecting...",
                 "[svr] Trying to reconnect in 30 sec (2 trys left)"},
        .retry = true,
        .check =
            [](ServerSession& s) {
                // The retry connects and logs in as any connection does.
                s.core->ConnectServer(Loopback(s.server->Port()), false);
                // The count of logins runs over both connections, so the second login is the one
                // to wait for.
                ASSERT_TRUE(s.WaitLoggedIn(2));
                EXPECT_EQ(s.CountLogs("[svr] Reconnecting to 127.0.0.1"), 1u);
            },
    },
    {
        .name = "TriesCountedDown",
        .reconnectDelay = 20,
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.WaitLoggedIn());
                // The listening ends before the link is cut. The other way round, a quick retry
                // could still get through and the tries would be restored.
                s.server->StopListening();
                s.server->Abort();
            },
        .statuses = Join<Status>({kLoggedIn,
                                  {{0, "Connection lost"},
                                   {1, "Connecting..."},
                                   {0, "No server found"},
                                   {1, "Connecting..."},
                                   {0, "No server found"}}}),
        .sent = kLoginSent,
        .logs = {"[svr] Connection lost", "[svr] Trying to reconnect in 30 sec (2 trys left)",
                 "[svr] Reconnecting to 127.0.0.1", "[svr] No server found",
                 "[svr] Trying to reconnect in 30 sec (1 trys left)", "[svr] Reconnecting to 127.0.0.1",
                 "[svr] No server found"},
        .check =
            [](ServerSession& s) {
                // AutoReconnect=2 gives two tries. The loss announces a retry with 2 left, the
                // first failure one with 1 left, and the second failure leaves 0 and announces
                // nothing, so no timer is running at the end.
                EXPECT_EQ(s.CountLogs("Trying to reconnect"), 2u);
                EXPECT_EQ(ClientCoreTestAccess::TriesLeft(*s.core), 0u);
            },
    },
    {
        .name = "RetryThatConnectsRestoresTries",
        .reconnectDelay = 20,
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.WaitLoggedIn());
                // The server keeps listening, so the first retry succeeds.
                s.server->Close();
            },
        .statuses = Join<Status>({kLoggedIn, {{0, "Connection lost"}}, kLoggedIn}),
        .sent = Join<uint8_t>({kLoginSent, kLoginSent}),
        .check =
            [](ServerSession& s) {
                EXPECT_EQ(s.server->Connections(), 2);
                // Back at the value of the ini: a successful connection undoes the countdown, and
                // a later loss starts with the full number again.
                EXPECT_EQ(ClientCoreTestAccess::TriesLeft(*s.core), 2u);
            },
    },
    {
        .name = "DisconnectButton",
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.WaitLoggedIn());
                s.core->DisconnectServer(true, "Disconnected");
                // The status has to be delivered before it is counted, or the first disconnect's
                // own notification would look like one from the second.
                DeliverPendingEvents();
                size_t statuses = s.Statuses().size();
                // Once disconnected, another disconnect only logs.
                s.core->DisconnectServer(true, "Again");
                DeliverPendingEvents();
                EXPECT_EQ(s.Statuses().size(), statuses);
            },
        .statuses = Join<Status>({kLoggedIn, {{0, "Disconnected"}}}),
        .sent = kLoginSent,
        .logs = {"[svr] Disconnecting...", "[svr] Disconnecting..."},
        .check =
            [](ServerSession& s) {
                // The closing reaches the server through the event loop, so it is waited for.
                EXPECT_TRUE(s.Wait([&] { return s.server->ClosedByClient() == 1; }));
                EXPECT_EQ(s.core->mConnectionState, 0);
                // While the link is down a message goes nowhere.
                filePacket message;
                message.WriteU32(1);
                ClientCoreTestAccess::SendToServer(*s.core, message);
                // The login was written over the earlier link, so zero means both that the count
                // began anew with the disconnect and that this message was dropped, not queued for
                // the next link.
                EXPECT_EQ(s.Socket().mBytesWritten, 0u);
            },
    },
    {
        .name = "ListRequestDuringNegotiationSendsNothing",
        .script = [](Fake::Script& f) { f.relayVersion.reset(); },
        .before = [](ServerSession& s) { s.core->RequestGameList(); },
        .act =
            [](ServerSession& s) {
                // The server holds back its version, which keeps the client in state 3. Both
                // conditions are needed: the message has arrived and the client is still
                // negotiating.
                ASSERT_TRUE(s.Wait([&] {
                    return s.server->Count(Fake::clRelayVersion) == 1 && s.core->mConnectionState == 3;
                }));
                s.core->RequestGameList();
                // Lets the negotiation go on. The list request made too early is not remembered:
                // the login is followed by a single one.
                s.server->Send(Fake::RelayVersion(0x01000500));
            },
        .statuses = kLoggedIn,
        .sent = kLoginSent,
        .logs = {"[svr] Negotiating...", "[svr] Not logged in: GameList request not sent",
                 "[svr] Authorizing..."},
        .check =
            [](ServerSession& s) {
                // Before any connection of the run the request does nothing at all.
                EXPECT_EQ(s.CountLogs("GameList request not sent"), 1u);
            },
    },
    {
        .name = "BoxOpenWhileTheLinkIsLostAndMadeAgain",
        .reconnectDelay = 20,
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.WaitLoggedIn());
                // The link is lost inside the box's nested loop and the box
                // closes while the new link is still connecting.
                s.boxes.whileOpen = [&s](const std::string&) {
                    // Changes with each new socket. Together with state 1 it tells the new link,
                    // still connecting, from the old one.
                    u32 serial = ClientCoreTestAccess::ServerSocketSerial(*s.core);
                    s.server->Abort();
                    // This wait runs the event loop inside the message handler of the old link.
                    // When it returns, that handler continues although its socket has been
                    // replaced, and it must leave the new link alone.
                    EXPECT_TRUE(s.Wait([&] {
                        return s.core->mConnectionState == 1 &&
                               ClientCoreTestAccess::ServerSocketSerial(*s.core) != serial;
                    }));
                };
                s.server->Send(Fake::Message("Going down"));
            },
        .statuses = Join<Status>({kLoggedIn, {{0, "Connection lost"}}, kLoggedIn}),
        .sent = Join<uint8_t>({kLoginSent, kLoginSent}),
        .boxes = {"Going down"},
        .check =
            [](ServerSession& s) {
                // Cleared so that a further box would not cut the link again.
                s.boxes.whileOpen = nullptr;
                // The new link reads on after the box is closed.
                s.server->Send(Fake::EchoRequest(78));
                ASSERT_TRUE(s.Wait([&] { return s.server->Count(Fake::clEchoReply) == 1; }));
                EXPECT_EQ(s.server->Messages(Fake::clEchoReply).at(0).value, 78u);
                // The reply comes over the second connection, so the returning handler has neither
                // closed nor blocked it.
                EXPECT_EQ(s.server->Messages(Fake::clEchoReply).at(0).connection, 2);
            },
    },
    {
        .name = "RequestsOfALostConnectionAreForgotten",
        .reconnectDelay = 20,
        .script = [](Fake::Script& f) { f.answerInfoRequests = false; },
        .games = {Listed(1, 3)},
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.Wait([&] { return s.server->Count(Fake::clGameInfoRequest) == 1; }));
                EXPECT_EQ(ClientCoreTestAccess::PendingInfoRequests(*s.core), 1u);
                // With the default script the server answers information requests again. It has to
                // be in place before the link is closed, because the retry follows quickly.
                s.server->SetScript(Fake::Script());
                s.server->Close();
            },
        .statuses = Join<Status>({kLoggedIn, {{0, "Connection lost"}}, kLoggedIn}),
        .sent = Join<uint8_t>({kLoginSent, {Fake::clGameInfoRequest}, kLoginSent, {Fake::clGameInfoRequest}}),
        .check =
            [](ServerSession& s) {
                ASSERT_TRUE(s.Wait([&] {
                    GameRecord* game = s.core->FindGame(1);
                    return game && game->mGameInfo;
                }));
                // One request was lost with the first connection and one was answered on the
                // second. Had the lost one stayed in the count, 1 would remain here and the end of
                // the list's refresh would not be reached.
                EXPECT_EQ(ClientCoreTestAccess::PendingInfoRequests(*s.core), 0u);
                EXPECT_FALSE(ClientCoreTestAccess::IsRefreshTimerRunning(*s.core));
            },
    },
    {
        .name = "SecondInformationUpdatesTextsOnly",
        .script =
            [](Fake::Script& f) {
                // Returning false leaves a message to the server's usual handling, so hello, login
                // and list go on as normal. Returning true says that the request was answered
                // here.
                f.onMessage = [](Fake& server, const Fake::Received& message) {
                    if (message.type != Fake::clGameInfoRequest)
                        return false;
                    Fake::Game game = Listed(message.id, 3);
                    server.Send(Fake::GameInfoAnswer(game));
                    game.players = "Changed players";
                    game.length = 123456;
                    game.info = Fake::DefaultInfo(message.id);
                    // Flipping this bit changes the letter's case, 0x61 to 0x41. The second
                    // information stays readable but has another map path, so the check can tell
                    // which of the two was kept.
                    game.info[33] ^= 0x20; // "Maps" becomes "MAps"
                    server.Send(Fake::GameInfoAnswer(game));
                    return true;
                };
            },
        .games = {Listed(1, 3)},
        .act =
            [](ServerSession& s) {
                // This text comes with the second answer, so both have been handled once it is
                // there.
                ASSERT_TRUE(s.Wait([&] {
                    GameRecord* game = s.core->FindGame(1);
                    return game && game->mComment == "Changed players";
                }));
            },
        .statuses = kLoggedIn,
        .sent = Join<uint8_t>({kLoginSent, {Fake::clGameInfoRequest}}),
        .check =
            [](ServerSession& s) {
                GameRecord* game = s.core->FindGame(1);
                EXPECT_EQ(game->mLength, 123456u);
                EXPECT_EQ(game->mGameInfo->mMapPath, LanGames::kMapPath) << "the first information stays";
                // Two answers to one request: the first takes the count from 1 to 0 and the second
                // must not go below that. An unsigned count would wrap to a huge number and stay
                // pending.
                EXPECT_EQ(ClientCoreTestAccess::PendingInfoRequests(*s.core), 0u) << "never below zero";
                EXPECT_FALSE(ClientCoreTestAccess::IsRefreshTimerRunning(*s.core));
            },
    },
    {
        .name = "RefreshWhileInformationArrives",
        .script = [](Fake::Script& f) { f.answerInfoRequests = false; },
        .games = {Listed(1, 3), Listed(2, 3)},
        // Long enough not to run out while the test looks at it.
        .before = [](ServerSession& s) { ClientCoreTestAccess::SetRefreshDelay(*s.core, 60000); },
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.Wait([&] { return s.server->Count(Fake::clGameInfoRequest) == 2; }));
                s.server->Send(Fake::GameInfoAnswer(Listed(1, 3)));
                ASSERT_TRUE(s.Wait([&] { return s.core->FindGame(1)->mGameInfo != nullptr; }));
                // One of two answers is in, so the refresh is put off and the timer runs. The
                // second answer brings the count to 0, which stops the timer and tells the Games
                // page directly.
                EXPECT_TRUE(ClientCoreTestAccess::IsRefreshTimerRunning(*s.core));
                s.server->Send(Fake::GameInfoAnswer(Listed(2, 3)));
                ASSERT_TRUE(s.Wait([&] { return s.core->FindGame(2)->mGameInfo != nullptr; }));
                EXPECT_FALSE(ClientCoreTestAccess::IsRefreshTimerRunning(*s.core));
                DeliverPendingEvents();
                ASSERT_FALSE(s.games.got.empty());
                // With the timer stopped and its delay far away, this notification must come from
                // the last answer.
                EXPECT_EQ(s.games.got.back(), NotifyReceiver::Received(NOTIFY_GAMES_CHANGED, 0, ""));
            },
        .statuses = kLoggedIn,
        .sent = Join<uint8_t>({kLoginSent, {Fake::clGameInfoRequest, Fake::clGameInfoRequest}}),
    },
    {
        .name = "RefreshTimerRebuildsTheListMeanwhile",
        .script = [](Fake::Script& f) { f.answerInfoRequests = false; },
        .games = {Listed(1, 3), Listed(2, 3)},
        .before = [](ServerSession& s) { ClientCoreTestAccess::SetRefreshDelay(*s.core, 10); },
        .act =
            [](ServerSession& s) {
                ASSERT_TRUE(s.Wait([&] { return s.server->Count(Fake::clGameInfoRequest) == 2; }));
                DeliverPendingEvents();
                // Drops the notifications of login and list, so that the one awaited below is due
                // to the answer.
                s.games.got.clear();
                s.server->Send(Fake::GameInfoAnswer(Listed(1, 3)));
                // One answer of two: the timer, not the handler, tells the Games page.
                EXPECT_TRUE(s.Wait([&] {
                    return !s.games.got.empty() &&
                           s.games.got.back() == NotifyReceiver::Received(NOTIFY_GAMES_CHANGED, 0, "");
                }));
                // The second game is still outstanding, so the timer has told the page about a
                // partial result and has not started itself again.
                EXPECT_EQ(ClientCoreTestAccess::PendingInfoRequests(*s.core), 1u);
                EXPECT_FALSE(ClientCoreTestAccess::IsRefreshTimerRunning(*s.core));
            },
        .statuses = kLoggedIn,
        .sent = Join<uint8_t>({kLoginSent, {Fake::clGameInfoRequest, Fake::clGameInfoRequest}}),
    },
};

} // namespace

// GoogleTest appends the row's name, so a single session can be picked with a filter such as
// Scripted/ScriptedSession.Runs/HelloAccepted.
INSTANTIATE_TEST_SUITE_P(Scripted, ScriptedSession, testing::ValuesIn(kSessions),
                         [](const testing::TestParamInfo<SessionCase>& info) { return info.param.name; });

namespace {

// Notes what is posted to it, in posting order across all recorders.
class PostRecorder : public wxEvtHandler
{
public:
    PostRecorder(const std::string& name, std::vector<std::string>& posts) : mName(name), mPosts(posts) {}
    // Overrides the posting and not the handling, so the order noted is the one in which the core
    // posts, whatever the event loop does later. wxWidgets hands the event over to QueueEvent, so
    // it has to be deleted here, also when it is of another kind.
    void QueueEvent(wxEvent* event) override
    {
        if (auto* notify = dynamic_cast<NotifyEvent*>(event); notify && notify->GetId() == NOTIFY_STATUS)
            mPosts.push_back(mName + " " + notify->GetText().utf8_string());
        delete event;
    }

private:
    std::string mName;
    std::vector<std::string>& mPosts;
};

} // namespace

// Each status goes to the main window before the Games page.
TEST_F(ServerLinkEvents, StatusGoesToTheMainWindowFirst)
{
    std::vector<std::string> posts;
    PostRecorder mainWindow("frame", posts);
    PostRecorder gamesPage("games", posts);
    Start(Fake::Script());
    ASSERT_FALSE(HasFatalFailure());
    // Takes the place of the fixture's receivers, so Statuses() stays empty in this test and
    // waiting has to go by the connection state.
    core->SetMainFrame(&mainWindow);
    core->SetGamesPanel(&gamesPage);
    // Keeps the session short: two statuses, connecting and failing, are enough to see the order.
    server->StopListening();
    Connect();
    ASSERT_TRUE(Wait([&] { return core->mConnectionState == 0; }));
    EXPECT_EQ(posts, (std::vector<std::string>{"frame Connecting...", "games Connecting...",
                                               "frame No server found", "games No server found"}));
    // The recorders are locals and are gone before the fixture is torn down, so the core must not
    // keep pointers to them.
    core->SetMainFrame(nullptr);
    core->SetGamesPanel(nullptr);
}

// Writes that back up beyond what the writer may queue (the server reads
// nothing) end the link like a loss, with a retry.
TEST_F(ServerLinkEvents, AFailedWriteEndsTheLinkAsLost)
{
    Start(Fake::Script());
    ASSERT_FALSE(HasFatalFailure());
    Connect();
    ASSERT_TRUE(WaitLoggedIn());
    // With nobody reading, the data piles up first in the system's buffers and then in the
    // client's own queue.
    server->PauseReading(true);
    filePacket block;
    // One mebibyte per message. The loop below sends 256 of them at most, so it ends even if no
    // write fails.
    std::vector<u8> zeros(1 << 20);
    block.Write(zeros.data(), u32(zeros.size()));
    // The kernel's buffers take some megabytes before the queue fills.
    for (int i = 0; i < 256 && !Socket().HasWriteFailed(); ++i)
        ClientCoreTestAccess::SendToServer(*core, block);
    ASSERT_TRUE(Socket().HasWriteFailed());
    // The failed write is noted on the socket right away, but the link is taken down from the
    // event loop, not from inside the sending call. Code that sends several messages in a row
    // therefore does not lose its socket in between.
    ASSERT_TRUE(Wait([&] { return core->mConnectionState == 0; }));
    DeliverPendingEvents();
    EXPECT_EQ(Statuses().back(), Status(0, "Connection lost"));
    // The loop stops at the first failure and the link ends once, so there is one line.
    EXPECT_EQ(CountLogs("[svr] Write to server failed"), 1u);
    EXPECT_TRUE(ClientCoreTestAccess::IsReconnectTimerRunning(*core));
}
