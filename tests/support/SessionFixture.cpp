/*
 * Brings up a core, a session server and a fake client in one process and steers them by hand.
 * Offer creates a hosted game, Join or JoinLobby attaches the fake to it, Tick moves time, and
 * Leave detaches the fake again. The waits run the event loop, so the host's socket events are
 * handled while the test blocks.
 */
#include "tests/support/SessionFixture.h"

#include "core/ClientCore.h"
#include "lanhost/LanGameHost.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FreePorts.h"
#include "tests/support/LanGames.h"
#include "tests/support/LoopbackSockets.h"

#include <wx/app.h>

using namespace std::chrono_literals;

void SessionFixture::SetUp()
{
    CoreFixture::SetUp();
    clock.emplace(kStart);
    log = std::make_unique<LogCapture>();
    sessionPort = FreeTcpPort();
    ASSERT_NE(sessionPort, 0);
    // No announcement gets in the way of the ticks the tests count.
    WriteIni("[Net]\nSessionPort=" + std::to_string(sessionPort) + "\nSessionIdleTime=100000000\n" +
             ExtraIni());
    core = StartCore();
    ASSERT_NE(core, nullptr);
    // Skip passes the event on, so other handlers still see it.
    core->Bind(EVT_NOTIFY, [this](NotifyEvent& event) {
        mPosted.push_back(event.GetId());
        event.Skip();
    });
    server = std::make_unique<SessionServer>();
    ASSERT_TRUE(server->IsBound());
    ASSERT_EQ(core->mBoundSessionPort, sessionPort);
    fake.SetPump(Pump, 5ms);
}

void SessionFixture::TearDown()
{
    // Client and server go before the core is torn down; the log and the clock outlast it.
    fake.Close();
    server.reset();
    CoreFixture::TearDown();
    // The sockets closed on the way are freed when the loop is idle.
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->ProcessIdle();
    log.reset();
    clock.reset();
}

void SessionFixture::Pump()
{
    // The condition is never met, so the loop runs for the full 2 ms.
    RunEventLoopUntil([] { return false; }, 2ms);
}

GameRecord* SessionFixture::Offer(u32 id, const wxString& name, std::optional<GameDetails> details,
                                  bool withData, u32 status)
{
    GameRecord* game = LanGames::Add(*core, id, name, status, 1000 + id);
    if (!game)
        return nullptr;
    if (details)
        game->mGameDetails = std::make_unique<GameDetails>(*details);
    if (withData)
        game->mGameData = std::make_unique<GameData>();
    game->mOffer = OfferUserOn;
    // The host is looked up only after this call, and its own ticking is stopped at once so that
    // Tick alone drives it.
    core->UpdateSessions(false);
    LanGameHost* host = Host(id);
    if (host)
        LanGameHostTestAccess::StopTicking(*host);
    return host ? game : nullptr;
}

bool SessionFixture::Join(u32 id, const std::string& name)
{
    if (!fake.Connect(sessionPort) || !fake.Join(id, name))
        return false;
    return fake.WaitForMessages(FakeWarcraftSession::kPingFromHost, 1, 2000ms);
}

bool SessionFixture::JoinLobby(u32 id, const std::string& name)
{
    return Join(id, name) && fake.WaitForMessages(FakeWarcraftSession::kChatFromHost, 1, 2000ms);
}

bool SessionFixture::Leave(u32 id)
{
    fake.Close();
    LanGameHost* host = Host(id);
    // Without a host the result is false; the fake is cleared either way.
    bool gone = host && RunEventLoopUntil([host] { return host->GetClientCount() == 0; }, 2000ms);
    fake.Clear();
    return gone;
}

ClientConnection* SessionFixture::Connection(u32 id) const
{
    LanGameHost* host = Host(id);
    if (!host || host->mClients.GetCount() != 1)
        return nullptr;
    return host->mClients.Find(host->mClients.Keys().front());
}

void SessionFixture::Tick(u32 advance)
{
    // The clock moves first, so every host ticks at the new time.
    clock->Advance(advance);
    for (auto& [id, host] : core->mSessions)
        host->Tick();
    fake.ListenFor(20ms);
}
