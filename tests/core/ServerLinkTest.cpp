#include "core/ClientCore.h"
#include "core/MessageNotifier.h"
#include "records/GameRecord.h"
#include "tests/peers/FakeBroadcastServer.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NotifyReceiver.h"

using namespace std::chrono_literals;
using Fake = FakeBroadcastServer;

namespace {

wxIPV4address Loopback(uint16_t port)
{
    wxIPV4address address;
    address.Hostname("127.0.0.1");
    address.Service(port);
    return address;
}

} // namespace

using ServerLink = CoreFixture;

TEST_F(ServerLink, Smoke)
{
    Fake server;
    ASSERT_TRUE(server.IsListening()) << server.Error();
    server.SetGames({Fake::MakeGame(7, "Live one", 3, 1000)});
    WriteIni("[Net]\nfile1=" + server.Entry("tester", "pw") + "\n");
    LogCapture log;
    ClientCore* core = StartCore();
    core->ConnectServer(Loopback(server.Port()), true);
    ASSERT_TRUE(RunEventLoopUntil([&] { return server.Count(Fake::clGameInfoRequest) == 1 && core->FindGame(7) && core->FindGame(7)->mGameInfo; }, 5s));
    EXPECT_EQ(core->mConnectionState, 5);
    EXPECT_NE(core->FindSession(7), nullptr);
    for (auto& l : log.Texts()) printf("%s\n", (const char*)l.utf8_str());
}
