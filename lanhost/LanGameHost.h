#pragma once

#include "lanhost/ClientConnectionList.h"
#include "platform/DatagramAddress.h"
#include "records/Types.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class ClientConnection;
class GameData;
class GameRecord;
class Packet;
class SessionClientSocket;
class wxSocketEvent;

// The emulated Warcraft III LAN game host of one game that ClientCore offers:
// it announces the game every SessionIdleTime, answers the LAN searches that
// name it and withdraws the game when it is deleted. It changes the game's
// GameInfo so that Warcraft III names this game by its id and joins at the
// session port. Made and deleted by ClientCore's LAN host store; the game
// record is ClientCore's; the connections of the Warcraft III clients that
// joined are the host's. GUI thread only.
class LanGameHost : public wxEvtHandler
{
public:
    enum {
        ID_HOST_SOCKET = 1000, // the attached Warcraft III clients' sockets
        ID_HOST_TIMER = 1001,
    };
    static constexpr int kTickInterval = 100; // ms
    // A held search answer waits at most this long for the other games' searches.
    static constexpr u32 kReplyHoldTime = 1000; // ms

    // W3GS datagram types.
    static constexpr u8 kSearchGame = 0x2F;
    static constexpr u8 kServerInfo = 0x30;
    static constexpr u8 kCreateGame = 0x31;
    static constexpr u8 kDecreateGame = 0x33;
    // W3GS messages of the lobby and the start, to Warcraft III.
    static constexpr u8 kPingFromHost = 0x01;
    static constexpr u8 kPlayerLeft = 0x07;
    static constexpr u8 kPlayerLoaded = 0x08;
    static constexpr u8 kCountdownStart = 0x0A;
    static constexpr u8 kCountdownEnd = 0x0B;
    // W3GS messages from Warcraft III.
    static constexpr u8 kLeaveGame = 0x21;
    static constexpr u8 kGameLoaded = 0x23;
    static constexpr u8 kInGameData = 0x26;
    static constexpr u8 kInGameChecksum = 0x27;
    static constexpr u8 kChatToHost = 0x28;
    static constexpr u8 kMapSize = 0x42;
    static constexpr u8 kPongToHost = 0x46;
    // The lobby sends the parts of the details at most this often.
    static constexpr u32 kLobbyRefresh = 500; // ms
    // The first time slots follow the game-loaded message this much later.
    static constexpr u32 kFirstSendDelay = 500; // ms

    // Without a record or its GameInfo the host changes nothing and never ticks.
    explicit LanGameHost(GameRecord* game);
    // Sends svDecreateGame for the game.
    ~LanGameHost() override;
    LanGameHost(const LanGameHost&) = delete;
    LanGameHost& operator=(const LanGameHost&) = delete;

    // svCreateGame to the LAN target.
    void BroadcastCreateGame();
    // svServerInfo to the searcher; nothing without an address.
    void SendServerInfo(const DatagramAddress* address);
    // One search naming this game. Answers at once when an answer is held
    // already (true: the address stays the caller's); otherwise takes the
    // address to hold (false) and lets ClientCore send what all hosts hold.
    bool OnSearchGame(std::unique_ptr<DatagramAddress>& address);
    // The 100 ms tick: announces when due, forces out an answer held too
    // long, and pumps every attached connection; one whose writes failed
    // ends here.
    void Tick();

    // Takes a joined client (true): the host gets its socket's events, the
    // game is subscribed when it needs to be, and the client is pumped at
    // once. A connection without socket stays the caller's (false).
    bool AttachClient(std::unique_ptr<ClientConnection>& connection);
    // Reads and handles what the client sent; it may end the connection.
    void ReadClient(u32 socketId);
    // One step of one connection: the lobby, or the replay once in the game.
    // It may delete the connection.
    void PumpConnection(ClientConnection* connection);
    // The message in the connection's receive packet; false when the
    // connection is gone (the caller stops reading).
    bool HandleClientPacket(ClientConnection* connection);
    // Warcraft III has loaded: the players are reported loaded and the
    // replay begins. Only for a started connection not yet in the game.
    void OnGameLoaded(ClientConnection* connection);

