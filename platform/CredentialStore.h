#pragma once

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
};
