#include "chat/CommandRegistry.h"
#include "chat/IrcClient.h"
#include "lanhost/ClientConnection.h"

void ClientConnection::DispatchChat(wxString text)
{
    // Only a blank ends the first word: "/help\tx" is one word and no command.
    int blank = text.Find(' ');
    wxString word = blank == wxNOT_FOUND ? text : text.Left(size_t(blank));
    if (!word.StartsWith("/")) {
        if (mIrcClient && mIrcClient->mJoined)
            mIrcClient->Say(text);
        else
            SendSystemMessage("No chat interface to talk to");
        return;
    }
    wxString name = word.Mid(1).Lower();
    name.Trim(true);
    wxString args = blank == wxNOT_FOUND ? wxString() : text.Mid(size_t(blank) + 1);
    // The alias is resolved silently here; only /help names it.
    RunResolvedCommand(*this, ResolveCommand(name), args, false);
}
