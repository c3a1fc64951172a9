#pragma once

#include "lanhost/ClientConnectionList.h"
#include "records/Types.h"

#include <wx/event.h>

#include <memory>

class SessionServerSocket;
class wxSocketEvent;

// The session server that Warcraft III joins over TCP: one listening socket
// for every offered game, bound at construction from SessionPort up, and the
// connections that have not sent their join request yet. A join naming an
// offered game hands its connection to that game's host; any other is
// closed. Its owner (the Games page, until then the main window) makes it
// once ClientCore exists and before any host, which announces the bound
// port, and deletes it before ClientCore goes. GUI thread only.
class SessionServer : public wxEvtHandler
{
public:
    enum {
        ID_SESSION_SERVER = 1200, // the listening socket
        ID_SESSION_CLIENT = 1201, // a client that has not joined yet
    };
    static constexpr int kBindAttempts = 20;

    // clReqJoin, the join request of Warcraft III.
    static constexpr u8 kReqJoin = 0x1E;

    SessionServer();
    ~SessionServer() override;
    SessionServer(const SessionServer&) = delete;
    SessionServer& operator=(const SessionServer&) = delete;

    bool IsBound() const { return mServer != nullptr; }
    size_t GetPendingCount() const { return mPending.GetCount(); }

private:
    // Sets ClientCore's mBoundSessionPort to the port bound, or to the one
    // after the last tried when none could be.
    void Bind();
    void OnSessionAccept(wxSocketEvent& event);
    void OnSessionClientSocket(wxSocketEvent& event);
    void ReadJoin(u32 socketId);

    std::unique_ptr<SessionServerSocket> mServer;
    ClientConnectionList mPending;

    wxDECLARE_EVENT_TABLE();
};
