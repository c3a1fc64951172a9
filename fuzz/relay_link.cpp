// Arbitrary relay byte streams from the server to a logged-in link: the core
// logs on to the fake broadcast server, which then sends the input and closes.
// Whatever comes, the link must end by itself, with no crash or leak.
#include "FuzzFiles.h"
#include "core/ClientCore.h"
#include "core/MessageNotifier.h"
#include "tests/peers/FakeBroadcastServer.h"
#include "tests/support/EventLoop.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace std::chrono_literals;

namespace {

class CountingBox : public MessageNotifier
{
public:
    void ShowMessage(const wxString&) override { ++mShown; }

private:
    size_t mShown = 0;
};

// One core for the whole run, in a folder of its own.
struct Link
{
    Link()
    {
        fuzz::Check(server.IsListening());
        std::ofstream ini(fuzz::TheFolder().Path() / "zvkClient.ini");
        ini << "[Net]\nAutoReconnect=0\nDatagramPort=0\nfile1=" << server.Entry("fuzzer") << "\n";
        ini.close();
        // The core reads its ini file from the working directory; libFuzzer
        // keeps its corpus relative to the one it was started in.
        std::filesystem::path started = std::filesystem::current_path();
        std::filesystem::current_path(fuzz::TheFolder().Path());
        core = ClientCore::Get();
        std::filesystem::current_path(started);
        fuzz::Check(core != nullptr);
        core->SetMessageNotifier(std::make_unique<CountingBox>());
        address.Hostname("127.0.0.1");
        address.Service(server.Port());
    }

    wxInitializer toolkit;
    wxLogNull quiet;
    FakeBroadcastServer server;
    ClientCore* core = nullptr;
    wxIPV4address address;
};

Link& TheLink()
{
    static Link link;
    return link;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    Link& link = TheLink();
    ClientCore& core = *link.core;
    core.ConnectServer(link.address, true);
    fuzz::Check(RunEventLoopUntil([&] { return core.mConnectionState == ClientCore::STATE_LOGGED_IN; }, 5s));
    link.server.Send(FakeBroadcastServer::Bytes(data, data + size));
    link.server.Close();
    fuzz::Check(
        RunEventLoopUntil([&] { return core.mConnectionState == ClientCore::STATE_DISCONNECTED; }, 10s));
    // The sockets the link replaced are deleted when idle.
    wxAppConsole::GetInstance()->ProcessIdle();
    return 0;
}
