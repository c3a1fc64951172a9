#pragma once

#include "platform/CredentialStore.h"

#include <map>

// Passwords kept in memory for the life of the object; nothing reaches a file.
class MemoryCredentialStore : public CredentialStore
{
public:
    bool Store(const wxString& entry, const wxString& password) override;
    bool Lookup(const wxString& entry, wxString& password) override;
    void Remove(const wxString& entry);

private:
    std::map<wxString, wxString> mPasswords;
};
