#pragma once

#include "records/Types.h"

#include <wx/event.h>
#include <wx/socket.h>
#include <wx/string.h>

#include <cstddef>

class ClientConnection;
class ServerLinkSocket;

// The IRC bridge of one ClientConnection, which owns it; made by /ircinit.
// It registers with the IRC server in use, joins its channel after the
// welcome, answers PING and turns what the server sends into IRC chat lines
// of the owner's game. It connects once: after Disconnect the owner deletes
// it and /ircinit makes a new one. GUI thread only.
class IrcClient : public wxEvtHandler
{
public:
    enum { ID_IRC_SOCKET = 1000 };
    // Server text held while no line end has come.
    static constexpr u32 kBufferSize = 4096;
    // The longest line an IRC server takes, its line end included.
    static constexpr u32 kMaxLineBytes = 512;
    // Chat is sent in pieces of at most this many bytes, so that the line a
    // server relays, with its sender prefix, stays whole.
    static constexpr u32 kMaxTextPiece = 400;
    // Unsent lines beyond this close the link.
    static constexpr size_t kWriteQueueLimit = 64 * 1024;
    // The service's web host, named in the USER line.
    static constexpr const char* kWebDomain = "www.zarvokast.example";
    static constexpr const char* kEndedReason = "ZARVOKAST! IRC session ended automatically.";

    explicit IrcClient(ClientConnection* owner);
    // Disconnects with kEndedReason.
    ~IrcClient() override;
    IrcClient(const IrcClient&) = delete;
    IrcClient& operator=(const IrcClient&) = delete;

    // Connects to the IRC server in use; once, right after construction.
    void Connect();
    // Ends the session; safe to call again and when not connected.
    void Disconnect(const wxString& reason);
    // One line and its "\n"; nothing while not connected. Line ends and NULs
    // in it are removed, and it is cut to what a server takes.
    void SendLine(const wxString& line);
    void SetNick(const wxString& nick);
    // Parts the channel held, if any, then joins this one.
    void Join(const wxString& channel);
    void Part();
    // Chat to the channel once joined, echoed when EchoOwnIRCChat is on.
    void Say(const wxString& text);
    // An action to the channel once joined; always shown in the game.
    void Emote(const wxString& text);
    // Removes the characters 0x01, 0x02 and 0x03.
    static void StripControlCodes(wxString& text);
    void OnSocketEvent(wxSocketEvent& event);

    // Server bytes as if read from the socket, in reads of what the buffer
    // has room for: every line they complete is handled.
    void ReceiveBytes(const void* bytes, size_t count);
    // One line from the server, without its line end.
    void HandleLine(const wxString& line);

    // The connection whose game chat the client serves; not owned.
    ClientConnection* mOwner;
    // Owned; none when not connected. Destroyed with the toolkit's delayed
    // destruction, so events it queued may still come and are ignored.
    ServerLinkSocket* mSocket = nullptr;
    // Server text that has no line end yet; NUL bytes never enter it.
    char mBuffer[kBufferSize];
    u32 mBuffered = 0;
    // Joined or being joined; empty when none.
    wxString mChannel;
    // The server confirmed the join.
    bool mJoined = false;
    // The nick last requested or confirmed.
    wxString mNick;
    // 1-3: the configured nick in use; 3 also for the random ones after it.
    u32 mNickAttempt = 0;
    // A server refused a nick as erroneous: random nicks are kept short.
    bool mShortRandomNicks = false;

private:
    void OnConnection();
    void OnInput();
    // Bytes of one read, NULs dropped, appended; then the lines are split off.
    void Absorb(const char* bytes, size_t count);
    void SplitLines();
    void HandleRawLine(const char* bytes, size_t count);
    // The next configured nick that is not empty, then random ones.
    void NextNick();
    // The line written without looking at the writer's state afterwards.
    void WriteLine(const wxString& line);
    // A writer that failed or overflowed ends the session.
    void CheckWrites();
    // The text in pieces of at most kMaxTextPiece bytes, each sent between
    // head and tail.
    void SendPieces(const wxString& head, const wxString& text, const wxString& tail);
    void Show(const wxString& text);

    // Counts Disconnect calls, so a line loop notices one made by a handler.
    u32 mSession = 0;

    wxDECLARE_EVENT_TABLE();
};
