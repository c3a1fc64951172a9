/*
 * Drives the wxWidgets event loop from inside a test. It reuses the active loop or creates one for
 * the call, then alternates between delivering queued events, checking the condition and
 * dispatching in short waits.
 */
#include "tests/support/EventLoop.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>

#include <memory>

// The console application object, not wxTheApp: that one is a downcast to the
// GUI's wxApp, which engine test binaries do not link.
static wxAppConsole* App()
{
    return wxAppConsole::GetInstance();
}

bool RunEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    std::unique_ptr<wxEventLoopBase> own;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop) {
        own.reset(App()->GetTraits()->CreateEventLoop());
        loop = own.get();
    }
    // Declared after own, so the activator is destroyed first and the loop outlives its
    // activation.
    wxEventLoopActivator activate(loop);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        App()->ProcessPendingEvents();
        if (done())
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Waits at most 10 ms, so a condition that changes without an event is still noticed; with
        // 4 ms left it waits 4.
        loop->DispatchTimeout(static_cast<unsigned long>(std::min<long long>(left.count(), 10)));
    }
}

void DeliverPendingEvents()
{
    App()->ProcessPendingEvents();
}
