/*
 * Builds and drives a whole download on one machine, from the fake server through the core and its
 * session server to the fake viewer. Start comes first, since it creates the log, the server and
 * the core that the other methods use; its assertions only leave Start itself, so callers check
 * HasFatalFailure afterwards. Nothing moves in the core unless one of the waits turns the event
 * loop. Increments, Stored and Slots bring the server's, the store's and the viewer's view of a
 * game into lists that can be compared.
 */
#include "tests/core/DownloadFixture.h"

#include "tests/support/EventLoop.h"
#include "tests/support/FreePorts.h"
#include "tests/support/W3gsRecords.h"

#include <wx/app.h>

#include <cstdio>
#include <filesystem>

using namespace std::chrono_literals;

DownloadFixture::Fake::Game DownloadFixture::SlotGame(u32 id, const std::string& name, size_t count)
{
    Fake::Game game = Fake::MakeGame(id, name, 3, 1700000000);
    game.recordsPerBlock = 3;
    u32 time = 5000;
    for (size_t i = 0; i < count; ++i) {
        // Gives 10, 47, 84, 31 and so on, always within 10 to 99. As 37 and 90 have no common
        // factor, a value comes back only after 90 slots, so a lost, doubled or swapped slot shows
        // in shorter games.
        u16 increment = u16(10 + (i * 37) % 90);
        time += increment;
        game.records.push_back({time, W3gsRecords::TimeSlot(increment)});
    }
    return game;
}

std::vector<u16> DownloadFixture::Increments(const Fake::Game& game)
{
    std::vector<u16> out;
    // The increment sits in payload bytes 4 and 5, low byte first: 0x2F 0x00 is 47. Slots reads
    // the viewer's messages at the same place.
    for (const Fake::Record& record : game.records)
        out.push_back(u16(record.payload[4] | (record.payload[5] << 8)));
    return out;
}

std::vector<StoredRecord> DownloadFixture::Stored(const Fake::Game& game)
{
    std::vector<StoredRecord> out;
    // The first record becomes time 0: 5010 and 5057 turn into 0 and 47. A game without records
    // never reaches front().
    for (const Fake::Record& record : game.records)
        out.push_back({record.time - game.records.front().time, record.payload});
    return out;
}

std::vector<u16> DownloadFixture::Slots(const FakeWarcraftSession& watcher)
{
    std::vector<u16> out;
    for (const auto& r : watcher.Messages()) {
        const std::vector<u8>& m = r.message.bytes;
        if (r.message.type != FakeWarcraftSession::kInGameData || m.size() < 6)
            continue;
        u16 increment = u16(m[4] | (m[5] << 8));
        if (increment != 0)
            out.push_back(increment);
    }
    return out;
}

void DownloadFixture::Start(const Fake::Script& script, std::vector<Fake::Game> catalogue, const std::string& misc)
{
    log = std::make_unique<LogCapture>();
    server = std::make_unique<Fake>(script);
    ASSERT_TRUE(server->IsListening()) << server->Error();
    server->SetGames(std::move(catalogue));
    gamesDir = *mDir / "games";
    std::filesystem::create_directory(gamesDir);
    const u16 sessionPort = FreeTcpPort();
    ASSERT_NE(sessionPort, 0);
    // The ini must be complete before the core starts. Any GamesPath in misc, even an empty one,
    // replaces the default folder, which is how a test asks for no folder at all.
    WriteIni("[Net]\nAutoReconnect=5\nfile1=" + server->Entry("tester") + "\nSessionPort=" +
             std::to_string(sessionPort) + "\nSessionIdleTime=100000000\n[Misc]\n" +
             (misc.find("GamesPath=") == std::string::npos ? "GamesPath=" + gamesDir + "\n" : "") + misc);
    core = StartCore();
    ASSERT_NE(core, nullptr);
    core->SetGamesPanel(&games);
    ClientCoreTestAccess::SetReconnectDelay(*core, 20);
    sessions = std::make_unique<SessionServer>();
    ASSERT_TRUE(sessions->IsBound());
    // While the viewer waits, this turns the event loop in slices of 2 ms; the condition is never
    // true, so each slice runs its full time. Without it the core would stand still and the viewer
    // would wait in vain.
    viewer.SetPump([] { RunEventLoopUntil([] { return false; }, 2ms); }, 2ms);
    viewer.SetAutoPong(true);
    viewer.SetAutoAck(true);
    wxIPV4address address;
    address.Hostname("127.0.0.1");
    address.Service(server->Port());
    core->ConnectServer(address, true);
}

