// A game's data played to the fake Warcraft III slot by slot, as a live game
// arrives: what each time slot of the recording becomes on the wire, and the
// commentary lines that follow it.
#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/LanGameHost.h"
#include "lanhost/SessionClientSocket.h"
#include "records/GameData.h"
#include "records/GameRecord.h"
#include "tests/support/Bytes.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/ObjectCode.h"
#include "tests/support/SessionFixture.h"
#include "tests/support/W3gsRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace W3gsRecords;
using Fake = FakeWarcraftSession;

namespace {

constexpr u32 kGame = 0x00A11A11;
// The commentary's label in these tests, so its lines stand apart from the
// system's notices.
constexpr char kWizard[] = "<wiz> ";
// Every slot of a case takes this much game time.
constexpr u16 kStep = 100;
// The recording's first slot: past it, the 5 s in which a table counts
// nothing of a building, unit or research are over.
constexpr u16 kOpening = 5100;

// Two players (Alpha 1 in slot 0, Beta 3 in slot 1) and two observers: the
// viewer's Warcraft III plays as 2, the recorded observer Gamma is 4.
GameDetails TwoPlayers()
{
    DetailsBuilder b;
    b.Player(1, "Alpha", 0).Player(3, "Beta", 1).Observer(2, "Viewer").Observer(4, "Gamma");
    return b.LocalPid(2).Build();
}

// The action of id 0x62 (13 bytes), which only the viewer's own id must not get.
const std::vector<u8> kViewerOnly = Concat({{0x62}, Pattern(12, 3)});
// An action of one byte that the analyser leaves alone.
const std::vector<u8> kSelect = {0x1A};

struct Settings
{
    i32 analyzerFlags = 255;
    i32 playerPing = 3;
    i32 obsPing = 3;
    i32 playerChat = 1;
    i32 observerChat = 1;
};

// What reached Warcraft III of one slot of the recording.
struct Played
{
    std::vector<std::vector<u8>> slots; // the time slots, whole
    std::vector<std::string> lines;     // the commentary, undecorated
};

struct Case
{
    const char* what;
    std::vector<std::vector<u8>> in;  // the blocks of the recorded slot
    std::vector<std::vector<u8>> out; // of the slot sent; empty: as recorded
    std::vector<std::string> lines = {};
    Settings settings = {};
};

class AnalyzedGame : public SessionFixture
{
protected:
    // Joins, starts and loads the live game of the details; then plays the
    // opening slot.
    void Begin(const GameDetails& details)
    {
        game = Offer(kGame, "Analysed", details, true, StatusLive);
        ASSERT_NE(game, nullptr);
        fake.SetAutoPong(true);
        fake.SetAutoAck(true);
        ASSERT_TRUE(JoinLobby(kGame));
        ClientConnection* c = Connection(kGame);
        ASSERT_NE(c, nullptr);
        c->mStartRequested = true;
        Tick();
        ASSERT_TRUE(c->mStarted);
        Host(kGame)->OnGameLoaded(c);
        ASSERT_TRUE(c->mInGame);
        ASSERT_TRUE(CaughtUp());
        core->mPrompt[ClientCore::PROMPT_PREFIX][ChatRoleWizard] = "";
        core->mPrompt[ClientCore::PROMPT_POSTFIX][ChatRoleWizard] = "";
        c->mSenders[ChatRoleWizard].mLabel = kWizard;
        systemPid = u8(c->mSenders[ChatRoleSystem].mPid);
        Played opening = Play(TimeSlot(kOpening), 3000);
        ASSERT_EQ(opening.slots.size(), 1u);
        ASSERT_EQ(c->mGameClock, kOpening);
    }

    void Apply(const Settings& s)
    {
        core->mAnalyzerFlags = s.analyzerFlags;
        core->mPlayerPing = s.playerPing;
        core->mObsPing = s.obsPing;
        core->mPlayerChat = s.playerChat;
        core->mObserverChat = s.observerChat;
    }

    // Until the fake has read every byte the host has written so far.
    bool CaughtUp()
    {
        return fake.WaitUntil(
            [this] {
                ClientConnection* c = Connection(kGame);
                return c && c->mSocket && fake.BytesReceived() >= c->mSocket->mBytesWritten;
            },
            std::chrono::seconds(5));
    }

    // Appends the slot to the game's data and ticks once: a live game's
    // connection then gets exactly what has arrived, the slot and its lines
    // in one write.
    Played Play(const std::vector<u8>& slot, u32 advance = 1000)
    {
        EXPECT_EQ(game->mGameData->Append(recordTime, u32(slot.size()), slot.data()), GameData::AppendDone);
        recordTime += kStep;
        fake.Clear();
        Tick(advance);
        EXPECT_TRUE(fake.WaitForMessages(Fake::kInGameData, 1, std::chrono::seconds(5)) && CaughtUp());
        Played played;
        for (const auto& r : fake.Messages()) {
            if (r.message.type == Fake::kInGameData)
                played.slots.push_back(r.message.bytes);
            auto chat = Fake::DecodeChat(r.message);
            if (chat && chat->text.rfind(kWizard, 0) == 0)
                played.lines.push_back(chat->text.substr(sizeof kWizard - 1));
        }
        EXPECT_TRUE(fake.Problems().empty()) << fake.Problems().front();
        return played;
    }

