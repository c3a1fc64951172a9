// What the IRC client does with each line a server sends, and how it cuts
// the bytes it reads into lines: fed to it directly, without a server.
#include "records/Clock.h"
#include "tests/chat/IrcFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// Gives "n1 n2 n3" for 1 to 3, both ends included, with no blank at the end.
std::string Names(int from, int to)
{
    std::string out;
    for (int i = from; i <= to; ++i)
        out += (out.empty() ? "" : " ") + std::string("n") + std::to_string(i);
    return out;
}

// The matching shown form. Each name is followed by a blank, the last one too, so 13 to 13 gives
// "[n13] ".
std::string Bracketed(int from, int to)
{
    std::string out;
    for (int i = from; i <= to; ++i)
        out += "[n" + std::to_string(i) + "] ";
    return out;
}

} // namespace

class IrcLines : public IrcFixture
{};

TEST_F(IrcLines, EachCommandShowsWhatTheServerSaid)
{
    struct Case
    {
        const char* name;
        Lines in;
        Lines shown;
        bool joined; // afterwards
    };
    // Each row starts with the nick ann and not joined. Only ann's own JOIN sets the flag and only
    // her own PART clears it; what bob does is shown but leaves it alone. A user list is shown as
    // a heading and then six names to a line, so 13 names make lines of 6, 6 and 1. Lines without
    // special treatment are shown with just the server's prefix removed.
    const Case cases[] = {
        {"welcome sets the nick", {":irc.test 001 ann2 :Welcome to the net"}, {"Welcome to the net"}, false},
        {"quiet numerics",
         {":s 002 a :x", ":s 003 a :x", ":s 004 a x", ":s 005 a x :y", ":s 251 a :x", ":s 252 a 1 :x",
          ":s 253 a 1 :x", ":s 254 a 1 :x", ":s 255 a :x", ":s 333 a #c b 1", ":s 366 a #c :x", ":s 372 a :x",
          ":s 375 a :x"},
         {},
         false},
        {"any other line without its prefix",
         {":irc.test 250 ann :Highest connection count", "ERROR :Closing link", ":s 999"},
         {"250 ann :Highest connection count", "ERROR :Closing link", "999"},
         false},
        {"notices to AUTH only",
         {":irc.test NOTICE AUTH :*** Looking up", "NOTICE auth  :*** lower case", ":bob!b@h NOTICE ann :psst",
          ":bob!b@h NOTICE #zvk :all"},
         {"*** Looking up", "*** lower case"},
         false},
        {"own join in any letter case", {":ANN!a@h JOIN :#zvk"}, {"ANN joined channel #zvk"}, true},
        {"another's join", {":bob!b@h JOIN :#zvk"}, {"bob joined channel #zvk"}, false},
        {"own part is silent", {":ann!a@h JOIN :#zvk", ":ann!a@h PART #zvk :bye"}, {"ann joined channel #zvk"}, false},
        {"another's part and quit",
         {":ann!a@h JOIN :#zvk", ":bob!b@h PART #zvk :later", ":bob!b@h QUIT :gone home"},
         {"ann joined channel #zvk", "bob left channel later", "bob quit: gone home"},
         true},
        {"13 names in lines of six",
         {":irc.test 353 ann = #zvk :" + Names(1, 13)},
         {" #zvk userlist :", Bracketed(1, 6), Bracketed(7, 12), Bracketed(13, 13)},
         false},
        {"six names in one line", {":s 353 ann = #zvk :" + Names(1, 6)}, {" #zvk userlist :", Bracketed(1, 6)}, false},
        {"topic without control codes",
         {":irc.test 332 ann #zvk :\x02" "bold\x02 and \x03" "4red\x01"},
         {"Topic is \"bold and 4red\""},
         false},
        {"nick change", {":bob!b@h NICK :robert"}, {"* bob is now known as robert"}, false},
        {"channel and private messages look alike",
         {":bob!b@h PRIVMSG #zvk :hi \x02there", ":bob!b@h PRIVMSG ann :hi there", ":bob!b@h privmsg #zvk :lower"},
         {"<bob> hi there", "<bob> hi there", "<bob> lower"},
         false},
        {"CTCP",
         {":bob!b@h PRIVMSG #zvk :\x01" "ACTION waves \x02slowly\x01", ":bob!b@h PRIVMSG ann :\x01VERSION\x01",
          ":bob!b@h PRIVMSG ann :\x01PING 123\x01"},
         {"* bob waves slowly", "*(VERSION\x01) bob ", "*(PING) bob 123"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the shown lines and the joined flag must start afresh, so each row gets a new
        // connection and a new client.
        chat = std::make_unique<ChatConnection>();
        ASSERT_TRUE(chat->IsOk());
        IrcClient& client = NewClient();
        // Set by hand, since no registration takes place; the client compares it with the sender
        // to tell its own JOIN and PART from another's.
        client.mNick = "ann";
        for (const std::string& line : c.in)
            client.HandleLine(wxString::FromUTF8(line));
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(client.mJoined, c.joined);
    }
}

TEST_F(IrcLines, WelcomeTakesTheNickTheServerConfirms)
{
    IrcClient& client = NewClient();
    client.mNick = "ann";
    // Two blanks follow the nick; neither may end up in it.
    client.HandleLine(":irc.test 001 zvk123  :Welcome");
    EXPECT_EQ(client.mNick, "zvk123");
    // Someone's nick change, the client's own included, leaves it alone.
    client.HandleLine(":zvk123!a@h NICK :other");
    EXPECT_EQ(client.mNick, "zvk123");
}

TEST_F(IrcLines, EndOfWelcomeJoinsTheGamesChannel)
{
    struct Case
    {
        const char* line;
        bool withGame;
        const char* channel;
        Lines shown;
    };
    // With a game the channel is the server's "#zvk" plus the game id, "#zvk0x00C0FFEE"; without
    // one it is "#zvk" alone. Both numerics trigger the join, but 376 is silent while 422 is also
    // shown.
    const Case cases[] = {
        {":irc.test 376 ann :End of MOTD command", true, kGameChannel, {}},
        {":irc.test 376 ann :End of MOTD command", false, "#zvk", {}},
        // Without a message of the day the server ends its welcome with 422.
        {":irc.test 422 ann :MOTD file is missing", true, kGameChannel, {"422 ann :MOTD file is missing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        chat = std::make_unique<ChatConnection>();
        chat->Connection().mGame = c.withGame ? game.get() : nullptr;
        UseServer("127.0.0.1", 6667, "#zvk");
        IrcClient& client = NewClient();
        client.HandleLine(c.line);
        EXPECT_EQ(client.mChannel, c.channel);
        EXPECT_EQ(Shown(), c.shown);
    }
}

TEST_F(IrcLines, RefusedNicksGoDownTheLadder)
{
    // Random nicks use the low 16 bits of this number: 0x12345 becomes 0x2345, which is 9029.
    int random = 0x12345;
    SetRandomSource([&] { return random; });
    struct Case
    {
        const char* name;
        const char* nick2;
        Lines answers;
        Lines nicks; // after each answer
    };
    // Each refusal moves one step on: second nick, third nick, then a random one. The random
    // source is fixed, so a further refusal gives zvkuser9029 again. One 432 is enough to shorten
    // the random nicks from then on to zvk9029, even if the refusal that leads to the random nick
    // is a 433.
    const Case cases[] = {
        {"taken three times",
         "ann2",
         {":s 433 * ann :Nickname already in use", ":s 433 * ann2 :x", ":s 433 * ann3 :x", ":s 433 * zvkuser9029 :x"},
         {"ann2", "ann3", "zvkuser9029", "zvkuser9029"}},
        {"an empty nick is skipped", "", {":s 433 * ann :x", ":s 433 * ann3 :x"}, {"ann3", "zvkuser9029"}},
        {"erroneous and missing nicks count as taken",
         "ann2",
         {":s 432 * ann :Erroneous", ":s 431 :No nickname given", ":s 433 * ann3 :x"},
         {"ann2", "ann3", "zvk9029"}},
        {"after an erroneous one random nicks are short",
         "ann2",
         {":s 433 * ann :x", ":s 433 * ann2 :x", ":s 433 * ann3 :x", ":s 432 * zvkuser9029 :Nickname too long"},
         {"ann2", "ann3", "zvkuser9029", "zvk9029"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->mIRCNick2 = c.nick2;
        // A new client for each row, so neither the attempt count nor an earlier erroneous nick
        // carries over.
        IrcClient& client = NewClient();
        // Puts the client where the first nick has been tried, so the next refusal moves on to the
        // second.
        client.mNickAttempt = 1;
        client.mNick = "ann";
        for (size_t i = 0; i < c.answers.size(); ++i) {
            client.HandleLine(c.answers[i]);
            EXPECT_EQ(client.mNick, c.nicks[i]) << c.answers[i];
        }
    }
    // The source refers to a local variable of this test and must not stay installed after it
    // returns.
    SetRandomSource({});
}

TEST_F(IrcLines, TakenNickIsShownWithTheServersText)
{
    IrcClient& client = NewClient();
    client.mNickAttempt = 1;
    client.HandleLine(":irc.test 433 * ann  :Nickname already in use");
    EXPECT_EQ(Shown(), Lines{"* ann : Nickname already in use"});
}

TEST_F(IrcLines, RandomNicksComeFromTheGeneratorSeededByTheClock)
{
    ManualClock clock;
    auto randomNick = [&](u32 now) {
        // The time is set before the client is made, so the client starts at that time.
        clock.Set(now);
        IrcClient& client = NewClient();
        // The three configured nicks count as used up, so a single refusal leads straight to a
        // random one.
        client.mNickAttempt = 3;
        client.HandleLine(":s 433 * x :x");
        return client.mNick;
    };
    EXPECT_EQ(randomNick(1234), randomNick(1234));
    // Over many start times the numbers spread over 0 to 65535.
    bool fiveDigits = false;
    // Stops at the first number with five digits. Of the 65536 possible numbers 55536 have five,
    // so 50 different start times are ample if the numbers really spread.
    for (u32 now = 1; now <= 50 && !fiveDigits; ++now) {
        wxString nick = randomNick(now * 7919);
        ASSERT_TRUE(nick.StartsWith("zvkuser")) << nick;
        long number = -1;
        // Skips the seven letters of "zvkuser"; what remains must be a number and nothing else.
        ASSERT_TRUE(nick.Mid(7).ToLong(&number)) << nick;
        EXPECT_GE(number, 0);
        EXPECT_LE(number, 0xFFFF);
        fiveDigits = number >= 10000;
    }
    EXPECT_TRUE(fiveDigits);
}

TEST_F(IrcLines, ReadBytesAreCutIntoLines)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> reads;
        Lines shown;
        size_t heldAfter; // bytes without a line end kept
    };
    const std::string one = ":b!u@h PRIVMSG #c :one";
    const std::string two = ":b!u@h PRIVMSG #c :two";
    // CR, LF and runs of them all end a line, and empty lines between them are not shown. The row
    // with NULs gives its length of 25 explicitly, because a string built from the literal alone
    // would stop at the first NUL. The byte E9 is not valid UTF-8 by itself, so it is read as
    // Latin-1 and shown as C3 A9.
    const Case cases[] = {
        {"two lines in one read", {one + "\r\n" + two + "\r\n"}, {"<b> one", "<b> two"}, 0},
        {"a line over two reads", {one.substr(0, 9), one.substr(9) + "\r\n"}, {"<b> one"}, 0},
        {"a run of line ends is one", {one + "\r\n\r\n\n\r" + two + "\n"}, {"<b> one", "<b> two"}, 0},
        {"CR and LF in different reads", {one + "\r", "\n" + two + "\r\n"}, {"<b> one", "<b> two"}, 0},
        {"no line end yet", {one}, {}, one.size()},
        {"the tail waits", {one + "\n" + two.substr(0, 5)}, {"<b> one"}, 5},
        {"NULs are dropped", {std::string(":b!u@h PRIVMSG #c :o\0ne\n\0", 25)}, {"<b> one"}, 0},
        {"text that is no UTF-8 is Latin-1", {":b!u@h PRIVMSG #c :caf\xE9\n"}, {"<b> caf\xC3\xA9"}, 0},
        {"UTF-8 stays UTF-8", {":b!u@h PRIVMSG #c :caf\xC3\xA9\n"}, {"<b> caf\xC3\xA9"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chat = std::make_unique<ChatConnection>();
        IrcClient& client = NewClient();
        std::string lastRead;
        for (const std::string& read : c.reads) {
            client.ReceiveBytes(read.data(), read.size());
            // The last read is enough to check the kept bytes, since in these rows they all come
            // from it.
            lastRead = read;
        }
        EXPECT_EQ(Shown(), c.shown);
        // Has to hold before the next check, which takes this count as the length to read from the
        // buffer.
        ASSERT_EQ(client.mBuffered, c.heldAfter);
        // The tail sits at the front of the buffer.
        EXPECT_EQ(std::string(client.mBuffer, client.mBuffered), lastRead.substr(lastRead.size() - c.heldAfter));
    }
}

TEST_F(IrcLines, AFullBufferWithoutLineEndIsDiscarded)
{
    LogCapture log;
    IrcClient& client = NewClient();
    // More than the 4096 bytes after which the client gives up: those are thrown away and the
    // other 904 are kept as the start of a line.
    const std::string junk(5000, 'x');
    client.ReceiveBytes(junk.data(), junk.size());
    EXPECT_TRUE(log.Contains("4096 bytes without a line end discarded"));
    EXPECT_EQ(client.mBuffered, 5000u - 4096u);
    // The line end in front closes the 904 left-over characters, so the message behind it is read
    // as a line of its own.
    const std::string after = "\r\n:b!u@h PRIVMSG #c :after\r\n";
    client.ReceiveBytes(after.data(), after.size());
    Lines shown = Shown();
    // Two lines only: the left-over one is cut to 235 characters, not spread over several lines.
    ASSERT_EQ(shown.size(), 2u);
    // The rest of the long line is one line of its own; the next line is whole.
    EXPECT_EQ(shown[0], std::string(240 - 5, 'x'));
    EXPECT_EQ(shown[1], "<b> after");
    EXPECT_EQ(client.mBuffered, 0u);
}

TEST_F(IrcLines, ControlCodesAreRemoved)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Only the codes 1, 2 and 3 are removed. The digits of a colour code stay, so \x03 followed by
    // 12c leaves "12c", and codes such as \x04 and \x0F pass through. The literals are split
    // because a hex escape takes in every hex digit after it: "\x02b" would be one character.
    const Case cases[] = {
        {"\x01\x02\x03", ""},
        {"a\x02" "b\x03" "12c\x01", "ab12c"},
        {"\x04\x0F\x16keep", "\x04\x0F\x16keep"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        wxString text = c.in;
        // Changes the text in place.
        IrcClient::StripControlCodes(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST_F(IrcLines, NothingIsSaidBeforeTheJoinIsConfirmed)
{
    IrcClient& client = NewClient();
    client.mNick = "ann";
    // A channel is set but no JOIN has been confirmed, so the flag, not the channel name, is what
    // holds the chat back.
    client.mChannel = "#zvk";
    client.Say("too early");
    client.Emote("waves");
    // The action is shown all the same; the chat is not.
    EXPECT_EQ(Shown(), Lines{"* ann waves"});
}
