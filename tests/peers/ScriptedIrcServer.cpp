/*
 * Listens from construction on and stops when destroyed.
 */
#include "tests/peers/ScriptedIrcServer.h"

ScriptedIrcServer::ScriptedIrcServer(int receiveBuffer)
{
    StartListening(receiveBuffer);
}

ScriptedIrcServer::~ScriptedIrcServer()
{
    Stop();
}
