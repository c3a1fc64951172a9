/*
 * Checks the chat lines a ClientConnection writes to its client, and how it picks the speakers and
 * the time of day. The fixture joins the connection to one end of a loopback pair: a test sends
 * through the connection, Received collects whole messages at the other end, and Texts takes the
 * strings out of them. The tables reuse one connection for several cases, so a case sets the
 * fields it depends on and reads its own messages before the next begins.
 */
#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/LanGameHost.h"
#include "lanhost/SessionClientSocket.h"
#include "records/GameInfo.h"
#include "records/GameRecord.h"
#include "tests/peers/W3gsMessage.h"
#include "tests/support/Bytes.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/W3gsRecords.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::chrono_literals;

namespace {

// svChatFromHost as Warcraft III reads it, built by hand.
std::vector<u8> ChatMessage(u8 sender, bool inGame, const std::string& utf8)
{
    return W3gsRecords::Chat(0x0F, sender, utf8, {0xFF}, inGame ? 0x20 : 0x10);
}

std::string Repeat(const std::string& piece, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// A connection whose socket is one end of a loopback pair; the test reads the
// other end as Warcraft III would.
class ChatOutput : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        core = StartCore();
        ASSERT_NE(core, nullptr);
        game = std::make_unique<GameRecord>(0x1234);
        game->mName = "Final";
        connection = std::make_unique<ClientConnection>();
        connection->mGame = game.get();
        pair = LoopbackSockets::Connect(0, std::make_unique<SessionClientSocket>());
        ASSERT_TRUE(pair.IsOk());
        // The socket passed to Connect becomes the local end, which is why the cast may name its
        // type. release() takes it out of the pair, so the pair no longer deletes it.
        connection->mSocket = static_cast<SessionClientSocket*>(pair.local.release());
    }
    void TearDown() override
    {
        // The connection goes first, while the record its plain mGame pointer refers to still
        // exists.
        connection.reset();
        game.reset();
        CoreFixture::TearDown();
    }

    // The messages that reached the peer: count of them, or what came in 200 ms.
    std::vector<W3gsMessage> Received(size_t count)
    {
        std::vector<W3gsMessage> out;
        // Two seconds bound the wait, so a missing message ends in a short result and not in a
        // hang.
        auto deadline = std::chrono::steady_clock::now() + 2s;
        while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
            pair.peer->WaitForRead(0, 10);
            std::vector<u8> more = pair.DrainPeer();
            pending.insert(pending.end(), more.begin(), more.end());
            // Split appends the complete messages to out and returns the bytes they took. The rest
            // is the start of a message still on its way and stays in pending, even for the next
            // call. One read may bring several messages, so out can end up longer than count.
            size_t used = W3gsMessage::Split(pending.data(), pending.size(), out);
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(used));
        }
        return out;
    }
    // Works for messages with exactly one receiver: the four bytes skipped are receiver count,
    // receiver, sender and flag. After the four-byte header the flag is thus byte 7, and the game
    // form has a 32-bit field before its text.
    std::vector<std::string> Texts(const std::vector<W3gsMessage>& messages) const
    {
        std::vector<std::string> texts;
        for (const auto& m : messages) {
            W3gsReader body = m.Body();
            body.Bytes(4);
            if (m.bytes[7] == 0x20)
                body.U32();
            texts.push_back(body.CString());
        }
        return texts;
    }

    ClientCore* core = nullptr;
    std::unique_ptr<GameRecord> game;
    std::unique_ptr<ClientConnection> connection;
    LoopbackSockets pair;
    std::vector<u8> pending;
};

} // namespace

