/*
 * Starts listening on the given address, with address reuse switched on.
 */
#include "lanhost/SessionServerSocket.h"

SessionServerSocket::SessionServerSocket(const wxSockAddress& address)
    : wxSocketServer(address, wxSOCKET_REUSEADDR)
{}
