// The viewer's playback, filter and information commands typed in a fake
// Warcraft III, on a small recorded game loaded as the user loads a file
// and on a server game of a fake broadcast server.
#include "chat/CommandRegistry.h"
#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/LanGameHost.h"
#include "lanhost/SessionClientSocket.h"
#include "records/GameData.h"
#include "records/GameRecord.h"
#include "tests/peers/FakeBroadcastServer.h"
#include "tests/support/Bytes.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LanGames.h"
#include "tests/support/LoopbackConnection.h"
#include "tests/support/NotifyReceiver.h"
#include "tests/support/SessionFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/W3gsRecords.h"

#include <gtest/gtest.h>
#include <wx/config.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Fake = FakeWarcraftSession;

namespace {

using Lines = std::vector<std::string>;

constexpr u32 kGame = 0x00C0DE15;
constexpr u8 kUnknownType = 0x22;
const std::string kHyphens = "[ZVK]-----------------------------------------------";

// Two players, the viewer (observer 2) and one more observer.
GameDetails Details()
{
    DetailsBuilder b;
    b.Player(1, "Alpha", 0).Observer(2, "Viewer").Player(3, "Beta", 1).Observer(4, "Gamma");
    return b.LocalPid(2).Build();
}

// What the fake got during some ticks.
struct Played
{
    u32 gameMs = 0; // the sum of the time slots' increments
    int slots = 0;  // time slots that move the game
    int emptySlots = 0;
    Lines chats;
};

// The commands reach the host as Warcraft III's chat; every tick is run by
// hand on the program's clock, which stands still between ticks.
class CommandsInGame : public SessionFixture
{
protected:
    std::string ExtraIni() const override
    {
        return "[Misc]\nQuickStart=1\nVerbose=0\n[Chat]\nChangePlayerNames=1\n";
    }
    void SetUp() override
    {
        SessionFixture::SetUp();
        RegisterCommands();
        fake.SetAutoPong(true);
    }

    // The game, saved as a recorded-game file and loaded from it, offered on
    // the LAN; its data are count 100 ms slots and the extra records.
    GameRecord* LoadRecorded(size_t count, const std::vector<std::pair<u32, std::vector<u8>>>& extra = {})
    {
        std::unique_ptr<GameRecord> saved = LanGames::Make(kGame, "Recorded", StatusCompleted, 1700000000);
        saved->mGameDetails = std::make_unique<GameDetails>(Details());
        saved->mGameData = std::make_unique<GameData>();
        const std::vector<u8> slot = W3gsRecords::TimeSlot(100);
        size_t next = 0;
        for (u32 i = 0; i < count; ++i) {
            for (; next < extra.size() && extra[next].first <= i * 100; ++next)
                saved->mGameData->Append(extra[next].first, u32(extra[next].second.size()),
                                         extra[next].second.data());
            saved->mGameData->Append(i * 100, u32(slot.size()), slot.data());
        }
        saved->mGameData->Close();
        saved->mPhase = PhaseFinished;
        const std::filesystem::path folder = *mDir / "games";
        std::filesystem::create_directory(folder);
        EXPECT_TRUE(saved->SaveToDirectory(folder.string()));
        auto loaded = std::make_unique<GameRecord>(0);
        const auto file = std::filesystem::directory_iterator(folder)->path();
        const wxString error = loaded->LoadFile(file.string());
        EXPECT_EQ(error, "");
        if (!error.empty())
            return nullptr;
        loaded->mOffer = OfferUserOn;
        GameRecord* game = loaded.get();
        if (!core->AddGame(loaded))
            return nullptr;
        core->UpdateSessions(false);
        if (!Host(kGame))
            return nullptr;
        LanGameHostTestAccess::StopTicking(*Host(kGame));
        return game;
    }
    // Joins, finds the map (QuickStart asks for the start), loads and waits
    // out the half second before the first slots.
    void EnterGame()
    {
        ASSERT_TRUE(Join(kGame));
        Tick(600);
        ASSERT_TRUE(fake.WaitForMessages(Fake::kMapCheck, 1, 2000ms));
        ASSERT_TRUE(fake.Send(Fake::MapSize(1234)));
        ASSERT_TRUE(
            fake.WaitUntil([&] { return log->Contains("Starting game as soon as its ready..."); }, 2000ms));
        Tick();
        ASSERT_TRUE(fake.WaitForMessages(Fake::kCountdownEnd, 1, 2000ms));
        fake.SetAutoAck(true);
        ASSERT_TRUE(fake.Send(Fake::GameLoaded()));
        ASSERT_TRUE(fake.WaitUntil([&] { return Connection(kGame) && Connection(kGame)->mInGame; }, 2000ms));
        Play(6);
    }

