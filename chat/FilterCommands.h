#pragma once

#include "chat/CommandRegistry.h"

// /chat and /ping switch the analyser's chat and map-ping filters of every
// connection (in memory; the Settings page saves them) and tell the settings
// window; /players lists the game's players by team and its observers.
void CmdChat(ClientConnection& connection, wxString args, bool showHelp);
void CmdPing(ClientConnection& connection, wxString args, bool showHelp);
void CmdPlayers(ClientConnection& connection, wxString args, bool showHelp);
