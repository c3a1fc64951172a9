// The Log page's list under a burst of lines: 10,001 lines logged through the
// log target, which scrolls the list to its end after every line, against the
// same lines appended with one scroll at the end; each includes the event
// loop's work until the list is drawn. Needs a display (xvfb-run);
// informational only.
#include "app/LogPanel.h"
#include "app/LogTarget.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kLines = LogTarget::kListLimit + 1;

wxFrame* sFrame = nullptr;
LogPanel* sPage = nullptr;

void Drain()
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    for (int quiet = 0; quiet < 3;) {
        wxTheApp->ProcessPendingEvents();
        if (loop->Pending()) {
            loop->Dispatch();
            quiet = 0;
        } else {
            wxTheApp->ProcessIdle();
            loop->DispatchTimeout(5);
            quiet++;
        }
    }
}

// Times the fill of an empty list and the loop's work after it.
template <typename Fill>
void TimeFill(benchmark::State& state, Fill fill)
{
    wxListBox* list = sPage->GetListBox();
    for (auto _ : state) {
        state.PauseTiming();
        list->Clear();
        Drain();
        state.ResumeTiming();
        fill(list);
        Drain();
    }
    benchmark::DoNotOptimize(list->GetCount());
}

void LoggedWithAScrollPerLine(benchmark::State& state)
{
    TimeFill(state, [](wxListBox* list) {
        LogTarget target(list, wxLog::GetActiveTarget());
        wxLog::SetActiveTarget(&target);
        for (int i = 0; i < kLines; i++)
            wxLogMessage("[svr] line %d of the burst", i);
    });
}

void AppendedWithOneScroll(benchmark::State& state)
{
    TimeFill(state, [](wxListBox* list) {
        for (int i = 0; i < kLines; i++)
            list->Append(wxString::Format("[00:00:00] [svr] line %d of the burst", i));
        list->SetFirstItem(int(list->GetCount()) - 1);
    });
}

BENCHMARK(LoggedWithAScrollPerLine)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AppendedWithOneScroll)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display: run it under xvfb-run\n");
        return 0;
    }
    wxLog::SetActiveTarget(new wxLogStderr);
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator activate(loop.get());
    sFrame = new wxFrame(nullptr, wxID_ANY, "log list", wxPoint(0, 0), wxSize(640, 480));
    sPage = new LogPanel(sFrame);
    sFrame->Show();
    Drain();
    benchmark::RunSpecifiedBenchmarks();
    sFrame->Destroy();
    Drain();
    delete wxLog::SetActiveTarget(nullptr);
    wxEntryCleanup();
    return 0;
}
