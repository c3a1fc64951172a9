#pragma once

#include "records/Types.h"

#include <wx/socket.h>

// The listening TCP socket that every Warcraft III client of every offered
// game joins. It reuses its address, so a restart within TIME_WAIT keeps the
// port; a port another program listens on still fails.
class SessionServerSocket : public wxSocketServer
{
public:
    explicit SessionServerSocket(const wxSockAddress& address);

    u32 mBytesWritten = 0;
    u32 mBytesRead = 0;
};
