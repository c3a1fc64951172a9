// The IRC client's link against a scripted server: what it sends to
// register, bytes no real server sends, the end of the link in every way,
// and lines the socket cannot take at once.
#include "core/ServerLinkSocket.h"
#include "tests/chat/IrcFixture.h"
#include "tests/support/LogCapture.h"

#include <wx/app.h>

#include <sys/socket.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

const std::string kUserTail = " \"www.zarvokast.example\" \"127.0.0.1\" :zvk -- tester -- (Zarvokast - Client 0.97.01)";

// The lines of the server's latest connection (an earlier client's QUIT may
// still come in on its own).
std::vector<std::string> Raw(const ScriptedIrcServer& server)
{
    std::vector<std::string> out;
    for (const auto& received : server.Lines())
        if (received.connection == server.Connections())
            out.push_back(received.line.raw);
    return out;
}

// A socket event as the toolkit queues it.
wxSocketEvent SocketEvent(wxSocketNotify kind, wxSocketBase* socket)
{
    wxSocketEvent event(IrcClient::ID_IRC_SOCKET);
    event.m_event = kind;
    event.SetEventObject(socket);
    return event;
}

} // namespace

class IrcLink : public ScriptedIrcFixture
{
protected:
    // A client connected to the server, registered as far as it goes alone.
    IrcClient& Registered()
    {
        IrcClient& client = Connected();
        EXPECT_TRUE(RunEventLoopUntil([&] { return server.Count("USER") == 1; }, 5s));
        return client;
    }
};