    // The system lines of the host for what the viewer typed.
    Lines Say(const std::string& text)
    {
        const bool inGame = Connection(kGame) && Connection(kGame)->mInGame;
        log->lines.clear();
        const size_t fences = Fences();
        EXPECT_TRUE(fake.Send(
            Concat({Fake::ChatToHost(inGame ? 0x20 : 0x10, text), Fake::Message(kUnknownType, {})})));
        EXPECT_TRUE(fake.WaitUntil([&] { return Fences() > fences; }, 2000ms));
        Lines out;
        for (const wxString& line : SystemLines(*log))
            out.push_back(line.utf8_string());
        return out;
    }
    size_t Fences() const
    {
        return size_t(std::count_if(log->lines.begin(), log->lines.end(), [](const LogCapture::Line& l) {
            return l.text.EndsWith("] unknown packet: 34");
        }));
    }

    // Until the fake has read all the host wrote and the host has read the
    // fake's acknowledgements: what a tick sent is counted in its window,
    // and a loaded machine does not make the host wait for Warcraft III.
    void Settle()
    {
        ClientConnection* c = Connection(kGame);
        ASSERT_NE(c, nullptr);
        SessionClientSocket* socket = c->mSocket;
        EXPECT_TRUE(fake.WaitUntil(
            [&] {
                return socket->GetQueuedSize() == 0 && fake.BytesReceived() == socket->mBytesWritten &&
                       c->mAcks == c->mWrittenSlots;
            },
            5000ms));
    }
    Played Play(int ticks)
    {
        Settle();
        const size_t from = fake.Messages().size();
        for (int i = 0; i < ticks; ++i) {
            Tick();
            Settle();
        }
        Played played;
        for (size_t i = from; i < fake.Messages().size(); ++i) {
            const W3gsMessage& m = fake.Messages()[i].message;
            if (m.type == Fake::kInGameData && m.bytes.size() >= 6) {
                const u16 increment = u16(m.bytes[4] | (m.bytes[5] << 8));
                (increment == 0 ? played.emptySlots : played.slots) += 1;
                played.gameMs += increment;
            } else if (auto chat = Fake::DecodeChat(m)) {
                played.chats.push_back(chat->text);
            }
        }
        return played;
    }
    // Ticks until the fake got the line, at most limit ticks: the ticks it took.
    int TicksUntil(const std::string& line, int limit, Played& during)
    {
        for (int tick = 1; tick <= limit; ++tick) {
            Played one = Play(1);
            during.gameMs += one.gameMs;
            during.slots += one.slots;
            during.emptySlots += one.emptySlots;
            during.chats.insert(during.chats.end(), one.chats.begin(), one.chats.end());
            if (std::find(one.chats.begin(), one.chats.end(), line) != one.chats.end())
                return tick;
        }
        return -1;
    }

