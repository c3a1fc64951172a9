#pragma once

#include "platform/CredentialStore.h"
#include "platform/MemoryCredentialStore.h"

// The desktop's Secret Service (GNOME Keyring, KWallet...) through libsecret.
// When no Secret Service can be reached, passwords are kept in memory for this
// run only, with a warning; they never go to a file.
class SecretServiceStore : public CredentialStore
{
public:
    bool Store(const wxString& entry, const wxString& password) override;
    bool Lookup(const wxString& entry, wxString& password) override;

private:
    void WarnUnreachable(const wxString& reason, const wxString& entry);

    MemoryCredentialStore mThisRun;
    bool mWarned = false;
};
