/*
 * Keeps the recent servers in memory and takes server addresses apart as plain text. Load fills
 * the list from the configuration, while the editing methods change only the copy in memory. The
 * password notes sit in a separate map keyed by saved address, which edits to the list leave
 * alone.
 */
#include "core/ServerHistory.h"

#include <wx/confbase.h>

void ServerHistory::AddFileToHistory(const wxString& address)
{
    for (size_t i = 0; i < mEntries.size(); i++) {
        if (mEntries[i].IsSameAs(address, false)) {
            mEntries.erase(mEntries.begin() + long(i));
            break;
        }
    }
    // Checked after the duplicate is gone: moving an entry up in a full list leaves eight, so the
    // oldest stays.
    if (mEntries.size() >= kMaxEntries)
        mEntries.pop_back();
    mEntries.insert(mEntries.begin(), address);
}

void ServerHistory::RemoveFileFromHistory(size_t index)
{
    if (index < mEntries.size())
        mEntries.erase(mEntries.begin() + long(index));
}

void ServerHistory::SetHistoryFile(size_t index, const wxString& address)
{
    if (index < mEntries.size())
        mEntries[index] = address;
}

wxString ServerHistory::GetHistoryFile(size_t index) const
{
    return index < mEntries.size() ? mEntries[index] : wxString();
}

void ServerHistory::Load(const wxConfigBase& config)
{
    mEntries.clear();
    wxString entry;
    // The next key follows from the entries read so far, so a missing "file3" also hides "file4".
    while (mEntries.size() < kMaxEntries &&
           config.Read(wxString::Format("file%d", int(mEntries.size() + 1)), &entry) && !entry.empty())
        mEntries.push_back(entry);
}

void ServerHistory::NoteStoredPassword(const wxString& saved, const wxString& password)
{
    mStoredPasswords[saved] = password;
}

bool ServerHistory::IsPasswordStored(const wxString& saved, const wxString& password) const
{
    // A lookup with find adds no entry and tells an unknown address from one noted with an empty
    // password.
    auto found = mStoredPasswords.find(saved);
    return found != mStoredPasswords.end() && found->second == password;
}

wxString ServerEntry::WithoutPassword(const wxString& address, wxString& password)
{
    // Cleared first, so the early returns below report no password.
    password.clear();
    size_t scheme = address.find("://");
    size_t begin = scheme == wxString::npos ? 0 : scheme + 3;
    // As Split: the user information ends at the last "@", its password
    // begins after the first ":".
    size_t at = address.rfind('@');
    if (at == wxString::npos || at < begin)
        return address;
    size_t colon = address.find(':', begin);
    // In "u@h:99" the first colon belongs to the port, so the address comes back unchanged.
    if (colon == wxString::npos || colon > at)
        return address;
    // "u:p@q@h:99" has its colon at 1 and last "@" at 5: the password is "p@q", the result
    // "u@h:99".
    password = address.substr(colon + 1, at - colon - 1);
    return address.substr(0, colon) + address.substr(at);
}

ServerEntry ServerEntry::Split(const wxString& address)
{
    ServerEntry entry;
    size_t scheme = address.find("://");
    wxString rest = scheme == wxString::npos ? address : address.substr(scheme + 3);
    // A password as typed may hold "@" or "/"; the host never does.
    size_t at = rest.rfind('@');
    if (at != wxString::npos) {
        wxString userInfo = rest.substr(0, at);
        // Without a ":" the whole text is the user and the password becomes empty.
        entry.mUser = userInfo.BeforeFirst(':', &entry.mPassword);
        rest = rest.substr(at + 1);
    }
    wxString hostPort = rest.BeforeFirst('/');
    size_t colon = hostPort.rfind(':');
    if (colon == wxString::npos) {
        entry.mHost = hostPort;
    } else {
        entry.mHost = hostPort.substr(0, colon);
        entry.mPort = hostPort.substr(colon + 1);
    }
    return entry;
}