    // The announcement, later the completion, and the game-time note right after it.
    static bool FollowedByGameTime(const Lines& chats, const std::string& announcement,
                                   const std::string& done)
    {
        auto said = std::find(chats.begin(), chats.end(), announcement);
        auto completed = std::find(said, chats.end(), done);
        return said != chats.end() && completed != chats.end() && completed + 1 != chats.end() &&
               completed[1].rfind("Game time ", 0) == 0;
    }
    static size_t CountWith(const Lines& lines, const std::string& part)
    {
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
};

} // namespace

TEST_F(CommandsInGame, TheGameMovesAtTheSpeedTyped)
{
    ASSERT_NE(LoadRecorded(600), nullptr);
    EnterGame();
    struct Case
    {
        const char* typed;
        double speed;
    };
    const Case cases[] = {{"/speed 1", 1.0}, {"/speed 2", 2.0}, {"/sp 4", 4.0}, {"/speed 0", 0.0}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        ASSERT_EQ(Say(t.typed), Lines{wxString::Format("New Replayspeed is %.2f.", t.speed).utf8_string()});
        Play(2);
        // Twenty ticks of 100 ms: two seconds of the program's clock.
        const Played p = Play(20);
        if (t.speed == 0.0) {
            EXPECT_EQ(p.slots, 0);
            EXPECT_EQ(p.emptySlots, 20);
        } else {
            EXPECT_NEAR(double(p.gameMs) / 2, 1000 * t.speed, 100 * t.speed) << "game ms per second";
            EXPECT_EQ(p.emptySlots, 0);
        }
    }
}

TEST_F(CommandsInGame, ShiftingPlaysFasterOrPausesThenTellsTheGameTime)
{
    struct Case
    {
        const char* typed;
        const char* announcement;
        int ticks;   // from the command to the completion
        i64 movedMs; // game time against normal speed
    };
    const Case cases[] = {
        // 4.0 for one second of real time: three seconds gained.
        {"/shift 3", "Shifting... (speeding up about 1sec)", 10, 3000},
        // Paused 2.6 s, of which a quarter is replayed on resumption.
        {"/shift -2", "Shifting... (pausing game about 2sec)", 26, -2000},
    };
    ASSERT_NE(LoadRecorded(900), nullptr);
    EnterGame();
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        EXPECT_EQ(Say(t.typed), Lines{});
        Played during;
        const int ticks = TicksUntil("Shifting completed!", 60, during);
        EXPECT_EQ(ticks, t.ticks);
        EXPECT_TRUE(FollowedByGameTime(during.chats, t.announcement, "Shifting completed!"));
        if (t.movedMs < 0)
            EXPECT_GT(during.emptySlots, 20);
        // The catch-up after a pause comes with the first tick that plays;
        // the tick after the command still plays at the old speed.
        const Played after = Play(10);
        const i64 moved = i64(during.gameMs + after.gameMs) - i64(ticks + 10) * 100;
        EXPECT_NEAR(double(moved), double(t.movedMs), 400.0);
    }
}

TEST_F(CommandsInGame, SynchronisingToTheDayTimeSetSync)
{
    ASSERT_NE(LoadRecorded(900), nullptr);
    EnterGame();
    const Lines shown = Say("/setsync");
    ASSERT_EQ(shown.size(), 1u);
    unsigned hours = 0, minutes = 0;
    ASSERT_EQ(std::sscanf(shown[0].c_str(), "Current day time: %u:%u", &hours, &minutes), 2) << shown[0];
    const unsigned target = hours * 60 + minutes + 30;
    EXPECT_EQ(Say(wxString::Format("/sync %u:%02u", target / 60, target % 60).utf8_string()), Lines{});
    Played during;
    const int ticks = TicksUntil("Synchronising completed!", 100, during);
    ASSERT_GT(ticks, 0);
    EXPECT_TRUE(FollowedByGameTime(during.chats, "Synchronising... (speeding up about 0min3sec)",
                                   "Synchronising completed!"));
    // 0.9 game minutes gained per tick at 4.0.
    EXPECT_NEAR(ticks, 34, 3);
    // The game is at the target carried forward by the time since the command.
    const Lines after = Say("/setsync");
    ASSERT_EQ(after.size(), 1u);
    ASSERT_EQ(std::sscanf(after[0].c_str(), "Current day time: %u:%u", &hours, &minutes), 2);
    const double carried = ticks * LanGameHost::kTickInterval * 2.9947 / 1000;
    EXPECT_NEAR(double(hours * 60 + minutes) - double(target), carried, 1.5) << after[0];
}

