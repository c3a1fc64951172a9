// The IRC commands as the viewer types them, dispatched on a connection
// whose client talks to a scripted server.
#include "chat/CommandRegistry.h"
#include "tests/chat/IrcFixture.h"

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

const std::string kNoChat = "No chat interface to talk to";

} // namespace

// Watches a command from both ends: the chat lines the viewer is shown, and the raw lines the
// scripted server receives. Either side needs the event loop to run, hence the waits with a time
// limit.
class IrcCommands : public ScriptedIrcFixture
{
protected:
    void SetUp() override
    {
        ScriptedIrcFixture::SetUp();
        RegisterCommands();
    }

    void Type(const std::string& text) { chat->Connection().DispatchChat(wxString::FromUTF8(text)); }
    // The system lines shown so far.
    Lines Replies()
    {
        // The barrier makes sure that lines dispatched earlier have arrived before they are read.
        // It leaves system lines of its own, which the loop drops by their eight-character start.
        // The result covers everything since the connection was made, not only the latest command.
        EXPECT_TRUE(chat->Barrier());
        Lines all = chat->Texts("ZVK");
        Lines replies;
        for (const std::string& line : all)
            if (line.compare(0, 8, "barrier ") != 0)
                replies.push_back(line);
        return replies;
    }
    // After /ircinit: registered, the welcome ended, its join sent and, with
    // join, confirmed by the server.
    IrcClient* Init(bool join = true)
    {
        // Each step waits for the one before: USER shows that the client has registered, the 376
        // sent back makes it join, and JOIN shows that it did. The waits look at counts, so a test
        // that calls this again must clear the server's lines first.
        Type("/ircinit");
        EXPECT_TRUE(RunEventLoopUntil([&] { return server.Count("USER") >= 1; }, 5s));
        server.Send(":s 376 ann :End of MOTD command");
        EXPECT_TRUE(RunEventLoopUntil([&] { return server.Count("JOIN") >= 1; }, 5s));
        IrcClient* client = Client();
        if (join && client)
            ConfirmJoin(*client);
        return client;
    }
    void ConfirmJoin(IrcClient& client)
    {
        // The client takes a JOIN with its own nick as the confirmation. The channel is "#zvk"
        // followed by the id of the fixture's game.
        server.Send(":ann!a@h JOIN :#zvk0x00C0FFEE");
        EXPECT_TRUE(RunEventLoopUntil([&] { return client.mJoined; }, 5s));
    }
    std::vector<std::string> Sent(const std::string& command)
    {
        std::vector<std::string> out;
        for (const IrcLine& line : server.Lines(command))
            out.push_back(line.raw);
        return out;
    }
};

