// The IRC client against a real ngircd, with a second party on the server
// that sees what the client says and speaks to it.
#include "core/ServerLinkSocket.h"
#include "records/Clock.h"
#include "tests/chat/IrcFixture.h"
#include "tests/peers/FakeBroadcastServer.h"
#include "tests/peers/IrcParty.h"
#include "tests/peers/NgircdServer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

constexpr auto kWait = 10s;

bool Contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Repeat(const std::string& piece, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

} // namespace

class IrcServer : public IrcFixture
{
protected:
    void StartIrc(NgircdServer::Options options = {})
    {
        ngircd = std::make_unique<NgircdServer>(options);
        ASSERT_TRUE(ngircd->Start()) << ngircd->Error();
        UseServer("127.0.0.1", ngircd->Port());
    }
    void TearDown() override
    {
        parties.clear();
        IrcFixture::TearDown();
        ngircd.reset();
    }

    // A second user, registered and, with a channel, in it; without wait
    // the test waits for it (Ready).
    IrcParty& Party(const std::string& nick, const std::string& channel = kGameChannel, bool wait = true)
    {
        parties.push_back(std::make_unique<IrcParty>());
        IrcParty& party = *parties.back();
        EXPECT_TRUE(party.Start(ngircd->Port(), nick, channel)) << party.Error();
        if (wait) {
            EXPECT_TRUE(RunEventLoopUntil([&] { return Ready(party, channel); }, kWait)) << nick;
        }
        return party;
    }
    static bool Ready(const IrcParty& party, const std::string& channel)
    {
        return channel.empty() ? party.IsRegistered() : party.IsJoined();
    }

    // The client, connected and in its channel.
    IrcClient& Joined()
    {
        IrcClient& client = Connected();
        EXPECT_TRUE(RunEventLoopUntil([&] { return client.mJoined; }, kWait)) << "\n" << ngircd->Log();
        return client;
    }

    // What the party got from the client, once count messages are there.
    Lines Heard(IrcParty& party, size_t count, const std::string& from = "ann")
    {
        EXPECT_TRUE(RunEventLoopUntil([&] { return party.MessagesFrom(from).size() >= count; }, kWait));
        return party.MessagesFrom(from);
    }

    std::unique_ptr<NgircdServer> ngircd;
    std::vector<std::unique_ptr<IrcParty>> parties;
};

TEST_F(IrcServer, RegistersAndJoinsTheChannelOfItsGame)
{
    StartIrc();
    IrcParty& bob = Party("bob");
    IrcClient& client = Joined();
    EXPECT_EQ(client.mNick, "ann");
    EXPECT_EQ(client.mChannel, kGameChannel);
    EXPECT_TRUE(RunEventLoopUntil([&] { return !bob.From("ann", "JOIN").empty(); }, kWait));
    // The USER line as the server took it.
    bob.Send("WHOIS ann");
    ASSERT_TRUE(RunEventLoopUntil([&] { return bob.Count("311") == 1; }, kWait));
    IrcLine whois = bob.Lines("311")[0];
    EXPECT_EQ(whois.Param(2), "~ann");
    EXPECT_EQ(whois.Last(), "zvk -- tester -- (Zarvokast - Client 0.97.01)");
    Lines shown = Shown();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Trying to connect to 127.0.0.1:" + std::to_string(ngircd->Port()));
    EXPECT_EQ(shown[1], "Welcome to the Internet Relay Network ann!~ann@127.0.0.1");
    EXPECT_TRUE(Contains(shown, "ann joined channel #zvk0x00C0FFEE"));
    EXPECT_TRUE(Contains(shown, " #zvk0x00C0FFEE userlist :"));
}