TEST_F(CommandsInGame, TheGameTimeNoteRepeatsAsAsked)
{
    ASSERT_NE(LoadRecorded(600), nullptr);
    EnterGame();
    EXPECT_EQ(Say("/time 1"), Lines{});
    EXPECT_EQ(CountWith(Play(25).chats, "Game time "), 3u) << "at once, then every second";
    EXPECT_EQ(Say("/t"), Lines{});
    EXPECT_EQ(CountWith(Play(25).chats, "Game time "), 1u) << "once more";
}

TEST_F(CommandsInGame, ChatFiltersTakeEffectOnTheReplayedChat)
{
    std::vector<std::pair<u32, std::vector<u8>>> chat;
    for (u32 t = 1000; t < 60000; t += 500) {
        chat.push_back({t, W3gsRecords::Chat(0x0F, 4, "from the stands")});
        chat.push_back({t, W3gsRecords::Chat(0x0F, 1, "from the field")});
    }
    ASSERT_NE(LoadRecorded(600, chat), nullptr);
    EnterGame();
    struct Case
    {
        const char* typed;
        const char* reply;
        bool observers, players;
    };
    const Case cases[] = {
        {"/chat", "Chat: Observer: on,  Player: on", true, true},
        {"/chat 0", "Chat: Observer: off,  Player: on", false, true},
        {"/chat 1 0", "Chat: Observer: on,  Player: off", true, false},
        {"/chat off *", nullptr, true, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        const Lines replies = Say(t.typed);
        ASSERT_FALSE(replies.empty());
        if (t.reply)
            EXPECT_EQ(replies, Lines{t.reply});
        else
            EXPECT_EQ(replies.size(), 2u) << "a bad word shows the usage";
        const Played p = Play(20);
        EXPECT_EQ(CountWith(p.chats, "Gamma: from the stands") > 0, t.observers);
        EXPECT_EQ(std::count(p.chats.begin(), p.chats.end(), "from the field") > 0, t.players);
    }
}

// The settings change in memory only and the settings window is told.
TEST_F(CommandsInGame, FiltersNotifyTheSettingsWindowAndLeaveTheIni)
{
    NotifyReceiver settingsWindow;
    core->SetSettingsWindow(&settingsWindow);
    ASSERT_NE(LoadRecorded(100), nullptr);
    ASSERT_TRUE(Join(kGame));
    const std::string ini = ReadFile(IniPath());
    wxConfigBase* config = wxConfigBase::Get(false);
    ASSERT_NE(config, nullptr);
    const long storedChat = config->ReadLong("/Misc/ObserverChat", -1);
    const long storedPing = config->ReadLong("/Analyzer/PlayerPing", -1);

    EXPECT_EQ(Say("/chat 0 0"), Lines{"Chat: Observer: off,  Player: off"});
    EXPECT_EQ(Say("/ping 1- off"), Lines{"Ping: Observer: ping,  Player: off"});
    EXPECT_EQ(Say("/ping 2"),
              (Lines{"Usage: /ping [<on/off/1/0/1-/*> [<on/off/1/0>]]",
                     "Show/Hide observer map pings (1st arg) and player map pings (2nd arg)."}));
    DeliverPendingEvents();
    EXPECT_EQ(settingsWindow.got.size(), 2u);
    for (const auto& got : settingsWindow.got)
        EXPECT_EQ(std::get<0>(got), int(NOTIFY_SETTINGS_CHANGED));
    EXPECT_EQ(core->mObserverChat, 0);
    EXPECT_EQ(core->mObsPing, 2);
    EXPECT_EQ(ReadFile(IniPath()), ini);
    EXPECT_EQ(config->ReadLong("/Misc/ObserverChat", -1), storedChat);
    EXPECT_EQ(config->ReadLong("/Analyzer/PlayerPing", -1), storedPing);
    core->SetSettingsWindow(nullptr);
}

TEST_F(CommandsInGame, PlayersAreListedInTheLobbyChat)
{
    GameDetails observersInTeam24 = DetailsBuilder()
                                        .Player(1, "Alpha", 0)
                                        .Player(2, "Beta", 0)
                                        .Computer(1, 2, 1)
                                        .Player(3, "Gamma", 1)
                                        .Observer(4, "Viewer")
                                        .LocalPid(1)
                                        .Build();
    observersInTeam24.mSlots[4].mTeam = 24;
    struct Case
    {
        const char* name;
        std::optional<GameDetails> details;
        Lines lines;
    };
    const Case cases[] = {
        {"one against one",
         Details(),
         {"Players:", " - Alpha (Host)", " - Beta", "Observers:", " - Viewer (Streamer)", " - Gamma"}},
        {"teams with a computer, the streamer hosting, an observer in team 24",
         observersInTeam24,
         {"Team 1:", " - Alpha (Streamer) (Host)", " - Beta", "Team 2:", " - Computer (normal)", " - Gamma",
          "Observers:"}},
        {"no details", std::nullopt, {"Players:", "Observers:"}},
    };
    u32 id = kGame;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        ASSERT_NE(Offer(++id, "Listed", t.details, false, StatusCompleted), nullptr);
        ASSERT_TRUE(t.details ? JoinLobby(id) : Join(id));
        fake.Clear();
        const size_t fences = Fences();
        ASSERT_TRUE(fake.Send(Concat({Fake::ChatToHost(0x10, "/pl"), Fake::Message(kUnknownType, {})})));
        ASSERT_TRUE(fake.WaitUntil([&] { return Fences() > fences && fake.Chats().size() >= t.lines.size(); },
                                   2000ms));
        Lines got;
        for (const Fake::Chat& chat : fake.Chats()) {
            EXPECT_EQ(chat.flag, 0x10);
            ASSERT_EQ(chat.text.rfind("[ZVK]", 0), 0u) << chat.text;
            got.push_back(chat.text.substr(5));
        }
        EXPECT_EQ(got, t.lines);
        ASSERT_TRUE(Leave(id));
    }
}