    // Each case played as one slot under its settings.
    void PlayCases(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Apply(c.settings);
            const std::vector<u8> recorded = TimeSlot(kStep, c.in);
            const std::vector<u8> expected = c.out.empty() ? recorded : TimeSlot(kStep, c.out);
            Played got = Play(recorded);
            ASSERT_EQ(got.slots.size(), 1u);
            const std::vector<u8>& sent = got.slots.front();
            EXPECT_EQ(Hex(sent), Hex(expected));
            // What Warcraft III checks: the length and the checksum of the edited bytes.
            ASSERT_GE(sent.size(), 8u);
            EXPECT_EQ(size_t(sent[2] | (sent[3] << 8)), sent.size());
            EXPECT_EQ(u16(sent[6] | (sent[7] << 8)), SlotChecksum(sent));
            EXPECT_EQ(got.lines, c.lines);
        }
    }

    GameRecord* game = nullptr;
    u8 systemPid = 0;
    u32 recordTime = 0;
};

} // namespace

TEST_F(AnalyzedGame, EachSlotIsToldAndEditedByTheSettings)
{
    Begin(TwoPlayers());
    ASSERT_EQ(systemPid, 4) << "the system speaks as the other observer";
    // A ping the analyser adds where an order was aimed: from the system's
    // player, its last four bytes 0.
    const auto placed = [this](u32 x, u32 y) { return Block(systemPid, PingAction(x, y, 0)); };
    const u32 kRevive = 0x000D003B;
    const std::vector<Case> cases = {
        {"a town hall placed: its line, and a ping where it stands after every block",
         {Block(1, OrderAction(0x11, Code("htow"), 0x45000000, 0xC5000000)), Block(3, kSelect)},
         {Block(1, OrderAction(0x11, Code("htow"), 0x45000000, 0xC5000000)), Block(3, kSelect),
          placed(0x45000000, 0xC5000000)},
         {"Alpha builds Town Hall"}},
        {"the first knight, without a ping (no target point)",
         {Block(1, OrderAction(0x10, Code("hkni")))},
         {},
         {"Alpha trains first Knight"}},
        {"a hero of every occurrence",
         {Block(1, OrderAction(0x10, Code("Hpal")))},
         {},
         {"Alpha trains Paladin"}},
        {"a building upgraded", {Block(1, OrderAction(0x10, Code("hkee")))}, {}, {"Alpha upgrades to Keep"}},
        {"research",
         {Block(1, OrderAction(0x10, Code("Rhme")))},
         {},
         {"Alpha researches Iron Swords Upgrades"}},
        {"an item bought", {Block(3, OrderAction(0x10, Code("phea")))}, {}, {"Beta buys Potion of Healing"}},
        {"a mercenary hired", {Block(3, OrderAction(0x10, Code("ngsp")))}, {}, {"Beta hires Goblin Sapper"}},
        {"a hero skill",
         {Block(1, OrderAction(0x10, Code("AHhb")))},
         {},
         {"Alpha trains Holy Light (HU Paladin)"}},
        {"a hero revived at an altar, with a ping",
         {Block(1, OrderAction(0x12, kRevive, 7, 8))},
         {Block(1, OrderAction(0x12, kRevive, 7, 8)), placed(7, 8)},
         {"Alpha revives dead hero"}},
        {"footmen are never told", {Block(3, OrderAction(0x10, Code("hfoo")))}, {}, {}},
        {"two placements in one slot: both lines, both pings in their order",
         {Block(3, OrderAction(0x11, Code("ogre"), 1, 2)), Block(1, OrderAction(0x11, Code("hbla"), 3, 4))},
         {Block(3, OrderAction(0x11, Code("ogre"), 1, 2)), Block(1, OrderAction(0x11, Code("hbla"), 3, 4)),
          placed(1, 2), placed(3, 4)},
         {"Beta builds Great Hall", "Alpha builds Blacksmith"}},
        {"gold and lumber",
         {Block(1, TransferAction(1, 200, 100))},
         {},
         {"Alpha transfers 200 gold and 100 lumber to Beta"}},
        {"gold only", {Block(1, TransferAction(1, 150, 0))}, {}, {"Alpha transfers 150 gold to Beta"}},
        {"lumber only", {Block(3, TransferAction(0, 0, 50))}, {}, {"Beta transfers 50 lumber to Alpha"}},
        {"nothing transferred", {Block(3, TransferAction(0, 0, 0))}, {}, {}},
        {"shared control", {Block(1, AllyOptionsAction(1, 0x5F))}, {}, {"Alpha shares control with Beta"}},
        {"ally options without shared control",
         {Block(1, AllyOptionsAction(1, 0x1F))},
         {},
         {"Alpha disables control sharing with Beta"}},
        {"slots 12 and 200 name no one",
         {Block(1, Concat({TransferAction(200, 5, 5), AllyOptionsAction(200, 0x40), TransferAction(12, 5, 5),
                           AllyOptionsAction(12, 0x40)}))},
         {},
         {}},
        {"a player's trigger chat",
         {Block(1, TriggerChatAction("go go"))},
         {},
         {"Alpha (TriggerChat): go go"}},
        {"a player's trigger chat with PlayerChat off",
         {Block(1, TriggerChatAction("go go"))},
         {},
         {},
         {.playerChat = 0}},
        {"an observer's trigger chat by ObserverChat",
         {Block(4, TriggerChatAction("hi"))},
         {},
         {"Gamma (TriggerChat): hi"},
         {.playerChat = 0}},
        {"an observer's trigger chat with ObserverChat off",
         {Block(4, TriggerChatAction("hi"))},
         {},
         {},
         {.observerChat = 0}},
        {"the viewer's own 0x62 is gone, its block with it",
         {Block(1, kSelect), Block(2, kViewerOnly), Block(3, kSelect)},
         {Block(1, kSelect), Block(3, kSelect)}},
        {"the viewer's 0x62 leaves the rest of its block",
         {Block(2, Concat({kSelect, kViewerOnly, kSelect}))},
         {Block(2, kSelect), Block(2, kSelect)}},
        {"another player's 0x62 stays", {Block(1, kViewerOnly)}, {}},
        {"a ping moved to the system's player, with its line",
         {Block(1, PingAction(5, 6))},
         {Block(systemPid, PingAction(5, 6))},
         {"MapPing by Alpha"}},
        {"a ping moved without a line",
         {Block(3, PingAction(5, 6))},
         {Block(systemPid, PingAction(5, 6))},
         {},
         {.playerPing = 2}},
        {"a ping moved to the first player",
         {Block(3, PingAction(5, 6))},
         {Block(1, PingAction(5, 6))},
         {"MapPing by Beta"},
         {.playerPing = 1}},
        {"the first player's own ping stays in its block",
         {Block(1, Concat({kSelect, PingAction(5, 6), kSelect}))},
         {},
         {"MapPing by Alpha"},
         {.playerPing = 1}},
        {"a ping amid other actions gets a block of its own",
         {Block(3, Concat({kSelect, PingAction(5, 6), kSelect}))},
         {Block(3, kSelect), Block(1, PingAction(5, 6)), Block(3, kSelect)},
         {},
         {.playerPing = 0}},
        {"an observer's ping by ObsPing",
         {Block(2, PingAction(5, 6))},
         {Block(1, PingAction(5, 6))},
         {"MapPing by Viewer (Obs)"},
         {.playerPing = 0, .obsPing = 1}},
        {"the system's player's own ping stays",
         {Block(4, PingAction(5, 6))},
         {},
         {"MapPing by Gamma (Obs)"},
         {.playerPing = 0}},
        {"AnalyzerFlags 0: no order or transfer line, no ping added; pings still moved",
         {Block(3, Concat({OrderAction(0x11, Code("obea"), 1, 2), TransferAction(0, 9, 9),
                           AllyOptionsAction(0, 0x40)})),
          Block(3, PingAction(5, 6))},
         {Block(3, Concat({OrderAction(0x11, Code("obea"), 1, 2), TransferAction(0, 9, 9),
                           AllyOptionsAction(0, 0x40)})),
          Block(systemPid, PingAction(5, 6))},
         {"MapPing by Beta"},
         {.analyzerFlags = 0}},
        {"PlacePings alone: the ping of a placement that is not told",
         {Block(3, OrderAction(0x11, Code("ofor"), 9, 9))},
         {Block(3, OrderAction(0x11, Code("ofor"), 9, 9)), placed(9, 9)},
         {},
         {.analyzerFlags = 0x02}},
        {"an order the table does not report gets no ping either",
         {Block(3, OrderAction(0x11, Code("oalt"), 9, 9))},
         {}},
    };
    PlayCases(cases);
}

TEST_F(AnalyzedGame, WithoutAHumanPlayerPingsGoToPlayer99)
{
    DetailsBuilder b;
    b.Computer(0, 2, 1).Computer(1, 3, 1).Observer(2, "Viewer").Observer(4, "Gamma");
    Begin(b.LocalPid(2).Build());
    const std::vector<Case> cases = {
        {"with its line",
         {Block(4, PingAction(5, 6))},
         {Block(99, PingAction(5, 6))},
         {"MapPing by Gamma (Obs)"},
         {.obsPing = 1}},
        {"without",
         {Block(2, Concat({PingAction(5, 6), kSelect}))},
         {Block(99, PingAction(5, 6)), Block(2, kSelect)},
         {},
         {.obsPing = 0}},
        {"to the system's player when asked",
         {Block(2, PingAction(5, 6))},
         {Block(systemPid, PingAction(5, 6))},
         {},
         {.obsPing = 2}},
    };
    PlayCases(cases);
}