TEST_F(IrcServer, ChatGoesBothWays)
{
    StartIrc();
    IrcParty& bob = Party("bob");
    IrcClient& client = Joined();
    client.Say("hello from the game");
    EXPECT_EQ(Heard(bob, 1), Lines{"hello from the game"});
    EXPECT_TRUE(WaitShown("<ann> hello from the game"));

    struct Case
    {
        std::string sent; // by the party
        std::string shown;
    };
    const std::string channel = kGameChannel;
    const Case cases[] = {
        {"PRIVMSG " + channel + " :hi viewer", "<bob> hi viewer"},
        {"PRIVMSG ann :just you", "<bob> just you"},
        {"PRIVMSG " + channel + " :\x01" "ACTION waves\x01", "* bob waves"},
        {"PRIVMSG ann :\x01VERSION\x01", "*(VERSION\x01) bob "},
        {"NICK robert", "* bob is now known as robert"},
        {"PART " + channel + " :later", "robert left channel later"},
        {"JOIN " + channel, "robert joined channel " + channel},
        {"QUIT :bye now", "robert quit: \"bye now\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        bob.Send(c.sent);
        EXPECT_TRUE(WaitShown(c.shown));
    }
}

TEST_F(IrcServer, OwnChatIsEchoedOnlyWhenAskedFor)
{
    StartIrc();
    IrcParty& bob = Party("bob");
    core->mEchoOwnIRCChat = 0;
    IrcClient& client = Joined();
    client.Say("not echoed");
    client.Emote("still shown");
    EXPECT_EQ(Heard(bob, 2), (Lines{"not echoed", "\x01" "ACTION still shown\x01"}));
    Lines shown = Shown();
    EXPECT_FALSE(Contains(shown, "<ann> not echoed"));
    EXPECT_TRUE(Contains(shown, "* ann still shown"));
}

TEST_F(IrcServer, TopicIsShownWithoutControlCodes)
{
    StartIrc();
    IrcParty& bob = Party("bob");
    bob.Send(std::string("TOPIC ") + kGameChannel + " :\x02" "Final\x02 \x03" "4tonight");
    ASSERT_TRUE(RunEventLoopUntil([&] { return bob.Count("TOPIC") == 1; }, kWait));
    Joined();
    EXPECT_TRUE(WaitShown("Topic is \"Final 4tonight\""));
}

TEST_F(IrcServer, UserListComesInLinesOfSix)
{
    StartIrc();
    for (int i = 1; i <= 12; ++i)
        Party("p" + std::to_string(i), kGameChannel, false);
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return std::all_of(parties.begin(), parties.end(), [](auto& p) { return Ready(*p, kGameChannel); }); },
        kWait));
    Joined();
    ASSERT_TRUE(WaitShown(" #zvk0x00C0FFEE userlist :"));
    Lines shown = Shown();
    auto header = std::find(shown.begin(), shown.end(), " #zvk0x00C0FFEE userlist :");
    ASSERT_GE(shown.end() - header, 4);
    std::vector<size_t> counts;
    std::vector<std::string> names;
    for (auto line = header + 1; line != header + 4; ++line) {
        counts.push_back(size_t(std::count(line->begin(), line->end(), '[')));
        for (size_t at = line->find('['); at != std::string::npos; at = line->find('[', at + 1))
            names.push_back(line->substr(at + 1, line->find(']', at) - at - 1));
    }
    EXPECT_EQ(counts, (std::vector<size_t>{6, 6, 1}));
    std::sort(names.begin(), names.end());
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "ann"));
    EXPECT_EQ(names.size(), 13u);
}

TEST_F(IrcServer, TakenAndRefusedNicksGoDownTheLadder)
{
    StartIrc();
    // Five digits make "zvkuser" longer than the 9 characters the server allows.
    SetRandomSource([] { return 54321; });
    for (const char* nick : {"ann", "ann2", "ann3"})
        Party(nick, "", false);
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return std::all_of(parties.begin(), parties.end(), [](auto& p) { return p->IsRegistered(); }); },
        kWait));
    IrcClient& client = Joined();
    SetRandomSource({});
    EXPECT_EQ(client.mNick, "zvk54321");
    Lines shown = Shown();
    for (const char* refused : {"* ann : ", "* ann2 : ", "* ann3 : ", "* zvkuser54321 : "})
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& s) { return s.find(refused) == 0; }))
            << refused;
}

