#pragma once

#include <wx/log.h>
#include <wx/string.h>

#include <memory>

// Where the passwords of recent servers are kept instead of the ini file. An
// entry is the server address without its password; the store maps it to the
// password.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // Keeps the password under the entry, replacing an older one. False when
    // the platform's store could not take it and it is kept for this run only.
    virtual bool Store(const wxString& entry, const wxString& password) = 0;

    // The password kept under the entry; false when there is none.
    virtual bool Lookup(const wxString& entry, wxString& password) = 0;

    // The process's store: the platform's Secret Service unless replaced.
    static CredentialStore& Get();

    // Installs another store (tests) and returns the previous one; null
    // restores the platform's.
    static std::unique_ptr<CredentialStore> Replace(std::unique_ptr<CredentialStore> store);

    // The stores' log lines are held until the program's own log target
    // exists: start-up looks passwords up before any window does, and a
    // machine without a Secret Service is normal here, not worth the box the
    // toolkit's default target would open. Logs the held lines to the active
    // target, in order, and every later line at once.
    static void ReleaseLog();

protected:
    // Logs the line at that level, or holds it until ReleaseLog.
    static void Log(wxLogLevel level, const wxString& text);
};
