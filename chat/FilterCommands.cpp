/*
 * Turns the words typed after /chat and /ping into settings on the shared ClientCore, and prints a
 * game's slots as a player list. Both switch commands parse their whole argument before they write
 * either setting, then call NotifySettingsChanged and answer with the values now in force. A bad
 * word, a missing core or a request for help ends in the usage lines instead. The player list only
 * reads the game details: it counts team sizes first, then sends one message per listed slot.
 */
#include "chat/FilterCommands.h"

#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "records/GameRecord.h"

#include <wx/tokenzr.h>

#include <optional>
#include <vector>

namespace {

// What one word of /chat or /ping asks for: keep the setting, or set a value.
struct Switch
{
    bool keep = true;
    i32 value = 0;
};

// The two words looked at; the argument splits at runs of blanks and tabs.
std::vector<wxString> FirstTwoWords(const wxString& args)
{
    // Words after the second are dropped unread, so "/chat on off later" acts as "/chat on off".
    std::vector<wxString> words;
    wxStringTokenizer tokens(args, " \t", wxTOKEN_STRTOK);
    while (tokens.HasMoreTokens() && words.size() < 2)
        words.push_back(tokens.GetNextToken());
    return words;
}

// None for a bad word. "*" keeps only the first setting; "1-" exists only
// for pings, which have a value for shown and one for shown with a message.
std::optional<Switch> ReadSwitch(const std::vector<wxString>& words, size_t index, bool ping)
{
    // A missing word keeps its setting: "/chat" alone changes nothing and just reports the current
    // state.
    if (index >= words.size())
        return Switch{};
    const wxString& word = words[index];
    if (word == "*")
        return index == 0 ? std::optional<Switch>(Switch{}) : std::nullopt;
    // Ping values are two bits, 2 for the ping and 1 for its message, so "on" is 3 and "1-" is 2.
    // Chat is a plain 0 or 1. "/ping 1- off" therefore sets 2 and 0.
    if (word == "1" || word.IsSameAs("on", false))
        return Switch{false, ping ? 3 : 1};
    if (ping && (word == "1-" || word.IsSameAs("on-", false)))
        return Switch{false, 2};
    if (word == "0" || word.IsSameAs("off", false))
        return Switch{false, 0};
    return std::nullopt;
}

// The settings as the two words ask; false (nothing changed) for a bad word.
bool ApplySwitches(const wxString& args, bool ping, i32& first, i32& second)
{
    // Both words are read before either setting is written, so "/chat off maybe" leaves the
    // observer setting as it was.
    const std::vector<wxString> words = FirstTwoWords(args);
    std::optional<Switch> a = ReadSwitch(words, 0, ping);
    std::optional<Switch> b = ReadSwitch(words, 1, ping);
    if (!a || !b)
        return false;
    if (!a->keep)
        first = a->value;
    if (!b->keep)
        second = b->value;
    return true;
}

const char* OnOff(i32 value)
{
    return value != 0 ? "on" : "off";
}

wxString PingText(i32 value)
{
    // Tests the bits one by one: 3 reads "ping + msg", 2 reads "ping" and 0 reads "off".
    return wxString(value & 2 ? "ping" : "off") + (value & 1 ? " + msg" : "");
}

// Teams 0 to 11 hold players, 12 the observers; anything above is no team.
constexpr u8 kTeams = SlotRecord::ObserverTeam;

bool IsListedPlayer(const SlotRecord& slot)
{
    // The team test also keeps mTeam a valid index into the kTeams counters of ListPlayers.
    return (slot.IsPlayer() || slot.IsComputer()) && slot.mTeam < kTeams;
}

wxString Suffix(const GameDetails& details, const SlotRecord& slot)
{
    wxString suffix;
    if (!slot.mPresent || slot.mSlotStatus == SlotRecord::StatusOpen ||
        slot.mSlotStatus == SlotRecord::StatusClosed)
        return suffix;
    if (slot.mPid == details.mLocalPid)
        suffix += " (Streamer)";
    if (slot.mPid == 1)
        suffix += " (Host)";
    return suffix;
}

wxString SlotLine(const GameDetails& details, u32 index)
{
    const SlotRecord& slot = details.mSlots[index];
    // The player is looked up by slot index, not by pid, which is why callers pass the index and
    // not the slot.
    const wxString who = slot.IsComputer() ? slot.GetStateText() : details.GetPlayerOfSlot(index).mName;
    return wxString::Format(" - %s%s", who, Suffix(details, slot));
}

void ListPlayers(ClientConnection& connection, const GameDetails& details)
{
    u32 teamSize[kTeams] = {};
    for (const SlotRecord& slot : details.mSlots)
        if (IsListedPlayer(slot))
            ++teamSize[slot.mTeam];
    // One team of two or more is enough for team headings. Sizes 1, 1, 1 give a plain list; sizes
    // 2, 1 give two headings.
    bool teams = false;
    for (u32 size : teamSize)
        teams = teams || size > 1;

    if (!teams) {
        connection.SendSystemMessage("Players:");
        for (u32 i = 0; i < GameDetails::MaxSlots; ++i)
            if (IsListedPlayer(details.mSlots[i]))
                connection.SendSystemMessage(SlotLine(details, i));
    } else {
        // Headings count the teams that have players, not mTeam: with players on teams 0 and 3
        // only, they read "Team 1:" and "Team 2:".
        int listed = 0;
        for (u8 team = 0; team < kTeams; ++team) {
            if (teamSize[team] == 0)
                continue;
            connection.SendSystemMessage(wxString::Format("Team %d:", ++listed));
            for (u32 i = 0; i < GameDetails::MaxSlots; ++i)
                if (IsListedPlayer(details.mSlots[i]) && details.mSlots[i].mTeam == team)
                    connection.SendSystemMessage(SlotLine(details, i));
        }
    }
    connection.SendSystemMessage("Observers:");
    for (u32 i = 0; i < GameDetails::MaxSlots; ++i)
        if (details.mSlots[i].IsObserver())
            connection.SendSystemMessage(SlotLine(details, i));
}

} // namespace

