// The games list with 1,000 games: the rebuild at a login (columns and every
// row) and one refresh in which every cell of every row changes, and the
// 15 s refresh of the time cells. Prints the time of each, the worst of a few
// rounds; informational only. Needs a display (run it under xvfb-run).
#include "app/GamesPanel.h"
#include "core/ClientCore.h"
#include "core/NotifyEvent.h"
#include "records/Clock.h"
#include "tests/support/FreePorts.h"
#include "tests/support/LanGames.h"

#include "bench/BenchCore.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kGames = 1000;
constexpr int kRounds = 5;
// Only marks the two refresh lines of the report; a slower run still exits with 0.
constexpr double kAimMs = 100;

class BenchApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

// Runs the work once, synchronously, and returns the elapsed real time with its fraction of a
// millisecond.
double TimeMs(const std::function<void()>& work)
{
    auto start = SteadyClock::now();
    work();
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

const char* const kPlayers[] = {
    "Ann (Hum) -vs- Bob (Orc)",
    "A (Hum) + B (Orc) -vs- C (Ne) + D (Ud)  Obs: Zed, Yan",
    "A (Hum) -vs- B (Orc) -vs- C (Ne)",
    "A (Hum) + B (Orc) -vs- C (Ne) + D (Ud) -vs- E (Hum)",
};

// Every field a cell shows moves on with the round.
void Change(GameRecord& game, int round, i64 now)
{
    // The id spreads the games and the round moves them on. Game 1 in round 1 gets status (1 + 1)
    // % 6 = 2, player line (1 + 1) % 4 = 2 and a length of 22 * 60000. Two rounds in a row never
    // give the same value, because a step of one is no multiple of any divisor used here.
    const int i = int(game.mId);
    game.mName = wxString::Format("Game %d, round %d", i, round);
    game.mStatus = u32((i + round) % 6);
    game.mStartTime = u32(now - (i % 240) * 60 - round * 7);
    game.mLength = u32((20 + (i + round) % 40) * 60000);
    game.mLengthTime = u32(now - round * 60);
    game.mStreamer = wxString::Format("caster%d", round);
    game.mComment = wxString(kPlayers[(i + round) % 4]) + wxString::Format(" r%d", round);
    // The record must already have its game info; it is written through, not created.
    game.mGameInfo->mMapPath = wxString::Format("Maps\\Round%d\\(4)Map%d.w3x", round, i % 50);
    game.mGameInfo->mPatch = u32(20 + round % 5);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before wxEntryStart, which would otherwise make an application object of its own
    // without a GUI.
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display: run the benchmark under xvfb-run\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxLog::EnableLogging(false);
    int result = 0;
    {
        // The block around this ends the core before wxEntryCleanup takes the toolkit down.
        BenchCore bench("[Net]\nDatagramPort=0\nSessionPort=" + std::to_string(FreeTcpPort()) + "\n");
        ClientCore* core = bench.core;
        i64 now = 1700000000;
        // Reads the variable by reference, so each later step of now moves the program's clock at
        // once.
        Clock::SetWallTimeSource([&] { return now; });
        for (u32 id = 1; id <= kGames; id++) {
            GameRecord* game = LanGames::Add(*core, id, "game", StatusLive, u32(now));
            Change(*game, 0, now);
        }

        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Games", wxPoint(0, 0), wxSize(1200, 700));
        wxNotebook* notebook = new wxNotebook(frame, wxID_ANY);
        GamesPanel* page = new GamesPanel(notebook);
        notebook->AddPage(page, "Games");
        frame->Show();
        wxTheApp->ProcessPendingEvents();
        auto* list = static_cast<wxListCtrl*>(page->FindWindow(GamesPanel::ID_GAME_LIST));

        double login = 0, refresh = 0, timer = 0;
        // Never started here: it only lends its id to the timer events below, so that they reach
        // the page's handler without a wait of 15 s.
        wxTimer cellTimer(page, GamesPanel::ID_CELL_TIMER);
        for (int round = 1; round <= kRounds; round++) {
            core->mProtocol = 1;
            NotifyEvent loggedIn(NOTIFY_STATUS, ClientCore::STATE_LOGGED_IN);
            // The handler runs inside this call; events it queues are left for
            // ProcessPendingEvents at the end of the round, outside the measured time.
            login = std::max(login, TimeMs([&] { page->ProcessWindowEvent(loggedIn); }));
            // Times of a list that was not filled would mean nothing, so the run stops with exit
            // code 1, still passing through the clean-up below.
            if (list->GetItemCount() != kGames || list->GetColumnCount() != 10) {
                std::fprintf(stderr, "the list holds %d rows in %d columns\n", list->GetItemCount(),
                             list->GetColumnCount());
                result = 1;
                break;
            }
            now += 15 * 60;
            for (auto& [id, game] : core->mGames)
                Change(*game, round, now);
            // A game's notification that refills every row.
            NotifyEvent changed(NOTIFY_GAMES_CHANGED, 1);
            refresh = std::max(refresh, TimeMs([&] { page->ProcessWindowEvent(changed); }));
            // The clock moves but no record does, so only text derived from the current time can
            // differ.
            now += 15;
            wxTimerEvent tick(cellTimer);
            timer = std::max(timer, TimeMs([&] { page->ProcessWindowEvent(tick); }));
            wxTheApp->ProcessPendingEvents();
        }
        std::printf("games list, %d games, worst of %d rounds:\n", kGames, kRounds);
        std::printf("  listed at a login:         %8.1f ms\n", login);
        std::printf("  every cell refreshed:      %8.1f ms%s\n", refresh, refresh > kAimMs ? "  (over 100 ms)" : "");
        std::printf("  time cells (15 s refresh): %8.1f ms%s\n", timer, timer > kAimMs ? "  (over 100 ms)" : "");
        frame->Destroy();
        // Destroy only schedules the frame's deletion; the idle pass carries it out while the core
        // still exists.
        wxTheApp->ProcessIdle();
        // The source refers to now, which goes out of scope before bench ends the core.
        Clock::SetWallTimeSource(nullptr);
    }
    wxEntryCleanup();
    return result;
}
