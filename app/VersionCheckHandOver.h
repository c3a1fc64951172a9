#pragma once

#include <wx/string.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class wxInputStream;
class wxURL;

// Carries what the version-check thread leaves behind to the GUI thread: the
// URL object (owner of the protocol and its socket), the stream and the
// message. Only the GUI thread deletes the toolkit's objects: freed on the
// worker, the socket's callback could still be dispatched by the GUI loop.
// Once exit has begun the hand-over is closed, and from then on the thread
// touches the toolkit no more: it blocks for good and the process ends with
// it. Each start of the check has a hand-over of its own, kept alive by the
// thread that uses it, so a blocked thread waits on something exit never
// destroys.
class VersionCheckHandOver : public std::enable_shared_from_this<VersionCheckHandOver>
{
public:
    // GUI thread: a new open hand-over, the one that CloseCurrent closes,
    // for a thread whose socket is bound to the local port (0: any) and kept
    // out of the GUI loop until the hand-over deletes it.
    static std::shared_ptr<VersionCheckHandOver> Open(uint16_t localPort);
    // GUI thread, once exit has begun: closes the current hand-over, if any.
    static void CloseCurrent();

    // Worker thread: leaves the objects and the message, asks the GUI thread
    // to take them, and returns once it has. Never returns once the
    // hand-over is closed.
    void Give(std::unique_ptr<wxURL> url, std::unique_ptr<wxInputStream> stream, const wxString& message);

    // Worker thread, from the toolkit's thread exit once it has taken the
    // thread into its own count of threads being deleted (which the
    // toolkit's clean-up waits for).
    void Exiting();

    // GUI thread: deletes what was left and shows a non-empty message in a
    // box, unless the hand-over was closed first.
    void Take();
    // GUI thread: no box and no toolkit call from the thread from now on;
    // deletes what is still left. A thread that has been let go is on its
    // way out of the toolkit: that short way is waited for (the toolkit's
    // clean-up would crash a thread still on it), nothing else.
    void Close();

    static constexpr int kExitingWaitMs = 2000;

    // How many hand-overs the GUI thread has taken, for the tests to know
    // that a check has ended, and whether the thread of the current one is
    // in the toolkit's hands for its end.
    static int TakenCount();
    static bool CurrentThreadIsLeaving();

private:
    [[noreturn]] void BlockForGood(std::unique_lock<std::mutex>& lock);

    // Deletes the objects on the GUI thread; their socket is then gone.
    void Delete(std::unique_ptr<wxURL> url, std::unique_ptr<wxInputStream> stream);

    uint16_t mLocalPort = 0;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen = true;
    bool mGiven = false;
    bool mTaken = false;
    bool mExiting = false;
    std::unique_ptr<wxURL> mUrl;
    std::unique_ptr<wxInputStream> mStream;
    wxString mMessage;
};
