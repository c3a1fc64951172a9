// One LAN game host replaying a real Warcraft III replay at speed 4 to 1, 16
// and 64 fake viewers on loopback for a bounded stretch. The host runs on the
// main thread with the toolkit's event loop, the viewers on a second thread
// (join, map, load, then reading and acknowledging every time slot). Prints
// the host thread's CPU time per viewer per game minute, its share of a core,
// and each viewer's lag behind the schedule when its last tick arrived (speed
// x the real time since the first send was due, less the game time got);
// informational only.
#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/LanGameHost.h"
#include "lanhost/SessionServer.h"
#include "records/Clock.h"
#include "records/GameRecord.h"
#include "tests/peers/FakeWarcraftSession.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FreePorts.h"
#include "tests/support/TestPaths.h"

#include "bench/BenchCore.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kSpeed = 4.0;
constexpr auto kStretch = 10s;      // real time measured, once every viewer plays
constexpr u32 kFirstSendDelay = 500; // ms after loading, as the host waits
constexpr double kTickGameMs = LanGameHost::kTickInterval * kSpeed;

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Ms(SteadyClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The viewers' thread: each fake Warcraft III joins, reports the map,
// loads when the countdown ends, then acknowledges every slot it reads.
struct Viewers
{
    explicit Viewers(size_t count) : fakes(count), loadedAt(count) {}

    void Run(u32 gameId, u16 port)
    {
        enum Stage { Joining, WaitMap, WaitCountdown, Playing };
        std::vector<Stage> stage(fakes.size(), Joining);
        while (!stop) {
            for (size_t i = 0; i < fakes.size(); ++i) {
                FakeWarcraftSession& fake = fakes[i];
                switch (stage[i]) {
                case Joining:
                    fake.SetAutoPong(true);
                    fake.SetAutoAck(true);
                    if (fake.Connect(port) && fake.Join(gameId, "Viewer" + std::to_string(i)))
                        stage[i] = WaitMap;
                    break;
                case WaitMap:
                    fake.Poll();
                    if (fake.CountMessages(FakeWarcraftSession::kMapCheck) > 0) {
                        fake.Send(FakeWarcraftSession::MapSize(1234));
                        stage[i] = WaitCountdown;
                    }
                    break;
                case WaitCountdown:
                    fake.Poll();
                    if (fake.CountMessages(FakeWarcraftSession::kCountdownEnd) > 0) {
                        fake.Send(FakeWarcraftSession::GameLoaded());
                        loadedAt[i] = SteadyClock::now();
                        stage[i] = Playing;
                        ++loaded;
                    }
                    break;
                case Playing:
                    fake.Poll();
                    break;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    std::vector<FakeWarcraftSession> fakes;
    std::vector<SteadyClock::time_point> loadedAt;
    std::atomic<size_t> loaded{0};
    std::atomic<bool> stop{false};
};

// The program's set-up once per process.
struct Program
{
    Program()
        : bench("[Net]\nDatagramPort=0\nSessionPort=" + std::to_string(FreeTcpPort()) + "\nSessionIdleTime=100000000\n"),
          core(bench.core), server(std::make_unique<SessionServer>())
    {}
    ~Program() { server.reset(); }

    BenchCore bench;
    ClientCore* core = nullptr;
    std::unique_ptr<SessionServer> server;
};

Program* gProgram = nullptr;

void ReplayToViewers(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    ClientCore& core = *gProgram->core;
    const std::string path = ReplaysDir().empty() ? std::string()
                                                  : (std::filesystem::path(ReplaysDir()) / "standard_126.w3g").string();
    if (path.empty()) {
        state.SkipWithError("the real replays (../shared/replays beside the source tree) are not there");
        return;
    }
    for (auto _ : state) {
        auto record = std::make_unique<GameRecord>(0);
        if (!record->LoadReplayFile(path).empty()) {
            state.SkipWithError("the replay did not load");
            return;
        }
        record->mOffer = OfferUserOn;
        const u32 id = record->mId;
        core.AddGame(record);
        core.UpdateSessions(false);
        LanGameHost* host = core.FindSession(id);

        Viewers viewers(count);
        std::thread thread([&] { viewers.Run(id, core.mBoundSessionPort); });
        // Every viewer plays at speed 4 from its first send on.
        auto speedUp = [&] {
            for (u32 key : host->mClients.Keys())
                if (ClientConnection* c = host->mClients.Find(key); c && c->mInGame && c->mGameClock == 0)
                    c->mSpeed = kSpeed;
            return viewers.loaded == count;
        };
        const bool allLoaded = RunEventLoopUntil(speedUp, 60s);
        RunEventLoopUntil([&] { speedUp(); return false; }, 1s);

        const double cpuStart = ThreadCpuMs();
        const SteadyClock::time_point start = SteadyClock::now();
        RunEventLoopUntil([] { return false; }, kStretch);
        const SteadyClock::time_point end = SteadyClock::now();
        const double cpu = ThreadCpuMs() - cpuStart;
        viewers.stop = true;
        thread.join();

        // Game time each viewer got in the stretch, and how far the game it
        // had got at the last arrival lay behind what was due then.
        double gameMinutes = 0;
        std::vector<double> lags;
        for (size_t i = 0; i < count; ++i) {
            double inStretch = 0, got = 0;
            SteadyClock::time_point last = viewers.loadedAt[i];
            for (const auto& r : viewers.fakes[i].Messages()) {
                const auto& m = r.message.bytes;
                if (r.message.type != FakeWarcraftSession::kInGameData || m.size() < 6 || r.arrival > end)
                    continue;
                const double increment = m[4] | (m[5] << 8);
                got += increment;
                last = r.arrival;
                if (r.arrival >= start)
                    inStretch += increment;
            }
            gameMinutes += inStretch / 60000.0;
            const double due = kSpeed * (Ms(last - viewers.loadedAt[i]) - kFirstSendDelay);
            lags.push_back(due - got);
        }
        for (FakeWarcraftSession& fake : viewers.fakes)
            fake.Close();
        RunEventLoopUntil([&] { return host->GetClientCount() == 0; }, 10s);
        core.RemoveGame(id);

        const double cpuPerViewerMinute = gameMinutes > 0 ? cpu / gameMinutes : 0;
        const double coreShare = 100.0 * cpu / Ms(end - start);
        const double maxLag = lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end());
        state.counters["cpu_ms_per_viewer_game_min"] = cpuPerViewerMinute;
        state.counters["core_percent"] = coreShare;
        state.counters["max_lag_ticks"] = maxLag / kTickGameMs;
        std::printf("%zu viewer(s)%s: host CPU %.1f ms in %.1f s (%.2f %% of a core), %.3f ms per viewer per game "
                    "minute\n  lag behind the schedule, game ms (one tick = %.0f):",
                    count, allLoaded ? "" : " (not all loaded)", cpu, Ms(end - start) / 1000, coreShare,
                    cpuPerViewerMinute, kTickGameMs);
        for (double lag : lags)
            std::printf(" %.0f", lag);
        std::printf("\n");
    }
}

BENCHMARK(ReplayToViewers)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 1;
    wxLogNull quiet;
    benchmark::Initialize(&argc, argv);
    Program program;
    gProgram = &program;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gProgram = nullptr;
    return 0;
}