// A server game: /start before the map is found, then once it is, then
// again; the data is subscribed once, at the fake broadcast server.
class StartServerGame : public SessionFixture
{
protected:
    std::string ExtraIni() const override
    {
        return "file1=" + broadcast.Entry("viewer") + "\n[Misc]\nQuickStart=0\nVerbose=0\n";
    }
    void SetUp() override
    {
        FakeBroadcastServer::Game game = FakeBroadcastServer::MakeGame(kGame, "Live", 3, 1700000000, 40);
        broadcast.SetGames({game});
        ASSERT_TRUE(broadcast.IsListening()) << broadcast.Error();
        SessionFixture::SetUp();
        RegisterCommands();
        fake.SetAutoPong(true);
        wxIPV4address address;
        address.Hostname("127.0.0.1");
        address.Service(broadcast.Port());
        core->ConnectServer(address, true);
        ASSERT_TRUE(fake.WaitUntil([&] { return Host(kGame) != nullptr; }, 5000ms))
            << "the game is not offered";
        LanGameHostTestAccess::StopTicking(*Host(kGame));
    }

    size_t CountChats(const std::string& text) const
    {
        const Lines texts = fake.ChatTexts();
        return size_t(std::count(texts.begin(), texts.end(), text));
    }
    // The clSubscribe messages for the game's data (not its details).
    size_t DataSubscriptions() const
    {
        size_t count = 0;
        for (const auto& m : broadcast.Messages(FakeBroadcastServer::clSubscribe))
            count += m.id == kGame && m.details == 0;
        return count;
    }
    Lines Say(const std::string& text)
    {
        const size_t before = fake.Chats().size();
        EXPECT_TRUE(fake.Send(Fake::ChatToHost(0x10, text)));
        fake.WaitUntil([&] { return fake.Chats().size() > before; }, 2000ms);
        fake.ListenFor(50ms);
        Lines out;
        const auto chats = fake.Chats();
        for (size_t i = before; i < chats.size(); ++i)
            out.push_back(chats[i].text);
        return out;
    }

