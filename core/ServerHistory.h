#pragma once

#include <wx/string.h>

#include <vector>

class wxConfigBase;

// The parts of a server address as they stand in its text, nothing unescaped:
// the user information ends at the last "@" and splits at its first ":".
struct ServerEntry
{
    wxString mUser;
    wxString mPassword;
    wxString mHost;
    wxString mPort;

    static ServerEntry Split(const wxString& address);
};

// The list of recent servers: at most nine addresses, the most recent first,
// kept in the configuration under "file1".."file9" like the toolkit's file
// history, whose menu ids it shares (from 5051). Addresses that differ only in
// letter case count as one.
class ServerHistory
{
public:
    static constexpr size_t kMaxEntries = 9;
    static constexpr int kBaseId = 5051;

    // Puts the address at the top, removing an equal one; the oldest entry
    // goes when the list is full.
    void AddFileToHistory(const wxString& address);
    void RemoveFileFromHistory(size_t index);
    // Replaces an entry in place (the list order stays).
    void SetHistoryFile(size_t index, const wxString& address);

    wxString GetHistoryFile(size_t index) const;
    size_t GetCount() const { return mEntries.size(); }
    size_t GetMaxFiles() const { return kMaxEntries; }
    int GetBaseId() const { return kBaseId; }

    // Replaces the list with the entries of the configuration's current group,
    // "file1", "file2"... until one is missing or empty, or nine are read.
    void Load(const wxConfigBase& config);

private:
    std::vector<wxString> mEntries;
};
