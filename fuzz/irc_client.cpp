// Arbitrary server bytes in arbitrary chunks through the IRC client's reader
// and line handler, and arbitrary text through what it sends, for a client
// whose owner has no Warcraft III socket and which has no server socket.
#include "FuzzFiles.h"
#include "chat/IrcClient.h"
#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "platform/CredentialStore.h"
#include "platform/LoginName.h"
#include "platform/MemoryCredentialStore.h"
#include "records/GameRecord.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The core the client reads its settings from, in a folder of its own.
struct Setup
{
    Setup()
    {
        const std::filesystem::path folder = fuzz::TheFolder().Path();
        std::filesystem::create_directories(folder / "wine");
        setenv("WINEPREFIX", (folder / "wine").c_str(), 1);
        std::ofstream ini(folder / "zvkClient.ini");
        ini << "[Net]\nDatagramPort=0\n";
        ini.close();
        SetLoginNameSource([] { return wxString("fuzzer"); });
        CredentialStore::Replace(std::make_unique<MemoryCredentialStore>());
        // The core reads its ini file from the working directory; libFuzzer
        // keeps its corpus relative to the one it was started in.
        const std::filesystem::path started = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        core = ClientCore::Get();
        std::filesystem::current_path(started);
        fuzz::Check(core != nullptr);
        core->mIrcServer = {"irc.test", 6667, "#zvk"};
    }

    wxLogNull quiet;
    wxInitializer init;
    ClientCore* core = nullptr;
    GameRecord game{0x1234};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static Setup* setup = new Setup();
    if (size < 1)
        return 0;
    // First byte: chunking seed, whether a game is watched, the state the
    // client starts in.
    const u8 control = data[0];
    data++;
    size--;
    ClientConnection connection;
    connection.mGame = (control & 1) ? &setup->game : nullptr;
    auto client = std::make_unique<IrcClient>(&connection);
    client->mNick = "ann";
    client->mJoined = (control & 2) != 0;
    client->mNickAttempt = (control >> 2) & 3;
    client->mShortRandomNicks = (control & 0x10) != 0;
    size_t offset = 0;
    for (u32 round = 0; offset < size; ++round) {
        size_t chunk = 1 + (u32(control >> 5) * 2654435761u + round * 40503u) % 1500;
        if (chunk > size - offset)
            chunk = size - offset;
        client->ReceiveBytes(data + offset, chunk);
        fuzz::Check(client->mBuffered < IrcClient::kBufferSize);
        offset += chunk;
    }
    // The same bytes as one line, and as text the viewer sends.
    const wxString text = wxString::FromUTF8(reinterpret_cast<const char*>(data), size);
    client->HandleLine(text);
    client->Say(text);
    client->Emote(text);
    client->Join(text);
    client->Part();
    wxString stripped = text;
    IrcClient::StripControlCodes(stripped);
    fuzz::Check(stripped.find(wxUniChar(1)) == wxString::npos && stripped.find(wxUniChar(2)) == wxString::npos &&
                stripped.find(wxUniChar(3)) == wxString::npos);
    client->Disconnect(text);
    client.reset();
    connection.mGame = nullptr;
    return 0;
}
