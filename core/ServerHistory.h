#pragma once

#include <wx/string.h>

#include <map>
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
    // The address as the configuration keeps it: the user information
    // without its ":" and password, which go into password (empty when there
    // is none). Joining the password back in front of the "@" gives the
    // address again.
    static wxString WithoutPassword(const wxString& address, wxString& password);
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

    // What the credential store holds under a saved address, as far as this
    // run knows (looked up at loading or stored since): a keyring call blocks
    // and may ask to unlock, so an unchanged password is not stored again.
    void NoteStoredPassword(const wxString& saved, const wxString& password);
    bool IsPasswordStored(const wxString& saved, const wxString& password) const;

private:
    std::vector<wxString> mEntries;
    std::map<wxString, wxString> mStoredPasswords;
};
