#include "core/ClientCore.h"
#include "lanhost/DatagramPoll.h"
#include "lanhost/LanGameHost.h"
#include "tests/peers/FakeWarcraftLan.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LanGames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;

// The LAN side as Warcraft III on this machine sees it: announcements reach
// the fake on 127.0.0.1:6112, its searches go to the core's datagram port and
// the answers come back to it. The program's clock is moved by hand and the
// hosts' ticks and the poll are run directly.
namespace {

class LanDiscovery : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        UseSystemDatagramSockets();
        clock.emplace(0);
        WriteIni("[Net]\nDatagramPort=0\nUseBroadcast=0\nUseLocalhost=1\nSessionIdleTime=5000\n");
        core = StartCore();
        ASSERT_NE(core, nullptr);
        core->mBoundSessionPort = 10390;
        corePort = ClientCoreTestAccess::DatagramAddressOf(*core).GetPort();
        ASSERT_NE(corePort, 0);
        ASSERT_TRUE(fake.Open()) << fake.Error();
        poll = std::make_unique<DatagramPoll>(false);
        fake.SetPump([this] { poll->Poll(); }, 5ms);
    }
    void TearDown() override
    {
        poll.reset();
        CoreFixture::TearDown();
        clock.reset();
    }

    // A game the user switched on, with its host.
    GameRecord* Offer(u32 id, const wxString& name, u32 status, u32 start)
    {
        GameRecord* game = LanGames::Add(*core, id, name, status, start);
        EXPECT_NE(game, nullptr);
        if (!game)
            return nullptr;
        game->mOffer = OfferUserOn;
        core->UpdateSessions(false);
        EXPECT_NE(core->FindSession(id), nullptr);
        return game;
    }
    LanGameHost* Host(u32 id) { return core->FindSession(id); }
    void TickAll()
    {
        for (auto& [id, host] : core->mSessions)
            host->Tick();
    }
    // Polls until the core has read that many datagrams.
    void PollUntilRead(int count)
    {
        int read = 0;
        auto deadline = std::chrono::steady_clock::now() + 2s;
        while (read < count && std::chrono::steady_clock::now() < deadline) {
            read += poll->Poll();
            if (read < count)
                ClientCoreTestAccess::Datagram(*core)->WaitReadable(10);
        }
        ASSERT_EQ(read, count);
    }
    bool WaitForAnswers(size_t count)
    {
        return fake.WaitForMessages(FakeWarcraftLan::kServerInfo, count, 2000ms);
    }
    std::vector<u32> AnsweredIds() const
    {
        std::vector<u32> ids;
        for (const auto& info : fake.ServerInfos())
            ids.push_back(info.hostCounter);
        return ids;
    }

    std::optional<ManualClock> clock;
    ClientCore* core = nullptr;
    u16 corePort = 0;
    FakeWarcraftLan fake;
    std::unique_ptr<DatagramPoll> poll;
};

} // namespace

// svCreateGame goes out at the first tick at which more than SessionIdleTime
// has passed since the last one (read at every tick), so with 100 ms ticks
// and 5000 ms the announcements are 5100 ms apart.
TEST_F(LanDiscovery, AnnouncesStrictlyMoreThanSessionIdleTimeApart)
{
    Offer(0x00ABCDEF, "Echo", StatusLive, 100);
    std::vector<u32> announcedAt;
    size_t expected = 0;
    u32 last = 0;
    for (u32 now = 100; now <= 16000; now += 100) {
        if (now == 10300)
            core->mSessionIdleTime = 2000;
        clock->Set(now);
        Host(0x00ABCDEF)->Tick();
        if (now - last > u32(core->mSessionIdleTime)) {
            expected++;
            last = now;
            announcedAt.push_back(now);
        }
        ASSERT_TRUE(fake.WaitUntil(
            [&] { return fake.CountMessages(FakeWarcraftLan::kCreateGame) == expected; }, 1000ms))
            << "at " << now << " ms";
    }
    EXPECT_EQ(announcedAt, (std::vector<u32>{5100, 10200, 12300, 14400}));

    // A search answered after them shows that nothing else was on its way.
    fake.SendSearch(corePort, 0x00ABCDEF);
    ASSERT_TRUE(WaitForAnswers(1));
    ASSERT_EQ(fake.CreateGames().size(), 4u);
    for (const auto& create : fake.CreateGames()) {
        EXPECT_EQ(create.product, ProductTft);
        EXPECT_EQ(create.patch, LanGames::kPatch);
        EXPECT_EQ(create.gameId, 0x00ABCDEFu);
        EXPECT_EQ(create.origin.from.GetPort(), corePort);
    }
    const std::vector<uint8_t> bytes = {0xF7, 0x31, 0x10, 0x00, 0x50, 0x58, 0x33, 0x57,
                                        22,   0,    0,    0,    0xEF, 0xCD, 0xAB, 0x00};
    EXPECT_EQ(fake.Datagrams()[0].bytes, bytes);
    EXPECT_TRUE(fake.Problems().empty()) << fake.Problems()[0];
}

