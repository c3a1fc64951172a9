#include "lanhost/DatagramPoll.h"
#include "core/ClientCore.h"
#include "lanhost/LanGameHost.h"
#include "tests/peers/FakeWarcraftLan.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/LanGames.h"

#include <cstring>

// The poll and the hosts over the socket double: what leaves is in
// Datagrams().sent, what arrives is queued there.
namespace {

class LanHostDouble : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        core = StartCore();
        ASSERT_NE(core, nullptr);
    }
    std::vector<uint8_t> SentTypes()
    {
        std::vector<uint8_t> types;
        for (const auto& d : Datagrams().sent)
            types.push_back(d.bytes.size() > 1 ? d.bytes[1] : 0);
        return types;
    }

    ClientCore* core = nullptr;
};

} // namespace

// A flood cannot hold the program in one poll: 64 datagrams per poll, the
// rest at the next.
TEST_F(LanHostDouble, APollReadsAtMost64Datagrams)
{
    LanGames::Add(*core, 42, "game", StatusLive, 100);
    core->UpdateSessions(false);
    const DatagramAddress searcher(192, 168, 7, 7, 6112);
    for (int i = 0; i < 100; i++)
        Datagrams().Queue(FakeWarcraftLan::SearchGame(FakeWarcraftLan::kFrozenThrone, 22, i == 69 ? 42 : 43),
                          searcher);
    DatagramPoll poll(false);
    Datagrams().sent.clear();

    EXPECT_EQ(poll.Poll(), 64);
    EXPECT_TRUE(Datagrams().sent.empty());
    EXPECT_EQ(poll.Poll(), 36);
    ASSERT_EQ(Datagrams().sent.size(), 1u);
    EXPECT_EQ(Datagrams().sent[0].bytes[1], LanGameHost::kServerInfo);
    EXPECT_EQ(Datagrams().sent[0].address, searcher);
    EXPECT_EQ(poll.Poll(), 0);
}

// Without its GameInfo a host changes nothing and never ticks; it still
// withdraws its game, and an answer it holds goes with it unsent.
TEST_F(LanHostDouble, AHostWithoutGameInfoOnlyWithdrawsItsGame)
{
    GameRecord* bare = LanGames::Add(*core, 9, "bare", StatusLive, 100, false);
    GameRecord* full = LanGames::Add(*core, 10, "full", StatusLive, 100);
    full->mGameInfo->mSettingsHead[5] = 0x41;
    core->AddSession(bare);
    core->AddSession(full);
    EXPECT_FALSE(LanGameHostTestAccess::IsTicking(*core->FindSession(9)));
    EXPECT_TRUE(LanGameHostTestAccess::IsTicking(*core->FindSession(10)));
    EXPECT_EQ(full->mGameInfo->mSettingsHead[5], 0x41) << "a bit already set stays set";

    core->FindSession(9)->BroadcastCreateGame();
    auto address = std::make_unique<DatagramAddress>(10, 0, 0, 2, 6112);
    core->FindSession(9)->SendServerInfo(address.get());
    core->FindSession(10)->SendServerInfo(nullptr);
    EXPECT_TRUE(Datagrams().sent.empty());

    ASSERT_FALSE(core->FindSession(10)->OnSearchGame(address)) << "held: the other host holds none";
    EXPECT_EQ(address, nullptr);
    core->RemoveSession(9);
    core->RemoveSession(10);
    EXPECT_EQ(SentTypes(), (std::vector<uint8_t>{LanGameHost::kDecreateGame, LanGameHost::kDecreateGame}));
}
