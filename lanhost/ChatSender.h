#pragma once

#include <wx/string.h>

// Under which role the program speaks in a Warcraft III game; the index into
// ClientConnection::mSenders and the second index of ClientCore::mPrompt.
enum ChatRole {
    ChatRoleSystem = 0,   // command replies, notices, start and status lines
    ChatRoleObserver = 1, // the recorded game's observer chat
    ChatRoleIrc = 2,      // lines from the IRC channel
    ChatRoleWizard = 3,   // the analyser's commentary
    ChatRoleCount = 4,
};

// The player id a role speaks as in the game, and the label written before
// its in-game lines.
struct ChatSender
{
    int mPid = 0;
    wxString mLabel;
};