TEST_F(IrcServer, NicksTheServerMayRefuseOrTake)
{
    struct Case
    {
        const char* nick1;
        const char* registered;
        const char* user;
    };
    const Case cases[] = {
        // Too long for the server: the second nick follows.
        {"annannannann", "ann2", "~annannannann"},
        // A valid nick whose brackets no user name may hold.
        {"[zvk]ann", "[zvk]ann", "~zvkann"},
    };
    StartIrc();
    IrcParty& bob = Party("bob", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nick1);
        chat = std::make_unique<ChatConnection>();
        chat->Connection().mGame = game.get();
        core->mIRCNick1 = c.nick1;
        IrcClient& client = Joined();
        EXPECT_EQ(client.mNick, c.registered);
        bob.ClearLines();
        bob.Send(std::string("WHOIS ") + c.registered);
        ASSERT_TRUE(RunEventLoopUntil([&] { return bob.Count("311") == 1; }, kWait));
        EXPECT_EQ(bob.Lines("311")[0].Param(2), c.user);
    }
}

TEST_F(IrcServer, WelcomeVariantsEndInTheJoin)
{
    struct Case
    {
        const char* name;
        NgircdServer::Options options;
        const char* shown; // besides the join
    };
    const Case cases[] = {
        {"no message of the day", {false, false}, "422 ann :MOTD file is missing"},
        {"a PING before the welcome", {true, true}, "Welcome to the Internet Relay Network ann!~ann@127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chat = std::make_unique<ChatConnection>();
        chat->Connection().mGame = game.get();
        StartIrc(c.options);
        Joined();
        Lines shown = Shown();
        EXPECT_TRUE(Contains(shown, c.shown));
        EXPECT_TRUE(Contains(shown, "ann joined channel #zvk0x00C0FFEE"));
    }
}

TEST_F(IrcServer, NoTextCarriesACommandOfItsOwn)
{
    StartIrc();
    IrcParty& bob = Party("bob");
    IrcClient& client = Joined();
    client.Say(std::string("hi\rPART ") + kGameChannel);
    client.Emote("\x01" "ACTION\x01 dances\nQUIT :x");
    client.Join("#a\nQUIT :x");
    client.Join(kGameChannel);
    client.Say("still here");
    EXPECT_EQ(Heard(bob, 3), (Lines{std::string("hiPART ") + kGameChannel, "\x01" "ACTION ACTION dancesQUIT :x\x01",
                                    "still here"}));
    client.Disconnect("x\r\nNICK y");
    ASSERT_TRUE(RunEventLoopUntil([&] { return !bob.From("ann", "QUIT").empty(); }, kWait));
    EXPECT_EQ(bob.From("ann", "QUIT")[0].Last(), "\"xNICK y\"");
    // Each of these would have shown up at the party.
    EXPECT_TRUE(bob.From("ann", "PART").size() == 1 && bob.From("ann", "PART")[0].Param(0) == kGameChannel);
    EXPECT_TRUE(bob.From("ann", "NICK").empty());
    EXPECT_EQ(bob.From("ann", "QUIT").size(), 1u);
    EXPECT_EQ(ngircd->Log().find("Request too long"), std::string::npos);
}

TEST_F(IrcServer, LongTextArrivesWholeInSeveralMessages)
{
    StartIrc();
    IrcParty& bob = Party("bob");
    IrcClient& client = Joined();
    // 240 characters of 3 bytes each: too long for one line.
    const std::string text = Repeat("\xE2\x82\xAC", 240);
    client.Say(wxString::FromUTF8(text));
    client.Emote(wxString::FromUTF8(text));
    // An over-long line of its own is cut, not refused.
    client.SendLine(wxString::FromUTF8(std::string("PRIVMSG ") + kGameChannel + " :" + Repeat("\xC3\xA9", 300)));
    client.Say("after");
    Lines heard = Heard(bob, 6);
    ASSERT_EQ(heard.size(), 6u);
    EXPECT_EQ(heard[0] + heard[1], text);
    EXPECT_LE(heard[0].size(), 400u);
    const std::string head = "\x01" "ACTION ";
    std::string acted;
    for (const std::string& piece : {heard[2], heard[3]}) {
        ASSERT_EQ(piece.compare(0, head.size(), head), 0) << piece;
        ASSERT_EQ(piece.back(), '\x01');
        acted += piece.substr(head.size(), piece.size() - head.size() - 1);
    }
    EXPECT_EQ(acted, text);
    // The server cuts what it relays at 512 bytes with its prefix; what came
    // before its cut is the line as sent.
    EXPECT_EQ(heard[4].compare(0, 400, Repeat("\xC3\xA9", 200)), 0);
    EXPECT_EQ(heard[5], "after");
    EXPECT_TRUE(client.mJoined);
    EXPECT_EQ(ngircd->Log().find("Request too long"), std::string::npos);
    // Echoed once, whole as far as a lobby line goes.
    Lines shown = Shown();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& s) { return s.find("<ann> ") == 0; }),
              2);
}