// The clock is 32 bits of milliseconds and wraps after 49.7 days; both time
// tests of the tick hold across the wrap, where a sum of a time and a period
// wraps too.
TEST_F(LanDiscovery, TheTickHoldsItsPeriodsAcrossTheClockWrap)
{
    const u32 start = u32(0 - 3000); // 3 s before the clock goes back to 0
    clock->Set(start);
    Offer(1, "announced", StatusLive, 100);
    Offer(2, "searched", StatusCompleted, 200);
    Offer(3, "never searched", StatusCompleted, 300);
    // The host's last announcement is at 0, far behind: the first tick
    // announces, then every 5100 ms, the second one after the wrap.
    const std::vector<u32> announceAt = {0, 5100, 10200};
    for (u32 since = 0; since <= 11000; since += 100) {
        clock->Set(start + since);
        Host(1)->Tick();
        size_t expected = size_t(
            std::count_if(announceAt.begin(), announceAt.end(), [since](u32 at) { return at <= since; }));
        ASSERT_TRUE(fake.WaitUntil(
            [&] { return fake.CountMessages(FakeWarcraftLan::kCreateGame) == expected; }, 1000ms))
            << fake.CountMessages(FakeWarcraftLan::kCreateGame) << " announcements at " << since
            << " ms, clock " << start + since;
    }
    fake.ListenFor(50ms);
    EXPECT_EQ(fake.CountMessages(FakeWarcraftLan::kCreateGame), announceAt.size());

    // A reply held half a second before the wrap waits its full second
    // across it, and goes at the first tick after that.
    const u32 searched = u32(0 - 500);
    clock->Set(searched);
    fake.SendSearch(corePort, 2);
    PollUntilRead(1);
    for (u32 since = 100; since <= 1000; since += 100) {
        clock->Set(searched + since);
        Host(2)->Tick();
        EXPECT_TRUE(Host(2)->HasPendingReply())
            << since << " ms after the search, clock " << searched + since;
    }
    clock->Set(searched + 1001);
    Host(2)->Tick();
    EXPECT_FALSE(Host(2)->HasPendingReply());
    ASSERT_TRUE(WaitForAnswers(1));
    EXPECT_EQ(AnsweredIds(), std::vector<u32>{2});
}

// The answer carries the game information as the host changed it: the game
// id as host counter, the clock at the host's creation as entry key, bit 0x40
// in settings byte 5 and the session port.
TEST_F(LanDiscovery, AnswersASearchWithTheGameInformation)
{
    clock->Set(777);
    Offer(0x00ABCDEF, "Echo Isles", StatusLive, 100);
    clock->Set(4321);
    core->mVerbose = 0x2;
    LogCapture log;
    ASSERT_TRUE(fake.SendSearch(corePort, 0x00ABCDEF, 0, 0));
    ASSERT_TRUE(WaitForAnswers(1));
    EXPECT_EQ(log.Texts(), std::vector<wxString>{"[00ABCDEF] send svServerInfo to 127.0.0.1:6112"});

    auto infos = fake.ServerInfos();
    ASSERT_EQ(infos.size(), 1u);
    const auto& info = infos[0];
    EXPECT_EQ(info.origin.from, DatagramAddress::Localhost(corePort)) << info.origin.from.ToString();
    EXPECT_EQ(info.product, ProductTft);
    EXPECT_EQ(info.patch, LanGames::kPatch);
    EXPECT_EQ(info.hostCounter, 0x00ABCDEFu);
    EXPECT_EQ(info.entryKey, 777u);
    EXPECT_EQ(info.name, "!Echo Isles");
    std::array<uint8_t, 12> head = LanGames::kSettingsHead;
    head[5] |= 0x40;
    EXPECT_EQ(info.settingsHead, head);
    EXPECT_EQ(info.encodedMapCrc, LanGames::kEncodedMapCrc);
    EXPECT_EQ(info.settings.mapPath, LanGames::kMapPath);
    EXPECT_EQ(info.settings.hostName, "Zarvokast");
    EXPECT_EQ(info.settings.flags >> 24 & 0x40, 0x40u);
    EXPECT_EQ(info.slotCount, LanGames::kSlotCount);
    EXPECT_EQ(info.gameType, LanGames::kGameType);
    EXPECT_EQ(info.word0, 0u);
    EXPECT_EQ(info.word1, 1u);
    EXPECT_EQ(info.clock, 4321u);
    EXPECT_EQ(info.port, 10390);
    EXPECT_TRUE(fake.Problems().empty()) << fake.Problems()[0];
}

