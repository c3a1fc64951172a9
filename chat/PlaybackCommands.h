#pragma once

#include "chat/CommandRegistry.h"

// The playback commands of a viewer's connection. They only set the
// connection's fields (and /start subscribes the game's data); the host's
// next tick acts on them.
void CmdStart(ClientConnection& connection, wxString args, bool showHelp);
void CmdFaster(ClientConnection& connection, wxString args, bool showHelp);
void CmdSlower(ClientConnection& connection, wxString args, bool showHelp);
void CmdSpeed(ClientConnection& connection, wxString args, bool showHelp);
void CmdSync(ClientConnection& connection, wxString args, bool showHelp);
void CmdSetSync(ClientConnection& connection, wxString args, bool showHelp);
void CmdShift(ClientConnection& connection, wxString args, bool showHelp);
void CmdTime(ClientConnection& connection, wxString args, bool showHelp);
void CmdSet(ClientConnection& connection, wxString args, bool showHelp);
