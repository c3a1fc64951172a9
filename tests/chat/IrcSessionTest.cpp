// The IRC bridge end to end: the login of the fake broadcast server names a
// real ngircd, a fake Warcraft III joins a game's lobby and types, and a
// second party on the server sees the channel.
#include "chat/CommandRegistry.h"
#include "chat/IrcClient.h"
#include "core/ClientCore.h"
#include "tests/peers/FakeBroadcastServer.h"
#include "tests/peers/IrcParty.h"
#include "tests/peers/NgircdServer.h"
#include "tests/support/Bytes.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/EventLoop.h"
#include "tests/support/SessionFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Fake = FakeWarcraftSession;

namespace {

using Lines = std::vector<std::string>;

constexpr u32 kGame = 0x00ABCDEF;
// The login's channel prefix "#zvk" followed by the game id as 0x and eight hex digits, so it has
// to change together with kGame.
constexpr const char* kChannel = "#zvk0x00ABCDEF";
// ngircd takes about three lines a second from one client.
constexpr auto kWait = 20s;

GameDetails Details()
{
    // The local pid is that of the observer, so the person at the fake's keyboard is Viewer and
    // not the player Alpha.
    DetailsBuilder b;
    b.Player(1, "Alpha", 0, 1, 3).Observer(2, "Viewer");
    return b.LocalPid(2).Build();
}

// Counts pieces and not bytes: the three-byte piece used below, taken 240 times, gives 720 bytes.
// A count of 0 gives an empty string.
std::string Repeat(const std::string& piece, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// The port is known only once ngircd runs, so this is called after its start and not when the
// fixture is built.
FakeBroadcastServer::Script LoginNaming(uint16_t ircPort)
{
    FakeBroadcastServer::Script script;
    script.login->ircHost = "127.0.0.1";
    script.login->ircPort = ircPort;
    script.login->ircChannel = "#zvk";
    return script;
}

class IrcSession : public SessionFixture
{
protected:
    // No party in these tests takes the nick ann, so the client gets its first choice and the
    // tests can look for ann by name.
    std::string ExtraIni() const override
    {
        return "file1=" + broadcast.Entry("viewer") +
               "\n[Misc]\nQuickStart=0\n[Irc]\nIRCNick1=ann\nIRCNick2=ann2\nIRCNick3=ann3\n";
    }
    // The order matters: ngircd's port goes into the login script, the script has to be set before
    // the client connects, and the game is offered only after the server's empty list has been
    // handled.
    void SetUp() override
    {
        ASSERT_TRUE(ngircd.Start()) << ngircd.Error();
        broadcast.SetScript(LoginNaming(ngircd.Port()));
        ASSERT_TRUE(broadcast.IsListening()) << broadcast.Error();
        SessionFixture::SetUp();
        RegisterCommands();
        wxIPV4address address;
        address.Hostname("127.0.0.1");
        address.Service(broadcast.Port());
        core->ConnectServer(address, true);
        // The login names the IRC server; its empty game list is handled
        // before the test's game joins the store.
        ASSERT_TRUE(fake.WaitUntil([&] { return log->Contains("Got GameList with 0 games"); }, 5000ms));
        // The later commands connect to the server named by the login, so its port must have
        // arrived before the lobby is joined.
        ASSERT_EQ(core->mIrcServer.mPort, ngircd.Port());
        ASSERT_NE(Offer(kGame, "Final", Details(), true), nullptr);
        ASSERT_TRUE(JoinLobby(kGame));
    }
    // The base teardown runs while the parties and both servers still exist. The parties go next,
    // and ngircd last, when the fixture's members are destroyed.
    void TearDown() override
    {
        SessionFixture::TearDown();
        parties.clear();
    }

    // A failed send ends only this helper, not the test that called it; the test then fails at its
    // next wait.
    void Type(const std::string& text) { ASSERT_TRUE(fake.Send(Fake::ChatToHost(0x10, text))); }
    // The lobby lines of that label the fake got, the label taken off.
    Lines Got(const std::string& label)
    {
        // Nothing is trimmed after the bracket: "[Irc]<ann> hello all" becomes "<ann> hello all".
        const std::string head = "[" + label + "]";
        Lines out;
        for (const std::string& text : fake.ChatTexts())
            if (text.compare(0, head.size(), head) == 0)
                out.push_back(text.substr(head.size()));
        return out;
    }
    // Searches all lines got so far for an exact match, so a line that already came once satisfies
    // it at once. To wait for a repeat, count the lines instead.
    bool WaitGot(const std::string& label, const std::string& line)
    {
        return fake.WaitUntil(
            [&] {
                Lines got = Got(label);
                return std::find(got.begin(), got.end(), line) != got.end();
            },
            kWait);
    }
    // Returns once the join is confirmed, so the party sees what happens in the channel from then
    // on. The reference stays valid when more parties are added, because the vector holds
    // pointers.
    IrcParty& Party(const std::string& nick, const std::string& channel)
    {
        parties.push_back(std::make_unique<IrcParty>());
        IrcParty& party = *parties.back();
        EXPECT_TRUE(party.Start(ngircd.Port(), nick, channel)) << party.Error();
        EXPECT_TRUE(fake.WaitUntil([&] { return party.IsJoined(); }, kWait));
        return party;
    }
    // The count covers all messages from ann since the party joined, not just new ones. After a
    // timeout the shorter list is returned, so check its size before indexing.
    Lines Heard(IrcParty& party, size_t count)
    {
        EXPECT_TRUE(fake.WaitUntil([&] { return party.MessagesFrom("ann").size() >= count; }, kWait));
        return party.MessagesFrom("ann");
    }
    // Null both without a connection to the game and without an IRC session on it. The connection
    // keeps ownership.
    IrcClient* Client()
    {
        ClientConnection* connection = Connection(kGame);
        return connection ? connection->mIrcClient.get() : nullptr;
    }

    // Members are destroyed in reverse order, so the parties go before the servers they talk to.
    NgircdServer ngircd;
    FakeBroadcastServer broadcast;
    std::vector<std::unique_ptr<IrcParty>> parties;
};

} // namespace

TEST_F(IrcSession, TheViewerTalksToTheChannelOfTheGame)
{
    IrcParty& bob = Party("bob", kChannel);
    // The literal is split after \x02 because the F of Final would otherwise be read as a further
    // hex digit; "\x01" "ACTION" is split for the same reason.
    bob.Send(std::string("TOPIC ") + kChannel + " :\x02" "Final\x02 tonight");
    // The topic must be set before ann joins, since she is expected to be shown it on joining.
    ASSERT_TRUE(fake.WaitUntil([&] { return bob.Count("TOPIC") == 1; }, kWait));

    // Chat before the join is confirmed has nowhere to go.
    ASSERT_TRUE(fake.Send(Concat({Fake::ChatToHost(0x10, "/ircinit"), Fake::ChatToHost(0x10, "too early")})));
    // Both lines went out in one send, so the second is handled while the session is still
    // connecting.
    ASSERT_TRUE(WaitGot("ZVK", "No chat interface to talk to"));
    EXPECT_EQ(Got("Irc").front(), "Trying to connect to 127.0.0.1:" + std::to_string(ngircd.Port()));
    ASSERT_TRUE(WaitGot("Irc", std::string("ann joined channel ") + kChannel));
    EXPECT_TRUE(WaitGot("Irc", "Topic is \"Final tonight\""));

    Type("hello all");
    Type("/me waves");
    // /me travels as a CTCP ACTION between \x01 bytes, while the lobby shows it as "* ann waves".
    EXPECT_EQ(Heard(bob, 2), (Lines{"hello all", "\x01" "ACTION waves\x01"}));
    EXPECT_TRUE(WaitGot("Irc", "<ann> hello all"));
    EXPECT_TRUE(WaitGot("Irc", "* ann waves"));
    // With the echo off the channel still gets the text, but the viewer's own lobby must not show
    // it.
    core->mEchoOwnIRCChat = 0;
    Type("quietly");
    EXPECT_EQ(Heard(bob, 3).back(), "quietly");

    struct Case
    {
        std::string sent; // by the party
        std::string shown;
    };
    const Case cases[] = {
        {std::string("PRIVMSG ") + kChannel + " :hi \x02viewer", "<bob> hi viewer"},
        {std::string("PRIVMSG ") + kChannel + " :\x01" "ACTION cheers\x01", "* bob cheers"},
        {"PRIVMSG ann :\x01VERSION\x01", "*(VERSION\x01) bob "},
        {std::string("PART ") + kChannel + " :brb", "bob left channel brb"},
        {std::string("JOIN ") + kChannel, std::string("bob joined channel ") + kChannel},
    };
    // The order of the cases counts: bob parts and then joins again, and he has to be back in the
    // channel to see ann quit at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        bob.Send(c.sent);
        EXPECT_TRUE(WaitGot("Irc", c.shown));
    }
    IrcParty& carol = Party("carol", kChannel);
    EXPECT_TRUE(WaitGot("Irc", std::string("carol joined channel ") + kChannel));
    carol.Send("QUIT :gone");
    EXPECT_TRUE(WaitGot("Irc", "carol quit: \"gone\""));
    // Later lines have arrived by now, so a missing "quietly" is really suppressed and not merely
    // late.
    Lines shown = Got("Irc");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "<ann> quietly"), 0);

    // The viewer leaves: the session ends with the destructor's reason and
    // no line is left to show.
    log->lines.clear();
    ASSERT_TRUE(Leave(kGame));
    ASSERT_TRUE(RunEventLoopUntil([&] { return !bob.From("ann", "QUIT").empty(); }, kWait));
    // The inner quotes are added on the way: carol's plain "QUIT :gone" was shown with them too.
    EXPECT_EQ(bob.From("ann", "QUIT")[0].Last(), "\"ZARVOKAST! IRC session ended automatically.\"");
    EXPECT_FALSE(log->Contains("Closing connection"));
}