void DownloadFixture::TearDown()
{
    PrintLogOnFailure();
    viewer.Close();
    // The core is null when Start stopped early. Otherwise the receiver is taken out and the
    // session server destroyed before the base class ends the core.
    if (core)
        core->SetGamesPanel(nullptr);
    sessions.reset();
    CoreFixture::TearDown();
    // wxWidgets frees objects scheduled for destruction during idle processing, so one round is
    // run while the fake server and the log still exist.
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->ProcessIdle();
    server.reset();
    log.reset();
}

bool DownloadFixture::Wait(const std::function<bool()>& done, Millis timeout)
{
    // A connected viewer must keep reading and answering, so the wait goes through it and its
    // pump.
    if (viewer.IsOpen())
        return viewer.WaitUntil(done, timeout);
    return RunEventLoopUntil(done, timeout);
}

bool DownloadFixture::WaitLoggedIn(int count)
{
    // The state alone could still stem from an earlier login, so the server must also have seen
    // that many connections and list requests.
    return Wait([&] {
        return core->mConnectionState == ClientCore::STATE_LOGGED_IN && server->Connections() >= count &&
               server->Count(Fake::clGameListRequest) >= size_t(count);
    });
}

bool DownloadFixture::WaitOffered(u32 id)
{
    return Wait([&] {
        GameRecord* game = core->FindGame(id);
        return game && game->mGameInfo && core->FindSession(id);
    });
}

bool DownloadFixture::JoinAndLoad(u32 id, bool start)
{
    if (!viewer.Connect(core->mBoundSessionPort) || !viewer.Join(id, "Viewer"))
        return false;
    if (!start)
        return viewer.WaitForMessages(FakeWarcraftSession::kPingFromHost, 1, kWait);
    return viewer.WaitForMessages(FakeWarcraftSession::kMapCheck, 1, kWait) &&
           viewer.Send(FakeWarcraftSession::MapSize(1234)) &&
           viewer.WaitForMessages(FakeWarcraftSession::kCountdownEnd, 1, kWait) &&
           viewer.Send(FakeWarcraftSession::GameLoaded());
}

bool DownloadFixture::Fence()
{
    // Each fence has its own number, so the reply to an earlier one cannot end this wait.
    const u32 value = mNextEcho++;
    server->Send(Fake::EchoRequest(value));
    return Wait([&] {
        for (const Fake::Received& reply : server->Messages(Fake::clEchoReply))
            if (reply.value == value)
                return true;
        return false;
    });
}

std::vector<std::pair<u32, u32>> DownloadFixture::Subscriptions(int connection) const
{
    std::vector<std::pair<u32, u32>> out;
    for (const Fake::Received& message : server->Messages(Fake::clSubscribe))
        if (connection == 0 || message.connection == connection)
            out.emplace_back(message.id, message.details);
    return out;
}

size_t DownloadFixture::CountLogs(const std::string& part) const
{
    size_t count = 0;
    for (const wxString& text : log->Texts())
        count += text.utf8_string().find(part) != std::string::npos;
    return count;
}

std::string DownloadFixture::SavedFile(const GameRecord& game) const
{
    std::string path = gamesDir + "/" + game.MakeFileName(".zvk").utf8_string();
    return FileExists(path) ? path : std::string();
}

size_t DownloadFixture::CountSavedFiles() const
{
    size_t count = 0;
    // Searches the whole working directory, so a file saved in the wrong place is counted too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(mDir->Path()))
        count += entry.path().extension() == ".zvk";
    return count;
}

void DownloadFixture::PrintLogOnFailure() const
{
    if (!HasFailure() || !log)
        return;
    for (const wxString& line : log->Texts())
        std::printf("log: %s\n", line.utf8_str().data());
}
