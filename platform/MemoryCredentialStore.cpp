/*
 * Keeps passwords in a map by entry, so storing again overwrites. A failed Lookup leaves the
 * caller's password untouched, and removing an unknown entry does nothing.
 */
#include "platform/MemoryCredentialStore.h"

bool MemoryCredentialStore::Store(const wxString& entry, const wxString& password)
{
    mPasswords[entry] = password;
    return true;
}

bool MemoryCredentialStore::Lookup(const wxString& entry, wxString& password)
{
    auto found = mPasswords.find(entry);
    if (found == mPasswords.end())
        return false;
    password = found->second;
    return true;
}

void MemoryCredentialStore::Remove(const wxString& entry)
{
    mPasswords.erase(entry);
}