// Puts CR and LF inside typed text with an IRC command behind them, and judges by what bob
// receives whether the server saw a second command.
TEST_F(IrcSession, TypedTextNeverBecomesACommandAndLongTextArrivesWhole)
{
    IrcParty& bob = Party("bob", kChannel);
    Type("/ircinit");
    ASSERT_TRUE(WaitGot("Irc", std::string("ann joined channel ") + kChannel));

    // The CR is dropped and the rest stays in the same message, so bob hears "hiPART " and the
    // channel name.
    Type(std::string("hi\rPART ") + kChannel);
    Type("/join #a\nQUIT :x");
    Type(std::string("/j ") + kChannel);
    // Chat waits for the second join of the channel to be confirmed.
    const std::string joined = std::string("ann joined channel ") + kChannel;
    // WaitGot would be satisfied by the first join, hence the count.
    ASSERT_TRUE(fake.WaitUntil(
        [&] {
            Lines got = Got("Irc");
            return std::count(got.begin(), got.end(), joined) == 2;
        },
        kWait));
    // 240 lobby characters of 3 bytes each.
    const std::string text = Repeat("\xE2\x82\xAC", 240);
    Type(text);
    Lines heard = Heard(bob, 3);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], std::string("hiPART ") + kChannel);
    // Checks that nothing is lost or doubled at the split, wherever it falls.
    EXPECT_EQ(heard[1] + heard[2], text);
    // The one part is that of /join; nobody quit.
    ASSERT_EQ(bob.From("ann", "PART").size(), 1u);
    EXPECT_EQ(bob.From("ann", "PART")[0].Param(0), kChannel);
    EXPECT_TRUE(bob.From("ann", "QUIT").empty());

    // The text after /shut becomes the quit reason. With CR and LF removed, "x\r\nNICK y" is the
    // single reason "xNICK y".
    Type("/shut x\r\nNICK y");
    ASSERT_TRUE(fake.WaitUntil([&] { return !bob.From("ann", "QUIT").empty(); }, kWait));
    EXPECT_EQ(bob.From("ann", "QUIT")[0].Last(), "\"xNICK y\"");
    EXPECT_TRUE(bob.From("ann", "NICK").empty());
    EXPECT_EQ(Client(), nullptr);
    EXPECT_TRUE(fake.WaitUntil(
        [&] {
            Lines got = Got("Irc");
            return std::any_of(got.begin(), got.end(),
                               [](const std::string& s) { return s.find("Closing connection: x") == 0; });
        },
        kWait));

    // A new session after /shut.
    Type("/irc");
    // The three joins are the first one, the return by /j and the one of this new session.
    ASSERT_TRUE(fake.WaitUntil([&] { return bob.From("ann", "JOIN").size() == 3; }, kWait));
    Lines shown = Got("Irc");
    // One line for /ircinit and one for /irc; /join and /j stay on the existing connection.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Trying to connect to 127.0.0.1:" + std::to_string(ngircd.Port())),
              2);
    EXPECT_EQ(ngircd.Log().find("Request too long"), std::string::npos);
}