// "!" marks a live game; the name is then cut to 31 bytes on whole characters.
TEST_F(LanDiscovery, NamesTheGameAsWarcraftShowsIt)
{
    const wxString euros = wxString::FromUTF8("ab\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                                              "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
    const std::string nineEuros = "!ab" + std::string("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC") +
                                  "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
    const std::string thirtyOne = "abcdefghijklmnopqrstuvwxyz01234";
    const struct
    {
        u32 status;
        wxString name;
        std::string announced;
    } cases[] = {
        {StatusComingUp, "Soon", "!Soon"},       {StatusLive, "Now", "!Now"},
        {StatusCompleted, "Done", "Done"},       {StatusLocal, "Loaded", "Loaded"},
        {StatusCompleted, thirtyOne, thirtyOne}, {StatusLive, thirtyOne, "!" + thirtyOne.substr(0, 30)},
        {StatusLive, euros, nineEuros}, // 30 bytes: a tenth euro sign would make 33
    };
    u32 id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.announced);
        Offer(id, c.name, c.status, 100);
        fake.Clear();
        fake.SendSearch(corePort, id);
        ASSERT_TRUE(WaitForAnswers(1));
        EXPECT_EQ(fake.ServerInfos()[0].name, c.announced);
        core->RemoveGame(id++);
    }
}

// Answers wait until every offered game has been searched for, then leave
// together, newest game first.
TEST_F(LanDiscovery, HoldsAnswersUntilEveryGameIsSearchedThenSendsNewestFirst)
{
    Offer(1, "old", StatusCompleted, 100);
    Offer(2, "newest", StatusCompleted, 300);
    Offer(3, "middle", StatusCompleted, 200);
    fake.SendSearch(corePort, 1);
    fake.SendSearch(corePort, 3);
    PollUntilRead(2);
    EXPECT_TRUE(Host(1)->HasPendingReply());
    EXPECT_FALSE(Host(2)->HasPendingReply());
    EXPECT_TRUE(Host(3)->HasPendingReply());
    // An answer sent during the polls above would be waiting at the fake by now.
    fake.Poll();
    EXPECT_EQ(fake.CountMessages(FakeWarcraftLan::kServerInfo), 0u);

    fake.SendSearch(corePort, 2);
    PollUntilRead(1);
    for (u32 id : {1, 2, 3})
        EXPECT_FALSE(Host(id)->HasPendingReply()) << id;
    ASSERT_TRUE(WaitForAnswers(3));
    EXPECT_EQ(AnsweredIds(), (std::vector<u32>{2, 3, 1}));
}

// A held answer that waited more than 1000 ms is forced out by the tick,
// with every other held answer, newest first.
TEST_F(LanDiscovery, ReleasesHeldAnswersAfterASecond)
{
    core->mVerbose = 0x1;
    Offer(1, "old", StatusCompleted, 100);
    Offer(2, "never searched", StatusCompleted, 300);
    Offer(3, "middle", StatusCompleted, 200);
    clock->Set(10000);
    fake.SendSearch(corePort, 1);
    PollUntilRead(1);
    clock->Set(10500);
    fake.SendSearch(corePort, 3);
    PollUntilRead(1);

    LogCapture log;
    clock->Set(11000);
    TickAll();
    EXPECT_TRUE(Host(1)->HasPendingReply()) << "1000 ms is not more than 1000 ms";
    EXPECT_FALSE(log.Contains("time is up"));
    clock->Set(11001);
    TickAll();
    EXPECT_FALSE(Host(1)->HasPendingReply());
    EXPECT_FALSE(Host(3)->HasPendingReply());
    EXPECT_TRUE(log.Contains("time is up -> sending ordered serverinfo"));
    ASSERT_TRUE(WaitForAnswers(2));
    EXPECT_EQ(AnsweredIds(), (std::vector<u32>{3, 1}));
}