// Lobby lines start with a bracketed name and use the system role's sender whatever labels are
// set; game lines are label, prefix, text and postfix, spoken by the role's own player.
TEST_F(ChatOutput, DecoratesEachRoleForLobbyAndGame)
{
    struct Case
    {
        const char* name;
        int role; // ChatRoleSystem or ChatRoleIrc
        bool inGame;
        std::string text; // UTF-8
        std::string expected;
        u8 sender;
    };
    const std::string x300(300, 'x');
    // The limits apply to the decorated line. In the lobby "[ZVK]" takes 5 of 240 characters and
    // leaves 235. In the game "(I)<" takes 4 of 127 and leaves 123, so the postfix is cut off.
    // "[ZVK] {" takes 7, so 120 two-byte letters fit and the text fills 247 bytes.
    const Case cases[] = {
        {"lobby system line: the prompt in brackets, no blank", ChatRoleSystem, false, "hello", "[ZVK]hello",
         5},
        {"lobby IRC line speaks as the system role", ChatRoleIrc, false, "hi", "[Irc]hi", 5},
        {"game system line: label, prefix and postfix around the text", ChatRoleSystem, true, "status",
         "[ZVK] {status}", 5},
        {"game IRC line speaks as its own role", ChatRoleIrc, true, "yo", "(I)<yo>", 7},
        {"lobby line cut to 240 characters after decoration", ChatRoleSystem, false, x300,
         "[ZVK]" + std::string(235, 'x'), 5},
        {"game line cut to 127 characters after decoration", ChatRoleIrc, true, x300,
         "(I)<" + std::string(123, 'x'), 7},
        {"the limit counts characters, the length UTF-8 bytes", ChatRoleSystem, true, Repeat("\xC3\xA4", 130),
         "[ZVK] {" + Repeat("\xC3\xA4", 120), 5},
        {"lobby non-ASCII", ChatRoleSystem, false, Repeat("\xE2\x82\xAC", 3),
         "[ZVK]" + Repeat("\xE2\x82\xAC", 3), 5},
    };
    core->mPrompt[ClientCore::PROMPT_PREFIX][ChatRoleSystem] = "{";
    core->mPrompt[ClientCore::PROMPT_POSTFIX][ChatRoleSystem] = "}";
    core->mPrompt[ClientCore::PROMPT_PREFIX][ChatRoleIrc] = "<";
    core->mPrompt[ClientCore::PROMPT_POSTFIX][ChatRoleIrc] = ">";
    connection->mSenders[ChatRoleSystem] = {5, "[ZVK] "};
    connection->mSenders[ChatRoleIrc] = {7, "(I)"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connection->mInGame = c.inGame;
        wxString text = wxString::FromUTF8(c.text);
        if (c.role == ChatRoleSystem)
            connection->SendSystemMessage(text);
        else
            connection->SendIrcMessage(text);
        std::vector<W3gsMessage> got = Received(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(Hex(got[0].bytes), Hex(ChatMessage(c.sender, c.inGame, c.expected)));
    }
}

// Four header bytes, four for receiver count, receiver, sender and flag, ten for the decorated
// text and one for its NUL make 19.
TEST_F(ChatOutput, LobbyLineOfFiveCharactersIsNineteenBytes)
{
    connection->SendSystemMessage("hello");
    std::vector<W3gsMessage> got = Received(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes.size(), 19u);
    EXPECT_EQ(Hex(got[0].bytes), Hex(ChatMessage(1, false, "[ZVK]hello")))
        << "role 0 speaks as player 1 at first";
}

TEST_F(ChatOutput, LogsTheUndecoratedTextAndNothingWithoutSocket)
{
    {
        LogCapture log;
        // The percent signs must come through unchanged in the log and at the peer: chat text is
        // data, not a format string.
        connection->SendSystemMessage("50% done %s");
        connection->SendIrcMessage("hi");
        EXPECT_EQ(log.Texts(),
                  (std::vector<wxString>{"Send system msg: '50% done %s'", "Send irc msg: 'hi'"}));
    }
    EXPECT_EQ(Texts(Received(2)), (std::vector<std::string>{"[ZVK]50% done %s", "[Irc]hi"}));

    // This connection was given no socket, so a logged line stands for one that had somewhere to
    // go.
    ClientConnection unattached;
    LogCapture log;
    unattached.SendSystemMessage("nobody");
    unattached.SendIrcMessage("nobody");
    EXPECT_TRUE(log.lines.empty());
}

// The welcome in its two stages, each once; the second shows the first when
// it has not been shown.
TEST_F(ChatOutput, WelcomeStagesShowTheHelpOrTheMissingMap)
{
    struct Case
    {
        const char* name;
        bool validated;
        bool withInfo;
        // Passed to ShowWelcome in this order. {2} alone still gives the line of stage 1 first,
        // and in {1, 1, 2, 2, 1} the repeats and the step back add nothing.
        std::vector<int> stages;
        std::vector<std::string> lines;
    };
    const std::string welcome = "[ZVK]Welcome to Zarvokast game 'Final', ";
    const std::string hyphens = "[ZVK]" + std::string(47, '-');
    const Case cases[] = {
        {"map found",
         true,
         true,
         {1, 2},
         {welcome, "[ZVK]Type /help for help, and /start to start the game.",
          "[ZVK]Use /ircinit to connect to the IRC.", hyphens}},
        {"map missing",
         false,
         true,
         {1, 2},
         {welcome, hyphens,
          "[ZVK]Could not find map 'Maps\\(2)EchoIsles.w3x'! Auto map download is not supported."}},
        {"map missing, no game information", false, false, {2}, {welcome, hyphens, "[ZVK]No GameInfo!"}},
        {"each stage once",
         true,
         true,
         {1, 1, 2, 2, 1},
         {welcome, "[ZVK]Type /help for help, and /start to start the game.",
          "[ZVK]Use /ircinit to connect to the IRC.", hyphens}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->mGameInfo.reset();
        if (c.withInfo) {
            game->mGameInfo = std::make_unique<GameInfo>("Final", 10385);
            game->mGameInfo->mMapPath = "Maps\\(2)EchoIsles.w3x";
        }
        // The cases share the connection, which remembers the stage it has reached; back at 0,
        // both stages can be shown again.
        connection->mWelcomeStage = 0;
        connection->mMapValidated = c.validated;
        for (int stage : c.stages)
            connection->ShowWelcome(stage);
        // Reading stops once the expected count is there. A surplus line that arrives later turns
        // up in the next case and breaks its list.
        EXPECT_EQ(Texts(Received(c.lines.size())), c.lines);
        EXPECT_EQ(connection->mWelcomeStage, 2);
    }
    ClientConnection unattached;
    unattached.ShowWelcome(2);
    EXPECT_EQ(unattached.mWelcomeStage, 0) << "nothing without a game";
}

// Both calls append to the packet, and each message carries its own length, counted from its own
// first byte. SendChatLine writes the game form, BuildChatPacket with false the lobby form.
TEST_F(ChatOutput, SeveralLinesGoIntoOnePacket)
{
    filePacket packet;
    LanGameHost::SendChatLine(packet, "one", 3);
    BuildChatPacket(packet, "two", false, 4);
    EXPECT_EQ(Hex(Bytes(packet)), Hex(Concat({ChatMessage(3, true, "one"), ChatMessage(4, false, "two")})));
}

// A role that spoke as the leaver gets an observer other than the viewer, or failing that the
// first human player, and its label becomes the role's own.
TEST_F(ChatOutput, RolesOfAPlayerWhoLeftMoveToAnother)
{
    struct Case
    {
        const char* name;
        GameDetails details;
        u8 leaver;
        int pids[4];         // before
        int expectedPids[4]; // after
        const char* expectedLabels[4];
    };
    // The viewer is observer 2; observers 3 and 4 lend their names.
    DetailsBuilder withObservers;
    withObservers.Player(1, "Alpha", 0).Observer(2, "Viewer").Observer(3, "Gamma").Observer(4, "Delta");
    withObservers.LocalPid(2).Left(3, 5000);
    DetailsBuilder noOtherObserver;
    noOtherObserver.Player(1, "Alpha", 0).Player(5, "Beta", 1).Observer(2, "Viewer").Observer(3, "Gamma");
    noOtherObserver.LocalPid(2).Left(3, 5000);
    const Case cases[] = {
        {"system and observer roles spoke as the leaver",
         withObservers.Build(),
         3,
         {3, 3, 4, 3},
         {4, 4, 4, 4},
         {"[ZVK]", "[Obs]", "keep2", "[Wiz]"}},
        {"no other observer left: the first human player",
         noOtherObserver.Build(),
         3,
         {3, 1, 3, 1},
         {1, 1, 1, 1},
         {"[ZVK]", "keep1", "[Irc]", "keep3"}},
        {"a role not speaking as the leaver keeps its player",
         withObservers.Build(),
         3,
         {4, 3, 4, 4},
         {4, 4, 4, 4},
         {"keep0", "[Obs]", "keep2", "keep3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->mGameDetails = std::make_unique<GameDetails>(c.details);
        // The keepN labels show which entries were rewritten; the player number alone cannot,
        // since a role may already hold the new player.
        for (int k = 0; k < 4; ++k)
            connection->mSenders[k] = {c.pids[k], wxString::Format("keep%d", k)};
        EXPECT_TRUE(connection->ReassignChatSenders(c.leaver));
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(connection->mSenders[k].mPid, c.expectedPids[k]) << "role " << k;
            EXPECT_EQ(connection->mSenders[k].mLabel, c.expectedLabels[k]) << "role " << k;
        }
    }
}

// The time is multiplied by about 2.9947, cut to 32 bits, divided by 1000 and added to 480, modulo
// 1440. For 3600000 that is about 10780920, then 10780, then 11260, which leaves 1180.
TEST(DayTimeMinutes, GameMinutesOfTheClockOrAGivenTime)
{
    struct Case
    {
        u32 gameClock;
        u32 dayTimeBase;
        i64 offset;
        // -1 means that no time is given and the clock is used. With 64 bits, 0xFFFFFFFF remains a
        // time of its own.
        i64 time;
        u32 expected;
    };
    // Clock 1000 and offset -60000 sum to -59000, taken as 4294908296. The product is about
    // 12861961874, its low 32 bits 4272027282; 4272027 and 480 make 4272507, and modulo 1440 that
    // is 27.
    const Case cases[] = {
        {0, 0, 0, -1, 480},                                        // the game starts at 08:00
        {1000, 0, 0, -1, 482},                                     // 2994.7 truncated, over 1000
        {86400000, 0, 0, -1, 22},                                  // the day wraps at 1440
        {3600000, 0, 0, -1, 1180},   {86400000, 1000, 0, -1, 482}, // the frozen clock wins
        {86400000, 0, 0, 1000, 482},                               // a given time wins over both
        {1000, 0, -60000, -1, 27},                                 // a negative sum wraps to sum + 2^32
        {0, 0, -1000, -1, 200},      {0, 0, -1, -1, 203},
        {0, 0, 0, 0xFFFFFFFF, 203}, // the product's low 32 bits
    };
    for (const Case& c : cases) {
        ClientConnection connection;
        connection.mGameClock = c.gameClock;
        connection.mDayTimeBase = c.dayTimeBase;
        EXPECT_EQ(connection.DayTimeMinutes(c.offset, c.time), c.expected)
            << "clock " << c.gameClock << " base " << c.dayTimeBase << " offset " << c.offset << " time "
            << c.time;
    }
}
