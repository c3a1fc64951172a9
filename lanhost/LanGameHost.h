#pragma once

#include "lanhost/ClientConnectionList.h"
#include "platform/DatagramAddress.h"
#include "records/Types.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <memory>

class GameRecord;
class Packet;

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
    // The 100 ms tick: announces when due and forces out an answer held too long.
    void Tick();

    // Handles the whole message in the connection's receive packet. False
    // when the connection is gone (deleted, or it had no socket): the caller
    // stops reading; true: it clears the packet and reads on.
    bool HandleClientPacket(ClientConnection* connection);

    // Appends one in-game chat line to the tick's packet.
    static void SendChatLine(Packet& packet, const wxString& text, u8 sender);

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
    // Bodies of the client messages, read from just after the header.
    void HandleLeaveGame(ClientConnection* connection);
    void HandleInGameChecksum(ClientConnection& connection);
    void HandleChatToHost(ClientConnection& connection);
    void HandleMapSize(ClientConnection& connection);
    u32 GameId() const;

    wxTimer mTimer;

    friend class LanGameHostTestAccess;
    wxDECLARE_EVENT_TABLE();
};
