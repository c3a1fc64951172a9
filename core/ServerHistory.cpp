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
    while (mEntries.size() < kMaxEntries &&
           config.Read(wxString::Format("file%d", int(mEntries.size() + 1)), &entry) && !entry.empty())
        mEntries.push_back(entry);
}
