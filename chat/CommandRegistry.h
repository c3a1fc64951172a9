#pragma once

#include <wx/string.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class ClientConnection;

// A slash command: runs on the connection it was typed on with the text after
// the name. With showHelp set it only writes its usage and description lines.
using CommandHandler = void (*)(ClientConnection& connection, wxString args, bool showHelp);

// A string-keyed hash table that also keeps the order in which its keys were
// entered, so /cmdlist and /alias list them the same way every time.
template <typename Value> class RegisteredTable
{
public:
    // False, and nothing changes, when the key is held already.
    bool Add(const wxString& key, Value value)
    {
        auto [at, added] = mIndex.emplace(key.ToStdWstring(), mEntries.size());
        if (added)
            mEntries.emplace_back(key, std::move(value));
        return added;
    }
    // None for a key the table does not hold.
    const Value* Find(const wxString& key) const
    {
        auto at = mIndex.find(key.ToStdWstring());
        return at == mIndex.end() ? nullptr : &mEntries[at->second].second;
    }
    bool IsEmpty() const { return mEntries.empty(); }
    // In the order they were added.
    const std::vector<std::pair<wxString, Value>>& Entries() const { return mEntries; }

private:
    std::vector<std::pair<wxString, Value>> mEntries;
    std::unordered_map<std::wstring, size_t> mIndex;
};

// Command name (lower case) -> handler; a registered name may lack a handler.
using CommandMap = RegisteredTable<CommandHandler>;
// Alias -> the command name it stands for; never another alias.
using AliasMap = RegisteredTable<wxString>;

// The process-wide tables: empty until RegisterCommands, read-only after it.
const CommandMap& GetCommandMap();
const AliasMap& GetAliasMap();

// Fills both tables from the command rows; only the first call does anything.
void RegisterCommands();

// What a typed name comes to: the name after one alias step and the
// command's entry, none when it is no command.
struct ResolvedCommand
{
    wxString name;
    const CommandHandler* entry = nullptr;
    // The alias the name was, empty when it was none.
    wxString alias;
};
ResolvedCommand ResolveCommand(const wxString& name);
// Runs a resolved command, or answers that it is not valid or broken.
void RunResolvedCommand(ClientConnection& connection, const ResolvedCommand& command, const wxString& args,
                        bool showHelp);

void CmdCmdList(ClientConnection& connection, wxString args, bool showHelp);
void CmdHelp(ClientConnection& connection, wxString args, bool showHelp);
void CmdAlias(ClientConnection& connection, wxString args, bool showHelp);
