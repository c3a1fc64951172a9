// The download of a real game: the fake broadcast server streams the records
// of standard_126.w3g as fast as the link takes them (16 blocks ahead of
// their acknowledgements) into a logged-in client; beside it the same bytes go
// through a bare loopback TCP socket. Prints records/s and MB/s of each and
// their ratio; informational only.
#include "core/ClientCore.h"
#include "records/GameRecord.h"
#include "tests/peers/FakeBroadcastServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LoopbackListener.h"
#include "tests/support/TestPaths.h"

#include "bench/BenchCore.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>
#include <wx/log.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Fake = FakeBroadcastServer;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The fake server offers the game under this id, and the benchmark finds it in the client by the
// same id.
constexpr u32 kGameId = 0x126;
// A block's frame stays below the relay protocol's 65535 bytes.
constexpr size_t kBlockLimit = 60000;

double Seconds(SteadyClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The game of the replay as the fake server offers it.
struct Source
{
    Fake::Game game;
    size_t bytes = 0; // the records with their headers
    size_t frames = 0; // every svGameData frame the fake sends
    // Not empty when the replay could not be used; both benchmarks then skip with this text.
    std::string error;

    // Copies the replay's records into the fake game, then picks the block size and works out from
    // it how many bytes the frames take. An early return leaves error set and the game without
    // records.
    Source()
    {
        if (ReplaysDir().empty()) {
            error = "the real replays (../shared/replays beside the source tree) are not there";
            return;
        }
        GameRecord replay(0);
        const std::string path = (std::filesystem::path(ReplaysDir()) / "standard_126.w3g").string();
        if (!replay.LoadReplayFile(wxString::FromUTF8(path)).empty()) {
            error = "the replay did not load";
            return;
        }
        game = Fake::MakeGame(kGameId, "standard_126", 3, 1700000000);
        GameDataCursor cursor;
        replay.mGameData->Seek(cursor, 0);
        u32 time, size;
        const u8* payload;
        while (replay.mGameData->Next(cursor, time, size, payload) == GameData::NextRecord) {
            // The payload is copied because the replay it points into is gone when the constructor
            // ends.
            game.records.push_back({time, std::vector<u8>(payload, payload + size)});
            // Each record counts 8 bytes of header: a payload of 100 bytes adds 108.
            bytes += size + 8;
        }
        // Streamed as fast as the link takes it, not one block per round trip.
        game.blocksInFlight = 16;
        // As many records to a block as every block can hold.
        for (size_t per = 512; per > 0; --per) {
            // Cuts the records into runs of per and finds the largest run in bytes. With thousands
            // of records of 200 bytes each, header included, 301 to a block would make 60200 and
            // is refused; 300 make exactly 60000, which still fits.
            size_t largest = 0;
            for (size_t at = 0; at < game.records.size(); at += per) {
                size_t block = 0;
                for (size_t i = at; i < std::min(at + per, game.records.size()); ++i)
                    block += game.records[i].payload.size() + 8;
                largest = std::max(largest, block);
            }
            if (largest <= kBlockLimit) {
                game.recordsPerBlock = per;
                break;
            }
        }
        // Rounds up, so a partly filled last block counts: 1001 records at 300 to a block give
        // 1300 / 300 = 4 blocks, and the frames are then 4 * 25 = 100 bytes longer than the
        // records.
        const size_t blocks = (game.records.size() + game.recordsPerBlock - 1) / game.recordsPerBlock;
        frames = bytes + blocks * 25;
    }
};

const Source& GetSource()
{
    // Loaded at the first call, which main makes before the benchmarks run, and shared from then
    // on.
    static const Source source;
    return source;
}

// The client and the fake server, once per process.
struct Program
{
    static Fake::Script Streaming()
    {
        Fake::Script script;
        // The data follows the subscription to the details at once.
        script.streamAfterDetails = true;
        return script;
    }
    // Relies on the order in which the members are declared: the ini text needs the running
    // server's entry, and core is read from the finished bench.
    Program()
        : server(std::make_unique<Fake>(Streaming())),
          bench("[Net]\nDatagramPort=0\nAutoReconnect=0\nfile1=" + server->Entry("bench") + "\n"), core(bench.core)
    {
        server->SetGames({GetSource().game});
        address.Hostname("127.0.0.1");
        address.Service(server->Port());
    }

    // Declared before bench, so it is also destroyed after it: the core goes while the server is
    // still there.
    std::unique_ptr<Fake> server;
    BenchCore bench;
    ClientCore* core = nullptr;
    wxIPV4address address;
};

// Benchmark functions receive only their state, so main leaves the program here for the length of
// the run.
Program* gProgram = nullptr;

// Times one whole download per iteration, from the subscription to the finished phase.
// Disconnecting, logging on and waiting for the game's details happen outside the measured time.
void DownloadThroughTheLink(benchmark::State& state)
{
    const Source& source = GetSource();
    if (!source.error.empty()) {
        state.SkipWithError(source.error.c_str());
        return;
    }
    ClientCore& core = *gProgram->core;
    for (auto _ : state) {
        // A fresh link and a fresh record of the game each time.
        core.DisconnectServer(true, "Disconnected");
        core.ConnectServer(gProgram->address, true);
        GameRecord* game = nullptr;
        // The condition sets game at each try, so after success it points to the record of this
        // connection. Being listed is not enough: the details must have come too.
        if (!RunEventLoopUntil([&] { return (game = core.FindGame(kGameId)) && game->mGameInfo; }, 10s)) {
            state.SkipWithError("the client did not log on and get the game");
            return;
        }
        const SteadyClock::time_point start = SteadyClock::now();
        core.SubscribeGame(game, true);
        if (!RunEventLoopUntil([&] { return game->mPhase == PhaseFinished; }, 120s)) {
            state.SkipWithError("the download did not finish");
            return;
        }
        state.SetIterationTime(Seconds(SteadyClock::now() - start));
        // A finished phase alone does not prove a complete download, so the record count and the
        // bytes, headers included, must match the source.
        if (game->mGameData->mRecordCount != source.game.records.size() || game->mGameData->mByteCount != source.bytes) {
            state.SkipWithError("the client does not hold the game");
            return;
        }
    }
    // The value is for one iteration; the library multiplies it by the iterations and divides by
    // the total time. With 5000 records, 20 iterations in 2 seconds give 50000 records/s.
    state.counters["records_per_s"] =
        benchmark::Counter(double(source.game.records.size()), benchmark::Counter::kIsIterationInvariantRate);
    // Unlike the counter above, this takes the total of all iterations.
    state.SetBytesProcessed(i64(state.iterations()) * i64(source.bytes));
}

// The svGameData frames' bytes written by one thread into a loopback TCP
// connection and read by another.
void BareLoopbackSocket(benchmark::State& state)
{
    const Source& source = GetSource();
    if (!source.error.empty()) {
        state.SkipWithError(source.error.c_str());
        return;
    }
    const std::vector<u8> bytes(source.frames, 0x5A);
    for (auto _ : state) {
        std::string error;
        const LoopbackListener listener = LoopbackListener::Open(error);
        if (listener.fd < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        const sockaddr_in address = LoopbackAddress(listener.port);
        // The kernel completes the connection through the listener's backlog before accept is
        // called, so one thread can open both ends in turn.
        int reader = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(reader, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        pollfd waiting{listener.fd, POLLIN, 0};
        poll(&waiting, 1, 2000);
        int writer = accept(listener.fd, nullptr, nullptr);
        if (writer < 0) {
            state.SkipWithError("the loopback connection was not made");
            return;
        }
        const SteadyClock::time_point start = SteadyClock::now();
        // Sending needs a thread of its own: once the socket buffers were full, a single thread
        // would block in send and never get to read.
        std::thread send([&] {
            for (size_t at = 0; at < bytes.size();) {
                // A send may take fewer bytes than offered, so the position moves by what it
                // returned. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE
                // that would end the process.
                ssize_t n = ::send(writer, bytes.data() + at, std::min<size_t>(65536, bytes.size() - at), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                at += size_t(n);
            }
        });
        std::vector<u8> buffer(65536);
        size_t got = 0;
        // TCP keeps no block boundaries, so only the running count tells when everything has come.
        while (got < bytes.size()) {
            ssize_t n = recv(reader, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        // The thread uses writer and bytes by reference, so it has to end before the socket is
        // closed.
        send.join();
        state.SetIterationTime(Seconds(SteadyClock::now() - start));
        close(writer);
        close(reader);
        close(listener.fd);
        if (got != bytes.size()) {
            state.SkipWithError("the bytes did not all arrive");
            return;
        }
    }
    state.counters["records_per_s"] =
        benchmark::Counter(double(source.game.records.size()), benchmark::Counter::kIsIterationInvariantRate);
    // Counts the records' bytes, not the slightly larger frames that were sent, so that both
    // benchmarks report the same payload and their rates can be compared.
    state.SetBytesProcessed(i64(state.iterations()) * i64(source.bytes));
}

// The iteration count and the manual time become part of the names under which main looks up the
// results; change them here and there together. The unit makes the reported times milliseconds.
BENCHMARK(DownloadThroughTheLink)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BareLoopbackSocket)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Declared first, so the toolkit is shut down only after program, and the core with it, has
    // been destroyed.
    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 1;
    wxLogNull quiet;
    benchmark::Initialize(&argc, argv);
    const Source& source = GetSource();
    std::printf("standard_126: %zu records, %zu bytes in blocks of %zu records\n", source.game.records.size(),
                source.bytes, source.game.recordsPerBlock);
    Program program;
    gProgram = &program;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    gProgram = nullptr;
    auto link = reporter.times.find("DownloadThroughTheLink/iterations:20/manual_time");
    auto bare = reporter.times.find("BareLoopbackSocket/iterations:20/manual_time");
    // A benchmark that was filtered out or skipped with an error has no entry in times, and then
    // no comparison is printed.
    if (link != reporter.times.end() && bare != reporter.times.end() && link->second > 0) {
        const double mb = double(source.bytes) / 1e6;
        // Times are milliseconds per iteration, hence the division by 1e3. If the download takes
        // 200 ms and the bare socket 100 ms, 2 MB come to 10 and 20 MB/s, and the download reaches
        // 100 * 100 / 200 = 50 %.
        std::printf("download: %.0f records/s, %.1f MB/s; bare loopback socket: %.0f records/s, %.1f MB/s; "
                    "the download reaches %.0f %% of the socket (aim: 50 %% or more)\n",
                    source.game.records.size() / (link->second / 1e3), mb / (link->second / 1e3),
                    source.game.records.size() / (bare->second / 1e3), mb / (bare->second / 1e3),
                    100.0 * bare->second / link->second);
    }
    return 0;
}
