#pragma once

#include "chat/CommandRegistry.h"

// The IRC commands of a viewer's connection: /ircinit makes its IRC client
// and connects it, /shut ends it, /join, /part and /me act on it; without a
// client the last four do nothing and say nothing.
void CmdIrcInit(ClientConnection& connection, wxString args, bool showHelp);
void CmdShut(ClientConnection& connection, wxString args, bool showHelp);
void CmdJoin(ClientConnection& connection, wxString args, bool showHelp);
void CmdPart(ClientConnection& connection, wxString args, bool showHelp);
void CmdMe(ClientConnection& connection, wxString args, bool showHelp);
