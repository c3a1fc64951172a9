// Arbitrary time slots through the action analyser of one viewer's connection
// to a small game, under settings the input chooses: whatever the blocks and
// actions hold, the analyser stays inside the buffer the pacing gives it
// (twice the slot), and every slot it walked leaves with its true length and
// checksum.
//
// Input: three bytes of settings, then records of [u16 length][bytes], each
// the body of one time slot (increment, checksum, blocks).
//   byte 0  AnalyzerFlags
//   byte 1  bits 0-1 PlayerPing, 2-3 ObsPing, 4 PlayerChat, 5 ObserverChat,
//           6 the analyser's verbose dumps, 7 a game without details
//   byte 2  the system role's player id
#include "chat/ActionAnalyzer.h"
#include "core/ClientCore.h"
#include "fuzz/FuzzFiles.h"
#include "lanhost/ClientConnection.h"
#include "platform/CredentialStore.h"
#include "platform/MemoryCredentialStore.h"
#include "records/GameRecord.h"
#include "records/LittleEndian.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/LanGames.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The toolkit and the core the analyser reads its settings from, its ini
// file in a folder of its own. Every log line is formatted (the dumps
// included) and thrown away.
struct Setup
{
    Setup()
    {
        WriteFile(fuzz::TheFolder().Path() / "zvkClient.ini", "[Net]\nDatagramPort=0\n");
        fuzz::Check(init.IsOk());
        wxLog::SetActiveTarget(new wxLogStderr(std::fopen("/dev/null", "w")));
        CredentialStore::Replace(std::make_unique<MemoryCredentialStore>());
        // The core reads its ini file from the working directory; libFuzzer's
        // paths may be relative to the first, which comes back at once.
        WorkingDirectory cwd(fuzz::TheFolder().Path().string());
        core = ClientCore::Get();
        fuzz::Check(core != nullptr);
    }

    ScopedEnv wine{"WINEPREFIX", fuzz::TheFolder().Path().c_str()};
    wxInitializer init;
    ClientCore* core = nullptr;
};

constexpr u32 kSlotHeader = 4;
constexpr u32 kMaxSlot = 0xFFFF;

// Two players, the viewer's observer 2 and a recorded observer, a computer.
std::unique_ptr<GameRecord> SmallGame(bool withDetails)
{
    auto game = LanGames::Make(0x0A0A0A0A, "Fuzz", StatusLocal, 1000);
    if (withDetails) {
        DetailsBuilder b;
        b.Player(1, "Alpha", 0)
            .Observer(2, "Viewer")
            .Player(3, "Beta", 1)
            .Observer(4, "Gamma")
            .Computer(1, 2, 1);
        game->mGameDetails = std::make_unique<GameDetails>(b.LocalPid(2).Build());
    }
    return game;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // Left to the process's end: destroying the core would write its ini file.
    static Setup* setup = new Setup();
    if (size < 3)
        return 0;
    ClientCore* core = setup->core;
    core->mAnalyzerFlags = data[0];
    core->mPlayerPing = data[1] & 0x3;
    core->mObsPing = (data[1] >> 2) & 0x3;
    core->mPlayerChat = (data[1] >> 4) & 0x1;
    core->mObserverChat = (data[1] >> 5) & 0x1;
    core->mVerbose = data[1] & 0x40 ? 0x800 : 0;
    std::unique_ptr<GameRecord> game = SmallGame(!(data[1] & 0x80));

    auto connection = std::make_unique<ClientConnection>();
    connection->mGame = game.get();
    connection->mSenders[ChatRoleSystem].mPid = data[2];
    // Past the first seconds, in which no order is counted.
    connection->mGameClock = 10000;

    size_t at = 3;
    wxArrayString lines;
    while (at + 2 <= size) {
        u32 length = LoadLe16(data + at);
        at += 2;
        length = u32(std::min<size_t>({length, size - at, kMaxSlot - kSlotHeader}));
        u32 slotSize = kSlotHeader + length;
        // Exactly what the pacing gives, so a byte written past it is caught.
        std::vector<u8> buffer(2 * size_t(slotSize));
        buffer[0] = 0xF7;
        buffer[1] = 0x0C;
        StoreLe16(buffer.data() + 2, u16(slotSize));
        std::copy(data + at, data + at + length, buffer.begin() + kSlotHeader);
        at += length;

        connection->mGameClock += GetActionTimeIncrement(buffer.data(), slotSize);
        const u32 before = slotSize;
        const int result =
            connection->mAnalyzer->AnalyzeActionBlock(buffer.data(), slotSize, u32(buffer.size()), lines);
        fuzz::Check(result == 0);
        fuzz::Check(slotSize <= buffer.size() && slotSize <= kMaxSlot);
        if (before >= 11) {
            fuzz::Check(LoadLe16(buffer.data() + 2) == slotSize);
            const uLong crc = crc32(0L, buffer.data() + 8, uInt(slotSize - 8));
            fuzz::Check(LoadLe16(buffer.data() + 6) == u16(crc));
        } else {
            fuzz::Check(slotSize == before);
        }
        lines.Clear();
    }
    connection.reset();
    game.reset();
    wxAppConsole* app = wxAppConsole::GetInstance();
    app->ProcessPendingEvents();
    app->ProcessIdle();
    return 0;
}