// A second search while an answer is held is answered at once; the held
// answer still leaves later. Without Verbose neither logs a line.
TEST_F(LanDiscovery, AnswersAtOnceWhenAnAnswerIsAlreadyHeld)
{
    LogCapture log;
    Offer(1, "searched", StatusCompleted, 100);
    Offer(2, "other", StatusCompleted, 200);
    FakeWarcraftLan second;
    ASSERT_TRUE(second.Open(0)) << second.Error();
    second.SetPump([this] { poll->Poll(); }, 5ms);
    clock->Set(20000);
    fake.SendSearch(corePort, 1);
    PollUntilRead(1);
    second.SendSearch(corePort, 1);
    ASSERT_TRUE(second.WaitForMessages(FakeWarcraftLan::kServerInfo, 1, 2000ms));
    EXPECT_EQ(second.ServerInfos()[0].hostCounter, 1u);
    ASSERT_TRUE(Host(1)->HasPendingReply());
    EXPECT_EQ(*Host(1)->mPendingReplyAddress, fake.GetAddress()) << "the held answer is unchanged";

    clock->Set(21001);
    TickAll();
    ASSERT_TRUE(WaitForAnswers(1));
    EXPECT_EQ(AnsweredIds(), std::vector<u32>{1});
    EXPECT_EQ(second.ServerInfos().size(), 1u);
    EXPECT_TRUE(log.lines.empty()) << log.lines[0].text;
}

// Only a datagram of at least 16 bytes with header 0xF7 or 0xFF, type 0x2F and
// an offered game's id in its third field is answered.
TEST_F(LanDiscovery, AnswersNothingButSearchesForOfferedGames)
{
    const u32 id = 0x0600D1D5;
    Offer(id, "only", StatusLive, 100);
    auto search = FakeWarcraftLan::SearchGame(0, 0, id);
    auto shortSearch = std::vector<uint8_t>(search.begin(), search.end() - 1);
    auto otherType = search;
    otherType[1] = 0x30;
    auto longer = search;
    longer.resize(100, 0x2F);
    auto otherHeader = search;
    otherHeader[0] = 0xF8;
    const std::vector<uint8_t>* ignored[] = {&shortSearch, &otherType, &longer, &otherHeader};
    fake.SendSearch(corePort, 0x0600D1D6);
    for (const auto* bytes : ignored)
        fake.SendRaw(corePort, *bytes);
    fake.SendRaw(corePort, FakeWarcraftLan::SearchGame(0x12345678, 99, id, 0xFF));
    fake.SendSearch(corePort, id); // comes last, so the others have been read before it
    ASSERT_TRUE(WaitForAnswers(2));
    fake.ListenFor(50ms);
    EXPECT_EQ(AnsweredIds(), (std::vector<u32>{id, id})) << "the 0xFF search and the last one";
    EXPECT_EQ(fake.Datagrams().size(), 2u);
}

TEST_F(LanDiscovery, WithdrawsAGameExactlyOnceWhenItsHostGoes)
{
    Offer(7, "going", StatusCompleted, 100);
    Offer(8, "staying", StatusCompleted, 200);
    ASSERT_TRUE(core->RemoveSession(7));
    Host(8)->BroadcastCreateGame(); // sent after the notice, from the same socket
    ASSERT_TRUE(fake.WaitForMessages(FakeWarcraftLan::kCreateGame, 1, 2000ms));
    ASSERT_EQ(fake.Datagrams().size(), 2u);
    EXPECT_EQ(fake.Datagrams()[0].bytes, (std::vector<uint8_t>{0xF7, 0x33, 0x08, 0x00, 7, 0, 0, 0}));
    EXPECT_EQ(fake.Datagrams()[0].from, DatagramAddress::Localhost(corePort));
    ASSERT_EQ(fake.DecreateGames().size(), 1u);
}

// The timers run the same work by themselves: the hosts' 100 ms tick and the
// 1000 ms poll, on the program's real clock.
TEST_F(LanDiscovery, TimersDriveAnnouncementsAndAnswers)
{
    clock.reset();
    core->mSessionIdleTime = 300;
    auto start = std::chrono::steady_clock::now();
    Offer(5, "timed", StatusLive, 100);
    ASSERT_TRUE(LanGameHostTestAccess::IsTicking(*Host(5)));
    poll = std::make_unique<DatagramPoll>();
    fake.SetPump(nullptr);
    fake.SendSearch(corePort, 5);
    bool done = RunEventLoopUntil(
        [&] {
            fake.Poll();
            return fake.CountMessages(FakeWarcraftLan::kCreateGame) >= 2 &&
                   fake.CountMessages(FakeWarcraftLan::kServerInfo) >= 1;
        },
        5000ms);
    ASSERT_TRUE(done) << fake.CountMessages(FakeWarcraftLan::kCreateGame) << " announcements";
    // Announcements more than 300 ms apart fit this often into the time taken,
    // however late the fake read them; one at every tick would not (the answer
    // alone takes a 1000 ms poll).
    auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LE(fake.CountMessages(FakeWarcraftLan::kCreateGame), size_t(took / 300ms) + 1)
        << "in " << took.count() << " ms";
}
