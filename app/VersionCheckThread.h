#pragma once

#include <wx/string.h>
#include <wx/thread.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class VersionCheckHandOver;

// Asks the version-check web server, once, whether it has a message for the
// users of this client version. Detached: it deletes itself when it ends.
// It works on its own copies of its texts and touches nothing of the
// program; what it leaves goes to the GUI thread through the hand-over, which
// shows the message. Every failure is silent.
class VersionCheckThread : public wxThread
{
public:
    // The server of the /Net setting VersionCheckHost when the file has none.
    static constexpr const char* kDefaultHost = "version.zarvokast.example";
    // A reply is read no further than this, and no longer.
    static constexpr size_t kReplyLimit = 64 * 1024;
    static constexpr int kTimeLimitSeconds = 10;

    // The socket is bound to the local port (0: any), which the hand-over
    // keeps out of the GUI loop.
    VersionCheckThread(const wxString& app, const wxString& version, const wxString& host, uint16_t localPort,
                       std::shared_ptr<VersionCheckHandOver> handOver);
    ~VersionCheckThread() override;

    // The message of a reply body: everything after the first
    // "===MESSAGE===\n", each byte one character (ISO 8859-1); empty when
    // there is none. Bytes beyond kReplyLimit do not count.
    static wxString MessageOfReply(const char* bytes, size_t size);

protected:
    ExitCode Entry() override;
    // Tells the hand-over that the toolkit is ending the thread.
    void OnExit() override;

private:
    wxString mApp;
    wxString mVersion;
    wxString mHost;
    uint16_t mLocalPort;
    std::shared_ptr<VersionCheckHandOver> mHandOver;
};