    // Appends one in-game chat line to the tick's packet.
    static void SendChatLine(Packet& packet, const wxString& text, u8 sender);

    // The replay to a connection in the game, once a tick: the recorded
    // messages that the elapsed time at the connection's speed allows pass
    // its analyser and go out in one write; a paused game gets an empty time
    // slot. False when the game's data ended and the connection is gone.
    bool PumpGame(ClientConnection& connection);

    // Pacing constants.
    static constexpr u32 kMaxOutstandingSlots = 5;
    static constexpr double kRecordedLagSpeed = 2.0; // below it a recorded lag keeps its record times
    static constexpr int kStarveTicksTolerated = 14;
    static constexpr int kCaughtUpTicksTolerated = 20;
    static constexpr double kNormalSpeed = 1.0;
    static constexpr u32 kMaxPauseCredit = 20000; // ms of pause, of which a quarter is replayed
    static constexpr u32 kResumeAhead = 5000;     // ms of data ahead that end a halt
    static constexpr int kHalted = -1;            // mStarveTicks of a halted game
    // A finished connection's socket waits this long for the peer to close.
    static constexpr u32 kCloseTimeout = 5000; // ms

    // Attached Warcraft III clients.
    size_t GetClientCount() const { return mClients.GetCount(); }
    bool HasPendingReply() const { return mPendingReplyAddress != nullptr; }

    GameRecord* mGame;
    ClientConnectionList mClients;
    u32 mLastAnnounce = 0;     // ms
    u32 mPendingReplyTime = 0; // ms, when the held answer was taken
    std::unique_ptr<DatagramAddress> mPendingReplyAddress;
    // The pacing tick's copy of one record, which the analyser may lengthen;
    // it only grows and serves every connection of the host.
    static constexpr u32 kInitialSlotBuffer = 2048;
    std::unique_ptr<u8[]> mSlotBuffer;
    u32 mSlotBufferSize = 0;

private:
    void OnTimer(wxTimerEvent& event);
    void OnSocket(wxSocketEvent& event);
    // Bodies of the client messages, read from just after the header.
    void HandleLeaveGame(ClientConnection* connection);
    void HandleInGameChecksum(ClientConnection& connection);
    void HandleChatToHost(ClientConnection& connection);
    void HandleMapSize(ClientConnection& connection);
    u32 GameId() const;
    void PumpLobby(ClientConnection& connection);
    void StartGame(ClientConnection& connection);
    // The "Disconnected." end: the connection goes; false when it was not held.
    bool DropClient(u32 socketId);
    void PostSessionsChanged();

    // The two branches of the in-game tick; PlayTick is false when the data
    // ended and the connection is gone.
    bool PlayTick(ClientConnection& connection, const GameData& data, u32 now);
    void PauseTick(ClientConnection& connection, const GameData& data, u32 now);
    // What every in-game tick that got past the lag rule ends with.
    void EndGameTick(ClientConnection& connection);
    // Makes the slot buffer hold at least size bytes.
    void GrowSlotBuffer(u32 size);
    // Deletes the connection but keeps its socket until the peer has read
    // what was written: closing a TCP socket with unread input resets the
    // link and drops what the peer had still to read.
    void CloseAfterDelivery(u32 key);
    // Flushes, shuts and drains the sockets of ended connections; closes each
    // once its peer closed or kCloseTimeout passed.
    void ServiceClosingSockets();

    struct ClosingSocket
    {
        SessionClientSocket* socket; // owned: Destroy when done
        u32 since;                   // ms
        bool shut = false;
    };
    std::vector<ClosingSocket> mClosingSockets;

    wxTimer mTimer;

    friend class LanGameHostTestAccess;
    wxDECLARE_EVENT_TABLE();
};
