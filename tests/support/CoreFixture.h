#pragma once

#include "core/ClientCore.h"
#include "core/ServerLinkSocket.h"
#include "lanhost/LanGameHost.h"
#include "platform/DatagramSocket.h"
#include "platform/MemoryCredentialStore.h"
#include "tests/support/FakeDatagramSocket.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

// What tests may touch inside ClientCore.
class ClientCoreTestAccess
{
public:
    // Lets the next Get build a core again, once the last one is destroyed.
    static void AllowNewCore();
    static wxEvtHandler* GamesPanel(const ClientCore& core) { return core.mGamesPanel; }
    static wxEvtHandler* MainFrame(const ClientCore& core) { return core.mMainFrame; }
    static wxEvtHandler* SettingsWindow(const ClientCore& core) { return core.mSettingsWindow; }
    static bool HasDatagramSocket(const ClientCore& core) { return core.mDatagramSocket != nullptr; }
    // Where the core's datagram socket is bound (port 0 in the settings takes a free one).
    static DatagramAddress DatagramAddressOf(const ClientCore& core)
    {
        return core.mDatagramSocket ? core.mDatagramSocket->GetLocalAddress() : DatagramAddress();
    }
    static DatagramSocket* Datagram(const ClientCore& core) { return core.mDatagramSocket.get(); }

    // The server link.
    static ServerLinkSocket* ServerSocket(const ClientCore& core) { return core.mServerSocket; }
    static u32 ServerSocketSerial(const ClientCore& core) { return core.mServerSocketSerial; }
    static u32 TriesLeft(const ClientCore& core) { return core.mTriesLeft; }
    static u32 PendingInfoRequests(const ClientCore& core) { return core.mPendingInfoRequests; }
    static bool IsReconnectTimerRunning(const ClientCore& core)
    {
        return core.mReconnectTimer && core.mReconnectTimer->IsRunning();
    }
    static bool IsRefreshTimerRunning(const ClientCore& core)
    {
        return core.mRefreshTimer && core.mRefreshTimer->IsRunning();
    }
    static void SetReconnectDelay(ClientCore& core, int ms) { core.mReconnectDelay = ms; }
    static void SendToServer(ClientCore& core, const Packet& messages) { core.SendToServer(messages); }
    static void SetRefreshDelay(ClientCore& core, int ms) { core.mRefreshDelay = ms; }
};

// What tests may touch inside a LanGameHost.
class LanGameHostTestAccess
{
public:
    // Connections without a socket in the host's list, standing for Warcraft
    // III clients that joined its game (the tick leaves them alone).
    static void AddConnections(LanGameHost& host, size_t count);
    static bool IsTicking(const LanGameHost& host) { return host.mTimer.IsRunning(); }
    // The test ticks the host itself from now on.
    static void StopTicking(LanGameHost& host) { host.mTimer.Stop(); }
    // Sockets of ended connections that wait for their peer to close.
    static size_t ClosingSocketCount(const LanGameHost& host) { return host.mClosingSockets.size(); }
};

// A core in a temporary working directory, with the login name "tester", an
// empty Wine prefix, an in-memory credential store and a datagram socket
// double (Datagrams()) unless a test asks for the system's sockets. Whatever
// core a test builds is destroyed after it.
class CoreFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds a new core (loading the ini file of the working directory).
    ClientCore* StartCore();
    // Destroys the core, which writes the ini file.
    void StopCore();

    std::string IniPath() const { return *mDir / "zvkClient.ini"; }
    void WriteIni(const std::string& text) const { WriteFile(IniPath(), text); }
    // Every key of the ini file as "/Group/Key" -> value, as the toolkit reads
    // it (quotes removed, no expansion); none when there is no file.
    std::optional<std::map<std::string, std::string>> IniEntries() const;
    // A Wine user registry holding the Warcraft III value line.
    void WriteWineRegistry(const std::string& valueLine) const;

    // What the cores' datagram sockets did, while the double is installed.
    FakeDatagramSocket::State& Datagrams() { return *mFakeDatagrams->state; }
    // Real UDP sockets for the cores started from now on.
    void UseSystemDatagramSockets() { mFakeDatagrams.reset(); }

    std::unique_ptr<TempDir> mDir;
    MemoryCredentialStore* mStore = nullptr;

private:
    std::unique_ptr<WorkingDirectory> mCwd;
    std::unique_ptr<ScopedEnv> mWinePrefix;
    std::unique_ptr<CredentialStore> mPreviousStore;
    std::unique_ptr<FakeDatagramSocket::Installed> mFakeDatagrams;
};
