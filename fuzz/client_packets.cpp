// Arbitrary sequences of W3GS messages from one Warcraft III client attached
// to the host of a small complete game, with host ticks in between, so the
// lobby, the start, the game-loaded step and the in-game messages all meet
// what the fuzzer sends. Every log line is formatted (dumps included) and
// dropped.
//
// Input: records of [control][length][body...]. The control's low four bits
// pick the type (15: the next byte is the type), bit 0x10 sends header byte
// 0xFF, bit 0x20 an invalid header byte, bit 0x40 runs a host tick first,
// which bit 0x80 makes 600 ms instead of 100 ms later.
#include "chat/CommandRegistry.h"
#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/LanGameHost.h"
#include "lanhost/SessionClientSocket.h"
#include "platform/CredentialStore.h"
#include "platform/MemoryCredentialStore.h"
#include "records/Clock.h"
#include "records/GameRecord.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/LanGames.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/TempDir.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <sys/socket.h>

#include <cstdlib>
#include <memory>

namespace {

// Formats every line, as a real log target would, and keeps none.
class DroppingLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override
    {
        mLength += msg.length();
    }

private:
    size_t mLength = 0;
};

u32 gNow = 100000;

// The toolkit, a core whose ini file lives in a private folder, the
// commands, and a clock the input moves.
struct World
{
    World()
    {
        WriteFile(mDir / "zvkClient.ini",
                  "[Net]\nDatagramPort=0\n[Misc]\nVerbose=515\nQuickStart=1\n[Chat]\nChangePlayerNames=1\n");
        // Never cleaned up: the core, which is not destroyed either, holds toolkit objects.
        mInit = new wxInitializer;
        if (!mInit->IsOk())
            std::abort();
        wxLog::SetActiveTarget(new DroppingLog);
        CredentialStore::Replace(std::make_unique<MemoryCredentialStore>());
        Clock::SetElapsedTimeSource([] { return gNow; });
        {
            // The core reads its ini file from the working directory; libFuzzer's
            // paths may be relative to the first, which comes back at once.
            WorkingDirectory cwd(mDir.Path().string());
            if (!ClientCore::Get())
                std::abort();
        }
        RegisterCommands();
    }

    // Removed at the process's end. The core is left alive: destroying it
    // would write its ini file, by then into the wrong folder.
    TempDir mDir;
    ScopedEnv mWinePrefix{"WINEPREFIX", mDir.Path().c_str()};
    wxInitializer* mInit = nullptr;
};

// A finished local game: two players and two observers, the viewer among
// them, a few time slots and a chat line of the recording.
std::unique_ptr<GameRecord> SmallCompleteGame()
{
    auto game = LanGames::Make(0x0F0F0F0F, "Fuzz", StatusLocal, 1000);
    game->mSource = SourceFile;
    game->mGreeting = "Greeting %s";
    game->mNotice = "Notice %n";
    game->mNoticeInterval = 1;
    DetailsBuilder b;
    b.Player(1, "Alpha", 0, 1, 3).Observer(2, "Viewer").Player(3, "Beta", 1, 2, 4).Observer(4, "Delta");
    game->mGameDetails = std::make_unique<GameDetails>(b.LocalPid(2).Build());
    auto data = std::make_unique<GameData>();
    const u8 slot[] = {0xF7, 0x0C, 0x06, 0x00, 0x64, 0x00};
    const u8 chat[] = {0xF7, 0x0F, 0x0E, 0x00, 0x01, 0xFF, 0x01, 0x20, 0x00, 0x00, 0x00, 0x00, 'g', 0x00};
    for (u32 i = 0; i < 8; ++i)
        data->Append(i * 100, sizeof slot, slot);
    data->Append(800, sizeof chat, chat);
    data->Close();
    game->mGameData = std::move(data);
    return game;
}

const u8 kTypes[15] = {0x21, 0x23, 0x26, 0x27, 0x28, 0x42, 0x46, 0x1E,
                       0x22, 0x28, 0x27, 0x28, 0x42, 0x01, 0x0F};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static World world;
    std::unique_ptr<GameRecord> game = SmallCompleteGame();
    auto host = std::make_unique<LanGameHost>(game.get());
    // The fuzzer's own timer signal can break the toolkit's wait inside a
    // blocking connect or accept, so a failed pair is tried again.
    LoopbackSockets pair;
    for (int attempt = 0; attempt < 20 && !pair.IsOk(); ++attempt)
        pair = LoopbackSockets::Connect(0, std::make_unique<SessionClientSocket>());
    if (!pair.IsOk())
        std::abort();
    // A reset instead of an orderly close leaves no TIME_WAIT behind, so tens
    // of thousands of runs cannot use up the loopback ports.
    linger abort = {1, 0};
    pair.local->SetOption(SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    pair.peer->SetOption(SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    auto owned = std::make_unique<ClientConnection>();
    owned->mPlayerName = "Fu%szz";
    owned->mSocket = static_cast<SessionClientSocket*>(pair.local.release());
    const u32 key = owned->mSocket->GetIdentity();
    if (!host->AttachClient(owned))
        std::abort();

    size_t at = 0;
    for (int step = 0; step < 512 && at + 2 <= size; ++step) {
        u8 control = data[at++];
        u32 length = data[at++];
        if (control & 0x40) {
            gNow += control & 0x80 ? 600 : 100;
            host->Tick();
        }
        ClientConnection* connection = host->mClients.Find(key);
        if (!connection)
            break;
        const u8 pick = control & 0x0F;
        u8 type = pick < 15 ? kTypes[pick] : 0;
        if (pick == 15 && at < size)
            type = data[at++];
        if (length > size - at)
            length = u32(size - at);
        warPacket& packet = connection->mReceivePacket;
        packet.Clear();
        packet.WriteU8(control & 0x20 ? 0x00 : control & 0x10 ? 0xFF : 0xF7);
        packet.WriteU8(type);
        packet.WriteU16(u16(4 + length));
        packet.Write(data + at, length);
        at += length;
        if (!host->HandleClientPacket(connection)) {
            if (host->mClients.Find(key))
                __builtin_trap(); // false only once the connection is gone
            break;
        }
        packet.Clear();
        if (host->GetClientCount() > 1)
            __builtin_trap();
    }
    host.reset();
    game.reset();
    // Deleted sockets and posted notifications are freed and delivered here.
    wxAppConsole* app = wxAppConsole::GetInstance();
    app->ProcessPendingEvents();
    app->ProcessIdle();
    return 0;
}