TEST_F(IrcLink, RegistersWithItsNickAndAUserNameServersTake)
{
    struct Case
    {
        const char* nick;
        const char* user;
    };
    const Case cases[] = {
        {"ann", "ann"},
        {"[zvk]Ann", "zvkann"},
        {"a.b-c_D9", "a.b-c_d9"},
        {"Zo\xC3\xAB|x", "zox"},
        {"[]^`", "zvk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nick);
        chat = std::make_unique<ChatConnection>();
        server.ClearLines();
        core->mIRCNick1 = wxString::FromUTF8(c.nick);
        Registered();
        EXPECT_EQ(Raw(server), (Lines{std::string("NICK ") + c.nick, std::string("USER ") + c.user + kUserTail}));
        EXPECT_EQ(Shown().front(), "Trying to connect to 127.0.0.1:" + std::to_string(server.Port()));
    }
}

TEST_F(IrcLink, TheUserLineNamesTheBroadcastLoginsUserAsItsEntryHasIt)
{
    struct Case
    {
        const char* entry; // entry 0 of the recent servers
        const char* user;  // as the broadcast login sends it
    };
    const Case cases[] = {
        {"zvk://tester@127.0.0.1:1", "tester"},
        {"zvk://J\xC3\xB6rg@127.0.0.1:1", "J\xC3\xB6rg"},
        // The login sends what was typed; a "%" is no escape to it.
        {"zvk://te%41ster@127.0.0.1:1", "te%41ster"},
        {"zvk://ann:se%40cret@127.0.0.1:1", "ann"},
        {"zvk://127.0.0.1:1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        chat = std::make_unique<ChatConnection>();
        server.ClearLines();
        core->mServerHistory.SetHistoryFile(0, wxString::FromUTF8(c.entry));
        Registered();
        ASSERT_EQ(server.Lines("USER").size(), 1u);
        EXPECT_EQ(server.Lines("USER")[0].raw, std::string("USER ann \"www.zarvokast.example\" \"127.0.0.1\" :zvk -- ") +
                                                   c.user + " -- (Zarvokast - Client 0.97.01)");
    }
}

TEST_F(IrcLink, OverLongLinesAreCutAtACharacterBoundary)
{
    struct Case
    {
        const char* name;
        std::string character;
        size_t sent; // bytes of the line without its end
    };
    const Case cases[] = {
        {"one byte", "a", 511},
        {"two bytes", "\xC3\xA9", 510},
        {"three bytes", "\xE2\x82\xAC", 510},
        {"four bytes", "\xF0\x9F\x8E\xAE", 508},
    };
    IrcClient& client = Registered();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearLines();
        std::string text;
        for (int i = 0; i < 600; ++i)
            text += c.character;
        client.SendLine(wxString::FromUTF8("PRIVMSG #c :" + text));
        ASSERT_TRUE(RunEventLoopUntil([&] { return server.Count("PRIVMSG") == 1; }, 5s));
        std::string got = server.Lines("PRIVMSG")[0].raw;
        EXPECT_EQ(got.size(), c.sent);
        EXPECT_EQ(got, "PRIVMSG #c :" + text.substr(0, c.sent - 12));
    }
}

TEST_F(IrcLink, BytesNoServerSendsDoNotStopTheReader)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> reads; // each waits until the client has read the one before
        Lines shown;
    };
    const Case cases[] = {
        {"a NUL inside a line", {std::string(":b!u@h PRIVMSG #c :o\0ne\r\n", 26)}, {"<b> one"}},
        {"5000 bytes without a line end", {std::string(5000, 'x'), "\r\n"}, {std::string(235, 'x')}},
        {"a line split at a chosen byte", {":b!u@h PRIVMSG #c :sp", "lit\r\n"}, {"<b> split"}},
        {"CR LF CR LF between lines",
         {":b!u@h PRIVMSG #c :a\r\n\r\n:b!u@h PRIVMSG #c :b\r\n"},
         {"<b> a", "<b> b"}},
        {"a notice before registration", {"NOTICE AUTH :*** Checking Ident\r\n"}, {"*** Checking Ident"}},
        {"text that is no UTF-8", {":b!u@h PRIVMSG #c :\xE9t\xE9\r\n"}, {"<b> \xC3\xA9t\xC3\xA9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chat = std::make_unique<ChatConnection>();
        server.ClearLines();
        IrcClient& client = Registered();
        size_t read = 0;
        for (const std::string& bytes : c.reads) {
            server.SendRaw(bytes);
            read += bytes.size();
            // The client holds no more than what has no line end yet.
            ASSERT_TRUE(RunEventLoopUntil([&] { return client.mSocket && client.mSocket->mBytesRead >= read; }, 5s));
        }
        server.SendRaw("PING :z\r\n");
        ASSERT_TRUE(RunEventLoopUntil([&] { return server.Count("PONG") == 1; }, 5s));
        EXPECT_EQ(server.Lines("PONG")[0].raw, "PONG z");
        Lines shown = Shown();
        shown.erase(shown.begin()); // "Trying to connect to ..."
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(IrcLink, DisconnectQuitsOnceAndIgnoresWhatComesAfter)
{
    IrcClient& client = Registered();
    ServerLinkSocket* old = client.mSocket;
    client.Disconnect("first");
    client.Disconnect("second");
    EXPECT_EQ(client.mSocket, nullptr);
    // The socket is freed when the loop is idle; events that name it arrive later.
    wxAppConsole::GetInstance()->ProcessIdle();
    for (wxSocketNotify kind : {wxSOCKET_INPUT, wxSOCKET_OUTPUT, wxSOCKET_CONNECTION, wxSOCKET_LOST}) {
        wxSocketEvent event = SocketEvent(kind, old);
        client.ProcessEvent(event);
    }
    chat->Connection().mIrcClient.reset();
    ASSERT_TRUE(RunEventLoopUntil([&] { return server.ClosedByOther() == 1; }, 5s));
    ASSERT_EQ(server.Lines("QUIT").size(), 1u);
    EXPECT_EQ(server.Lines("QUIT")[0].raw, "QUIT :first");
    Lines shown = Shown();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Closing connection: first"), 1);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& s) { return s.find("Closing") == 0; }),
              1);
}

TEST_F(IrcLink, EventsQueuedBeforeALossTouchNothing)
{
    IrcClient& client = Registered();
    // A loss and input that were both queued: the input finds the link gone.
    client.QueueEvent(SocketEvent(wxSOCKET_LOST, client.mSocket).Clone());
    client.QueueEvent(SocketEvent(wxSOCKET_INPUT, client.mSocket).Clone());
    DeliverPendingEvents();
    EXPECT_EQ(client.mSocket, nullptr);
    EXPECT_EQ(Shown().back(), "Closing connection: connection lost");
    // Events still queued for a client that is deleted are dropped with it.
    client.QueueEvent(SocketEvent(wxSOCKET_INPUT, nullptr).Clone());
    chat->Connection().mIrcClient.reset();
    wxAppConsole::GetInstance()->ProcessIdle();
    DeliverPendingEvents();
}

TEST_F(IrcLink, TheLinkEndsWhenTheServerCloses)
{
    IrcClient& client = Registered();
    server.Close();
    EXPECT_TRUE(WaitShown("Closing connection: connection lost"));
    EXPECT_EQ(client.mSocket, nullptr);
    EXPECT_FALSE(client.mJoined);
    EXPECT_TRUE(client.mChannel.empty());
}

TEST_F(IrcLink, UnusableServersAreRefusedBeforeConnecting)
{
    struct Case
    {
        const char* host;
        long port;
        const char* closing;
    };
    const long real = server.Port();
    const Case cases[] = {
        {"", real, "Closing connection: Invalid hostname specified"},
        {"127.0.0.1", 0, "Closing connection: Invalid port specified"},
        {"127.0.0.1", -1, "Closing connection: Invalid port specified"},
        // Cut to 16 bits this would reach the server.
        {"127.0.0.1", 65536 + real, "Closing connection: Invalid port specified"},
        {"127.0.0.1", 70000, "Closing connection: Invalid port specified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        chat = std::make_unique<ChatConnection>();
        UseServer(c.host, int(c.port));
        IrcClient& client = Connected();
        EXPECT_EQ(client.mSocket, nullptr);
        EXPECT_EQ(Shown(), (Lines{"Trying to connect to " + std::string(c.host) + ":" + std::to_string(c.port),
                                  c.closing}));
    }
    EXPECT_FALSE(RunEventLoopUntil([&] { return server.Connections() > 0; }, 1s));
}

TEST_F(IrcLink, NoServerListening)
{
    uint16_t port = 0;
    {
        ScriptedIrcServer gone;
        port = gone.Port();
    }
    UseServer("127.0.0.1", port);
    IrcClient& client = Connected();
    EXPECT_TRUE(WaitShown("Closing connection: connection lost"));
    EXPECT_EQ(client.mSocket, nullptr);
}

class IrcBackedUpLink : public ScriptedIrcFixture
{
protected:
    static constexpr int kSmallBuffer = 4096;

    IrcBackedUpLink() : ScriptedIrcFixture(kSmallBuffer) {}

    // Registered, with a small send buffer, against a server that has
    // stopped reading.
    IrcClient& Stalled()
    {
        IrcClient& client = Connected();
        int size = kSmallBuffer;
        client.mSocket->SetOption(SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        EXPECT_TRUE(RunEventLoopUntil([&] { return server.Count("USER") == 1; }, 5s));
        server.PauseReading(true);
        return client;
    }

    static std::string Numbered(int i)
    {
        std::string text = "PRIVMSG #c :" + std::to_string(i) + " ";
        return text + std::string(400 - text.size(), 'a' + char(i % 26));
    }
};

TEST_F(IrcBackedUpLink, LinesTheSocketDoesNotTakeFollowWholeAndInOrder)
{
    IrcClient& client = Stalled();
    const int count = 100; // 40 KB, well beyond what the buffers hold
    for (int i = 0; i < count; ++i)
        client.SendLine(Numbered(i));
    ASSERT_NE(client.mSocket, nullptr);
    EXPECT_GT(client.mSocket->GetQueuedSize(), 0u);
    server.PauseReading(false);
    ASSERT_TRUE(RunEventLoopUntil([&] { return server.Count("PRIVMSG") == count; }, 10s));
    std::vector<IrcLine> got = server.Lines("PRIVMSG");
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(got[size_t(i)].raw, Numbered(i));
    EXPECT_NE(client.mSocket, nullptr);
}

TEST_F(IrcBackedUpLink, ALinkThatBacksUpTooFarCloses)
{
    LogCapture log;
    IrcClient& client = Stalled();
    for (int i = 0; i < 400 && client.mSocket; ++i)
        client.SendLine(Numbered(i));
    EXPECT_EQ(client.mSocket, nullptr);
    EXPECT_TRUE(log.Contains("IRC link closed"));
    EXPECT_EQ(Shown().back(), "Closing connection: connection lost");
}
