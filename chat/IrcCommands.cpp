/*
 * Maps the typed IRC commands onto the IrcClient that the connection holds in mIrcClient. A
 * request for help is answered first and touches no client. The pointer alone decides whether a
 * session exists, even when its link is already lost.
 */
#include "chat/IrcCommands.h"

#include "chat/IrcClient.h"
#include "lanhost/ClientConnection.h"

namespace {

void Usage(ClientConnection& connection, const char* usage, const char* description)
{
    connection.SendSystemMessage(usage);
    connection.SendSystemMessage(description);
}

} // namespace

void CmdIrcInit(ClientConnection& connection, wxString, bool showHelp)
{
    if (showHelp)
        return Usage(connection, "Usage: /ircinit", "Initialize IRC chat.");
    // A client whose link has ended still counts, since it connects only once; it must be shut
    // before a new one is made.
    if (connection.mIrcClient) {
        connection.SendSystemMessage("A chat interface has already been initialised, use shut first.");
        return;
    }
    connection.mIrcClient = std::make_unique<IrcClient>(&connection);
    connection.mIrcClient->Connect();
}

void CmdShut(ClientConnection& connection, wxString args, bool showHelp)
{
    if (showHelp)
        return Usage(connection, "Usage: /ircshut <comment>", "Shutdown IRC chat.");
    if (!connection.mIrcClient)
        return;
    // Called before the reset so that the typed comment becomes the QUIT reason. The destructor
    // disconnects again, but finds no socket.
    connection.mIrcClient->Disconnect(args);
    connection.mIrcClient.reset();
}

void CmdJoin(ClientConnection& connection, wxString args, bool showHelp)
{
    if (showHelp)
        return Usage(connection, "Usage: /ircjoin <channel>", "Joins a specific irc channel");
    if (connection.mIrcClient)
        connection.mIrcClient->Join(args);
}

void CmdPart(ClientConnection& connection, wxString, bool showHelp)
{
    if (showHelp)
        return Usage(connection, "Usage: /ircpart <channel>", "Parts(leaves) the irc channel");
    if (connection.mIrcClient)
        connection.mIrcClient->Part();
}

void CmdMe(ClientConnection& connection, wxString args, bool showHelp)
{
    if (showHelp)
        return Usage(connection, "Usage: /me <text>", "Emote");
    if (connection.mIrcClient)
        connection.mIrcClient->Emote(args);
}