    FakeBroadcastServer broadcast;
};

TEST_F(StartServerGame, StartSubscribesTheDataOnceTheMapIsFound)
{
    ASSERT_TRUE(Join(kGame));
    // The details subscribed on joining come from the server; the lobby
    // sends them at its next refresh.
    ASSERT_TRUE(fake.WaitUntil(
        [&] {
            Tick(600);
            return fake.CountMessages(Fake::kMapCheck) > 0;
        },
        5000ms));
    EXPECT_EQ(Say("/start"), (Lines{"[ZVK]Cannot start this game. Map not found!",
                                    "[ZVK]Copy map to expected path and rejoin the game."}));
    EXPECT_EQ(DataSubscriptions(), 0u);
    ASSERT_TRUE(fake.Send(Fake::MapSize(1234)));
    ASSERT_TRUE(fake.WaitUntil([&] { return CountChats(kHyphens) == 1; }, 2000ms));
    EXPECT_EQ(DataSubscriptions(), 0u) << "QuickStart is off";

    EXPECT_EQ(Say("/st"), Lines{"[ZVK]Starting game as soon as its ready..."});
    EXPECT_TRUE(fake.WaitUntil([&] { return DataSubscriptions() == 1; }, 2000ms));
    EXPECT_EQ(Say("/start"), Lines{"[ZVK]Game start has already been scheduled !"});
    // The start follows once the data has begun to arrive.
    ASSERT_TRUE(fake.WaitUntil(
        [&] {
            Tick();
            return fake.CountMessages(Fake::kCountdownEnd) > 0;
        },
        5000ms));
    ASSERT_TRUE(fake.Send(Fake::GameLoaded()));
    ASSERT_TRUE(fake.WaitUntil([&] { return Connection(kGame)->mInGame; }, 2000ms));
    const size_t before = fake.Chats().size();
    ASSERT_TRUE(fake.Send(Fake::ChatToHost(0x20, "/s")));
    ASSERT_TRUE(fake.WaitUntil([&] { return fake.Chats().size() > before; }, 2000ms));
    // The only observer: the system speaks as a player, under its prompt.
    EXPECT_EQ(fake.Chats().back().text, "[ZVK] Game start has already been scheduled !");
    fake.ListenFor(200ms);
    EXPECT_EQ(DataSubscriptions(), 1u);
    EXPECT_TRUE(broadcast.Violations().empty()) << broadcast.Violations().front();
}

// A loaded game is complete: its start needs no subscription.
TEST_F(StartServerGame, ALoadedGameStartsWithoutSubscribing)
{
    std::unique_ptr<GameRecord> loaded = LanGames::Make(kGame + 1, "Loaded", StatusCompleted, 1700000000);
    loaded->mGameDetails = std::make_unique<GameDetails>(Details());
    loaded->mGameData = std::make_unique<GameData>();
    loaded->mGameData->Close();
    loaded->mSubscription = SubscriptionFinished;
    loaded->mOffer = OfferUserOn;
    ASSERT_TRUE(core->AddGame(loaded));
    core->UpdateSessions(false);
    ASSERT_NE(Host(kGame + 1), nullptr);
    LanGameHostTestAccess::StopTicking(*Host(kGame + 1));
    ASSERT_TRUE(JoinLobby(kGame + 1));
    ASSERT_TRUE(fake.Send(Fake::MapSize(1234)));
    ASSERT_TRUE(fake.WaitUntil([&] { return CountChats(kHyphens) == 1; }, 2000ms));
    EXPECT_EQ(Say("/start"), Lines{"[ZVK]Starting game as soon as its ready..."});
    fake.ListenFor(300ms);
    EXPECT_TRUE(broadcast.Messages(FakeBroadcastServer::clSubscribe).empty());
    Tick();
    EXPECT_TRUE(fake.WaitForMessages(Fake::kCountdownEnd, 1, 2000ms));
}
