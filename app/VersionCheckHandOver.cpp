#include "app/VersionCheckHandOver.h"

#include "app/GuiPollFilter.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/stream.h>
#include <wx/url.h>

#include <chrono>

namespace {

// GUI thread only.
std::shared_ptr<VersionCheckHandOver> sCurrent;
int sTakenCount = 0;

} // namespace

std::shared_ptr<VersionCheckHandOver> VersionCheckHandOver::Open(uint16_t localPort)
{
    sCurrent = std::make_shared<VersionCheckHandOver>();
    sCurrent->mLocalPort = localPort;
    GuiPollFilter::Exclude(localPort);
    return sCurrent;
}

void VersionCheckHandOver::CloseCurrent()
{
    if (sCurrent)
        sCurrent->Close();
}

int VersionCheckHandOver::TakenCount()
{
    return sTakenCount;
}

bool VersionCheckHandOver::CurrentThreadIsLeaving()
{
    if (!sCurrent)
        return false;
    std::lock_guard<std::mutex> lock(sCurrent->mMutex);
    return sCurrent->mExiting;
}

void VersionCheckHandOver::Give(std::unique_ptr<wxURL> url, std::unique_ptr<wxInputStream> stream,
                                const wxString& message)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mUrl = std::move(url);
    mStream = std::move(stream);
    mMessage = message;
    mGiven = true;
    if (!mOpen || !wxTheApp)
        BlockForGood(lock);
    // Posted under the lock: Close, which comes before the application
    // object goes, cannot run meanwhile.
    wxTheApp->CallAfter([self = shared_from_this()] { self->Take(); });
    mChanged.wait(lock, [this] { return mTaken || !mOpen; });
    if (!mTaken)
        BlockForGood(lock);
}

void VersionCheckHandOver::BlockForGood(std::unique_lock<std::mutex>& lock)
{
    // Returning would run the toolkit's thread exit while it is torn down.
    for (;;)
        mChanged.wait(lock);
}

void VersionCheckHandOver::Exiting()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mExiting = true;
    }
    mChanged.notify_all();
}

void VersionCheckHandOver::Take()
{
    std::unique_ptr<wxURL> url;
    std::unique_ptr<wxInputStream> stream;
    wxString message;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mOpen || !mGiven || mTaken)
            return;
        mTaken = true;
        url = std::move(mUrl);
        stream = std::move(mStream);
        message = mMessage;
        mMessage.clear();
    }
    mChanged.notify_all();
    sTakenCount++;
    Delete(std::move(url), std::move(stream));
    if (!message.empty())
        wxMessageBox(message, "Version Check", wxOK | wxCENTRE);
}

void VersionCheckHandOver::Close()
{
    std::unique_ptr<wxURL> url;
    std::unique_ptr<wxInputStream> stream;
    bool left = false; // given and not taken: the objects are still here
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mOpen)
            return;
        mOpen = false;
        left = mGiven && !mTaken;
        url = std::move(mUrl);
        stream = std::move(mStream);
        mChanged.notify_all();
        if (mTaken)
            mChanged.wait_for(lock, std::chrono::milliseconds(kExitingWaitMs), [this] { return mExiting; });
    }
    // What the thread leaves after this stays with it for good, socket and
    // all, and so does the port's place in the filter.
    if (left)
        Delete(std::move(url), std::move(stream));
}

void VersionCheckHandOver::Delete(std::unique_ptr<wxURL> url, std::unique_ptr<wxInputStream> stream)
{
    // The stream reads through the protocol that the URL owns.
    stream.reset();
    url.reset();
    GuiPollFilter::Include(mLocalPort);
}