TEST_F(IrcCommands, HelpShowsTheirTwoLines)
{
    struct Case
    {
        const char* typed;
        Lines lines;
    };
    const Case cases[] = {
        {"/help ircinit", {"Usage: /ircinit", "Initialize IRC chat."}},
        {"/help irc", {"\"irc\" is an alias for \"ircinit\"", "Usage: /ircinit", "Initialize IRC chat."}},
        {"/help shut", {"Usage: /ircshut <comment>", "Shutdown IRC chat."}},
        {"/help join", {"Usage: /ircjoin <channel>", "Joins a specific irc channel"}},
        {"/help j", {"\"j\" is an alias for \"join\"", "Usage: /ircjoin <channel>", "Joins a specific irc channel"}},
        {"/help part", {"Usage: /ircpart <channel>", "Parts(leaves) the irc channel"}},
        {"/help p", {"\"p\" is an alias for \"part\"", "Usage: /ircpart <channel>", "Parts(leaves) the irc channel"}},
        {"/help me", {"Usage: /me <text>", "Emote"}},
        // The usage lines spell names that are not registered.
        {"/ircshut x", {"\"ircshut\" is not a valid command"}},
        {"/ircpart", {"\"ircpart\" is not a valid command"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new connection for each row, because the replies add up over a connection's life.
        chat = std::make_unique<ChatConnection>();
        Type(c.typed);
        EXPECT_EQ(Replies(), c.lines);
        EXPECT_EQ(Client(), nullptr) << "help changes nothing";
    }
    // Asking for help on /ircinit must not open a connection either.
    EXPECT_FALSE(RunEventLoopUntil([&] { return server.Connections() > 0; }, 200ms));
}

TEST_F(IrcCommands, WithoutAClientTheyDoNothingAtAll)
{
    for (const char* typed : {"/shut", "/shut bye", "/join #a", "/j #a", "/part", "/p x", "/me waves"})
        Type(typed);
    // Nothing comes within a second.
    EXPECT_FALSE(RunEventLoopUntil([&] { return !chat->Lines().empty(); }, 1s));
    EXPECT_EQ(Client(), nullptr);
    // Shows that replies do get through on this connection, so the silence before was real.
    Type("hello");
    EXPECT_EQ(Replies(), Lines{kNoChat});
}

TEST_F(IrcCommands, InitMakesOneClientOnly)
{
    // The join stays unconfirmed here; the mere existence of a client is enough to refuse a
    // second.
    IrcClient* first = Init(false);
    ASSERT_NE(first, nullptr);
    Type("/irc");
    EXPECT_EQ(Replies(), Lines{"A chat interface has already been initialised, use shut first."});
    EXPECT_EQ(Client(), first);
    EXPECT_FALSE(RunEventLoopUntil([&] { return server.Connections() > 1; }, 500ms));
    EXPECT_EQ(chat->Texts("Irc").front(), "Trying to connect to 127.0.0.1:" + std::to_string(server.Port()));
}

TEST_F(IrcCommands, InitBeforeALoginHasNoServer)
{
    // A default server entry, with an empty host and port 0, stands for the state before a login.
    core->mIrcServer = ClientCore::IrcServer();
    Type("/ircinit");
    EXPECT_EQ(Shown(), (Lines{"Trying to connect to :0", "Closing connection: Invalid hostname specified"}));
    // The client stays until /shut, and refuses a second.
    Type("/ircinit");
    EXPECT_EQ(Replies(), Lines{"A chat interface has already been initialised, use shut first."});
    Type("/shut");
    Type("/ircinit");
    // Two lines for each of the two attempts that made a client. The refused one in between
    // answered with a system line, which is not counted here.
    EXPECT_EQ(Shown().size(), 4u);
}

TEST_F(IrcCommands, PlainChatGoesToTheChannelOnceJoined)
{
    IrcClient* client = Init(false);
    ASSERT_NE(client, nullptr);
    // The client exists and has sent its join, but until the server confirms it, chat is answered
    // as if there were no client.
    Type("too early");
    EXPECT_EQ(Replies(), Lines{kNoChat});
    ConfirmJoin(*client);
    Type("gl hf");
    // A leading blank makes this plain text, so it goes to the channel with the blank kept.
    Type(" /help");
    ASSERT_TRUE(RunEventLoopUntil([&] { return server.Count("PRIVMSG") == 2; }, 5s));
    EXPECT_EQ(Sent("PRIVMSG"), (Lines{"PRIVMSG #zvk0x00C0FFEE :gl hf", "PRIVMSG #zvk0x00C0FFEE : /help"}));
    // Still the single refusal from before the join; neither of the later lines added one.
    EXPECT_EQ(Replies(), Lines{kNoChat});
}

TEST_F(IrcCommands, JoinPartAndMeActOnTheClient)
{
    IrcClient* client = Init();
    ASSERT_NE(client, nullptr);
    struct Step
    {
        const char* typed;
        Lines sent; // the lines the server gets for it
        const char* channel;
    };
    // The steps build on each other: a join first leaves the channel the previous step ended in.
    // Only one blank after the command is taken away, so "/join   #c" stores "  #c" and the server
    // reads JOIN with three blanks. After a part the channel is empty, so a second part sends
    // nothing and the next join has nothing to leave.
    const Step steps[] = {
        {"/j #b", {"PART #zvk0x00C0FFEE", "JOIN #b"}, "#b"},
        // The argument is passed on as typed.
        {"/join   #c", {"PART #b", "JOIN   #c"}, "  #c"},
        {"/me waves", {"PRIVMSG   #c :\x01" "ACTION waves\x01"}, "  #c"},
        // Whatever is typed, the current channel is left.
        {"/p #elsewhere", {"PART   #c"}, ""},
        {"/part", {}, ""},
        {"/JOIN #d", {"JOIN #d"}, "#d"},
    };
    size_t before = server.Lines().size();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        Type(s.typed);
        // Waits for at least the expected number of lines. Everything new is then compared, so a
        // surplus line that has arrived fails the step too.
        EXPECT_TRUE(RunEventLoopUntil([&] { return server.Lines().size() >= before + s.sent.size(); }, 5s));
        auto lines = server.Lines();
        Lines sent;
        for (size_t i = before; i < lines.size(); ++i)
            sent.push_back(lines[i].line.raw);
        EXPECT_EQ(sent, s.sent);
        before = lines.size();
        EXPECT_EQ(client->mChannel, s.channel);
    }
    // The client shows the viewer's own emote itself.
    EXPECT_TRUE(chat->Has("Irc", "* ann waves"));
}

TEST_F(IrcCommands, ShutEndsTheSessionAndInitStartsANewOne)
{
    struct Case
    {
        const char* typed;
        const char* quit;
    };
    // The first blank separates the comment from the command; further blanks, also those at the
    // end, are part of it.
    const Case cases[] = {
        {"/shut bye", "QUIT :bye"},
        {"/shut", "QUIT :"},
        {"/shut  two  blanks ", "QUIT : two  blanks "},
    };
    int connections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Otherwise the USER and JOIN of the previous round would satisfy the waits in Init at
        // once, and QUIT would be counted twice.
        server.ClearLines();
        ASSERT_NE(Init(), nullptr);
        connections++;
        EXPECT_EQ(server.Connections(), connections);
        Type(c.typed);
        // The client is gone as soon as the command returns, yet its QUIT still has to reach the
        // server.
        EXPECT_EQ(Client(), nullptr);
        ASSERT_TRUE(RunEventLoopUntil([&] { return server.Count("QUIT") == 1; }, 5s));
        EXPECT_EQ(Sent("QUIT"), Lines{c.quit});
        Type("anyone?");
        // Only the last reply counts, as the connection is kept over all rounds and older replies
        // are still in the list.
        EXPECT_EQ(Replies().back(), kNoChat);
    }
}