TEST_F(IrcServer, TheSessionEndsInEveryWay)
{
    StartIrc();
    IrcParty& bob = Party("bob");
    {
        SCOPED_TRACE("a reason of its own");
        IrcClient& client = Joined();
        client.Disconnect("bye");
        ASSERT_TRUE(RunEventLoopUntil([&] { return bob.From("ann", "QUIT").size() == 1; }, kWait));
        EXPECT_EQ(bob.From("ann", "QUIT")[0].Last(), "\"bye\"");
        EXPECT_TRUE(Contains(Shown(), "Closing connection: bye"));
    }
    {
        SCOPED_TRACE("the viewer leaves");
        chat = std::make_unique<ChatConnection>();
        chat->Connection().mGame = game.get();
        Joined();
        chat->Destroy();
        ASSERT_TRUE(RunEventLoopUntil([&] { return bob.From("ann", "QUIT").size() == 2; }, kWait));
        EXPECT_EQ(bob.From("ann", "QUIT")[1].Last(), "\"ZARVOKAST! IRC session ended automatically.\"");
        Lines shown = chat->Texts("Irc");
        EXPECT_TRUE(std::none_of(shown.begin(), shown.end(),
                                 [](const std::string& s) { return s.find("Closing") == 0; }));
    }
    {
        SCOPED_TRACE("the server goes");
        chat = std::make_unique<ChatConnection>();
        IrcClient& client = Joined();
        ngircd->Stop();
        EXPECT_TRUE(WaitShown("Closing connection: connection lost"));
        EXPECT_EQ(client.mSocket, nullptr);
    }
}

TEST_F(IrcServer, TheLoginNamesTheServerAndNothingElse)
{
    StartIrc();
    IrcParty& bob = Party("bob", "#cQUIT0x00C0FFEE");
    FakeBroadcastServer::Script script;
    script.login->ircHost = "127.0.0.1";
    script.login->ircPort = ngircd->Port();
    script.login->ircChannel = "#c\r\nQUIT";
    FakeBroadcastServer broadcast(script);
    ASSERT_TRUE(broadcast.IsListening()) << broadcast.Error();
    // The login's user with line ends of its own.
    core->mServerHistory.AddFileToHistory("zvk://te\r\nster@127.0.0.1:" + std::to_string(broadcast.Port()));
    wxIPV4address address;
    address.Hostname("127.0.0.1");
    address.Service(broadcast.Port());
    core->ConnectServer(address, true);
    ASSERT_TRUE(RunEventLoopUntil([&] { return core->mConnectionState == ClientCore::STATE_LOGGED_IN; }, kWait));
    EXPECT_EQ(core->mIrcServer.mChannel, "#c\r\nQUIT");
    IrcClient& client = Joined();
    EXPECT_EQ(client.mChannel, "#cQUIT0x00C0FFEE");
    EXPECT_EQ(Shown().front(), "Trying to connect to 127.0.0.1:" + std::to_string(ngircd->Port()));
    bob.Send("WHOIS ann");
    ASSERT_TRUE(RunEventLoopUntil([&] { return bob.Count("311") == 1; }, kWait));
    EXPECT_EQ(bob.Lines("311")[0].Last(), "zvk -- tester -- (Zarvokast - Client 0.97.01)");
    EXPECT_TRUE(bob.From("ann", "QUIT").empty());
}
