/*
 * Checks which TCP port SessionServer takes when the configured one is held, and that a game's
 * announced port follows it. HeldPorts occupies a run of ports, SessionBinding starts a core whose
 * ini names the first of them, and a SessionServer made afterwards tries that port and the ones
 * above it. The outcome is read from mBoundSessionPort, from the log lines and from the port in a
 * newly hosted game. The LogCapture has to exist before the server does, because binding takes
 * place in the server's constructor.
 */
#include "core/ClientCore.h"
#include "lanhost/LanGameHost.h"
#include "lanhost/SessionServer.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/LanGames.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <wx/socket.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Listening sockets on count ports in a row from the first port where they
// all bind and the port after them is free; none when no such run is found.
struct HeldPorts
{
    int first = 0;
    std::vector<std::unique_ptr<wxSocketServer>> sockets;

    static HeldPorts Hold(int count)
    {
        for (int first = 15100; first < 30000; first += 100) {
            HeldPorts held;
            held.first = first;
            bool ok = true;
            // The loop goes one port beyond the run: for a count of 1 from 15100 it binds 15100
            // and 15101.
            for (int port = first; port <= first + count && ok; ++port) {
                wxIPV4address address;
                address.AnyAddress();
                address.Service(u16(port));
                auto socket = std::make_unique<wxSocketServer>(address);
                ok = socket->IsOk();
                // The extra port's socket is not kept. It closes at the end of the pass, which
                // leaves that port free for the server.
                if (port < first + count)
                    held.sockets.push_back(std::move(socket));
            }
            // If a bind failed, held goes out of scope here and releases what it had, and the
            // search moves on by 100 ports.
            if (ok)
                return held;
        }
        return {};
    }
};

class SessionBinding : public CoreFixture
{
protected:
    // A started core whose SessionPort is the given one.
    ClientCore* Start(int sessionPort)
    {
        WriteIni("[Net]\nSessionPort=" + std::to_string(sessionPort) + "\n");
        ClientCore* core = StartCore();
        EXPECT_NE(core, nullptr);
        return core;
    }
    // The port a host made now announces.
    u16 AnnouncedPort(ClientCore& core)
    {
        // UpdateSessions makes the host for the offered game, and the port is read from the game's
        // info after that. Call this once the server has tried to bind, or the port is not settled
        // yet.
        GameRecord* game = LanGames::Add(core, 0x77, "Final", StatusLive, 5);
        game->mOffer = OfferUserOn;
        core.UpdateSessions(false);
        EXPECT_NE(core.FindSession(0x77), nullptr);
        return game->mGameInfo->mPort;
    }
    // Picks both the failure and the success lines, whose first words differ in case, and keeps
    // their order.
    static std::vector<wxString> BindLines(const LogCapture& log)
    {
        std::vector<wxString> lines;
        for (const wxString& line : log.Texts())
            if (line.Contains("session port") || line.Contains("Session port"))
                lines.push_back(line);
        return lines;
    }
};

} // namespace

TEST_F(SessionBinding, HeldPortMovesTheServerAndTheAnnouncedPortOneUp)
{
    HeldPorts held = HeldPorts::Hold(1);
    ASSERT_FALSE(held.sockets.empty()) << "no two free ports in a row";
    ClientCore* core = Start(held.first);
    LogCapture log;
    SessionServer server;
    EXPECT_TRUE(server.IsBound());
    EXPECT_EQ(core->mBoundSessionPort, held.first + 1);
    EXPECT_EQ(BindLines(log),
              (std::vector<wxString>{wxString::Format("Failed to bind session port %d", held.first),
                                     wxString::Format("Session port %d bound", held.first + 1)}));
    EXPECT_EQ(AnnouncedPort(*core), held.first + 1);
}

TEST_F(SessionBinding, TwentyHeldPortsLeaveNoServerAndAnnounceThePortAfter)
{
    HeldPorts held = HeldPorts::Hold(SessionServer::kBindAttempts);
    ASSERT_EQ(held.sockets.size(), size_t(SessionServer::kBindAttempts)) << "no 21 free ports in a row";
    ClientCore* core = Start(held.first);
    LogCapture log;
    SessionServer server;
    EXPECT_FALSE(server.IsBound());
    std::vector<wxString> expected;
    for (int port = held.first; port < held.first + SessionServer::kBindAttempts; ++port)
        expected.push_back(wxString::Format("Failed to bind session port %d", port));
    EXPECT_EQ(BindLines(log), expected);
    // The core ends up with the port after the last attempt. Hold left that port free, so the
    // server gave up because of its number of attempts.
    EXPECT_EQ(core->mBoundSessionPort, held.first + 20);
    EXPECT_EQ(AnnouncedPort(*core), held.first + 20) << "the games are still announced";
}

// Past 65535 a port number would wrap to 0, which binds whatever port the
// system picks; such an attempt fails instead.
TEST_F(SessionBinding, NoPortAbove65535IsTried)
{
    ClientCore* core = Start(65530);
    HeldPorts held;
    // Six ports, 65530 to 65535, are all that is left below the limit, so the first six attempts
    // meet a held port.
    for (int port = 65530; port <= 65535; ++port) {
        wxIPV4address address;
        address.AnyAddress();
        address.Service(u16(port));
        held.sockets.push_back(std::make_unique<wxSocketServer>(address));
        ASSERT_TRUE(held.sockets.back()->IsOk()) << port;
    }
    LogCapture log;
    SessionServer server;
    EXPECT_FALSE(server.IsBound());
    std::vector<wxString> lines = BindLines(log);
    // The attempts beyond the limit still count and are logged: 6 real ports and 14 numbers from
    // 65536 to 65549 make 20.
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[5], "Failed to bind session port 65535");
    EXPECT_EQ(lines[6], "Failed to bind session port 65536");
    EXPECT_EQ(lines[19], "Failed to bind session port 65549");
    EXPECT_FALSE(log.Contains("bound"));
}

// A restart within TIME_WAIT of a connection the last run had keeps the port.
TEST_F(SessionBinding, PortInTimeWaitIsBoundAgain)
{
    wxIPV4address any;
    any.AnyAddress();
    // Port 0 lets the system choose; GetLocal then tells which port it was.
    any.Service(0);
    u16 port = 0;
    {
        wxSocketServer first(any, wxSOCKET_REUSEADDR);
        ASSERT_TRUE(first.IsOk());
        wxIPV4address bound;
        first.GetLocal(bound);
        port = bound.Service();
        wxSocketClient client(wxSOCKET_BLOCK);
        wxIPV4address target;
        target.Hostname("127.0.0.1");
        target.Service(port);
        ASSERT_TRUE(client.Connect(target, true));
        std::unique_ptr<wxSocketBase> accepted(first.Accept(true));
        ASSERT_TRUE(accepted);
        // The accepting side closes first, so its end of the connection waits.
        accepted->Close();
        // The block ends after this, so the listening socket is gone too and just the waiting end
        // of the connection still uses the port.
        client.Close();
    }
    ClientCore* core = Start(port);
    LogCapture log;
    SessionServer server;
    EXPECT_TRUE(server.IsBound());
    EXPECT_EQ(core->mBoundSessionPort, port);
}