void CmdChat(ClientConnection& connection, wxString args, bool showHelp)
{
    ClientCore* core = ClientCore::Get();
    // The order of the tests matters: help must not change a setting, and the core must be known
    // to exist before its fields are passed on.
    if (showHelp || !core || !ApplySwitches(args, false, core->mObserverChat, core->mPlayerChat)) {
        connection.SendSystemMessage("Usage: /chat [<on/off/1/0/*> [<on/off/1/0>]]");
        connection.SendSystemMessage("Show/Hide observer chat (1st arg) and player chat (2nd arg).");
        return;
    }
    // Told only after both fields hold their new values.
    core->NotifySettingsChanged();
    connection.SendSystemMessage(wxString::Format("Chat: Observer: %s,  Player: %s",
                                                  OnOff(core->mObserverChat), OnOff(core->mPlayerChat)));
}

void CmdPing(ClientConnection& connection, wxString args, bool showHelp)
{
    ClientCore* core = ClientCore::Get();
    if (showHelp || !core || !ApplySwitches(args, true, core->mObsPing, core->mPlayerPing)) {
        connection.SendSystemMessage("Usage: /ping [<on/off/1/0/1-/*> [<on/off/1/0>]]");
        connection.SendSystemMessage(
            "Show/Hide observer map pings (1st arg) and player map pings (2nd arg).");
        return;
    }
    core->NotifySettingsChanged();
    connection.SendSystemMessage("Ping: Observer: " + PingText(core->mObsPing) +
                                 ",  Player: " + PingText(core->mPlayerPing));
}

void CmdPlayers(ClientConnection& connection, wxString, bool showHelp)
{
    if (showHelp) {
        connection.SendSystemMessage("Usage: /players");
        connection.SendSystemMessage("Prints information about all players.");
        return;
    }
    const GameDetails* details = connection.mGame ? connection.mGame->mGameDetails.get() : nullptr;
    if (details) {
        ListPlayers(connection, *details);
        return;
    }
    // Before the details arrive there is no one to list.
    connection.SendSystemMessage("Players:");
    connection.SendSystemMessage("Observers:");
}
