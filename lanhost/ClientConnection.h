#pragma once

#include "lanhost/ChatSender.h"
#include "records/GameDataCursor.h"
#include "records/Packet.h"
#include "records/Types.h"

#include <wx/event.h>
#include <wx/string.h>

#include <memory>

class ActionAnalyzer;
class GameRecord;
class IrcClient;
class SessionClientSocket;

// Appends one svChatFromHost to the packet (which is not cleared first, so a
// tick can collect several lines into one write): the text cut to 127
// characters in the game or 240 in the lobby, sent by that player id.
void BuildChatPacket(Packet& packet, const wxString& text, bool inGame, u8 sender);

// One Warcraft III client that connected to the session server: its socket
// and receive buffer, the lobby and start state, the replay position and
// pacing state, the speed and the controls the slash commands set, the
// notices' timers and the chat roles under which the program speaks to it.
// Owned by the session server until its join, then by its game's host. GUI
// thread only.
class ClientConnection : public wxEvtHandler
{
public:
    // The in-game and lobby limits of one chat line, in characters.
    static constexpr u32 kGameChatLimit = 127;
    static constexpr u32 kLobbyChatLimit = 240;
    static constexpr double kInitialSpeed = 4.0;

    ClientConnection();
    // Closes the socket with the toolkit's delayed destruction.
    ~ClientConnection() override;
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    // One line of the system or IRC role, sent at once; nothing (and no log
    // line) without a socket.
    void SendSystemMessage(const wxString& text);
    void SendIrcMessage(const wxString& text);
    // The player left the recorded game: the roles that spoke as it move to
    // another player. Always true.
    bool ReassignChatSenders(u8 pid);
    // The Warcraft III day time in game minutes (0 to 1439) of the game clock
    // (or the frozen one) plus offset; time -1 means that clock.
    u32 DayTimeMinutes(i64 offset, i64 time = -1) const;

    // The viewer's chat line: a slash command runs on this connection (its
    // name after one alias step), other text gets its reply.
    void DispatchChat(wxString text);

    // A start of the game asked for (in the lobby, or by QuickStart once the
    // map is found): logged and confirmed, the game's data subscribed when it
    // is not yet; the start follows once the data exists. A repeated request
    // repeats all of it.
    void RequestStart();

    // Stage 1 once the map check is sent, 2 once Warcraft III answered with
    // its map size; each stage is shown once.
    void ShowWelcome(int stage);
    // The remaining streaming delay, with the announcement before the first.
    void ShowDelayNotice();
    // The step of an in-game tick before the notices: a /sync or /shift in
    // hand is carried out by playing at 4.0 or pausing, told to the viewer
    // and ended at 1.0; a speed changed by the viewer ends it silently.
    void SteerShift();
    // The last step of an in-game tick: the game-time note, the server's
    // periodic notice and the time-step line, each when it is due.
    void ShowGameNotices();

    // One whole message to the client through the counting writer; nothing
    // without a socket.
    void WriteBytes(const void* bytes, u32 count);
    void WritePacket(const Packet& packet);
    // Finalizes the message and writes it; one too long for its length field
    // is logged and not sent.
    void SendMessage(warPacket& packet);

    // The socket's identity, 0 without one.
    u32 GetSocketId() const;
    // The attached game's id, 0 before the join.
    u32 GetGameId() const;

    wxString mPlayerName;
    // Owned: the destructor destroys it.
    SessionClientSocket* mSocket = nullptr;
    warPacket mReceivePacket;
    GameRecord* mGame = nullptr;
    u32 mLastLobbyRefresh = 0; // ms
    u32 mLastTimestepLine = 0; // ms
    u32 mNextSend = 0;         // ms, the pacing sends nothing until the clock passes it
    u32 mLastSlotTime = 0;     // ms, record time of the last time slot sent
    bool mShowTimesteps = false;
    u32 mTimeNoteDue = 0;      // ms, 0 = none
    u32 mTimeNoteInterval = 0; // ms, 0 = once
    u32 mShiftStart = 0;       // ms, 0 = no /sync or /shift running
    int mShiftAmount = 0;      // ms, or the target day time in game minutes
    int mShiftDirection = 0;   // 0 before the first controller tick, then +1 or -1
    double mShiftSpeed = 0.0;
    bool mSyncMode = true; // true: synchronise to a day time; false: shift
    bool mInGame = false;
    bool mMapValidated = false;
    int mWelcomeStage = 0;
    u32 mNoticeDue = 0; // ms, 0 = none
    bool mStartRequested = false;
    bool mStarted = false;
    bool mDelayNoticePending = true;
    bool mRecordedLag = false;
    GameDataCursor mCursor;
    u32 mGameClock = 0;            // ms, the sum of the increments of the slots sent
    u32 mDayTimeBase = 0;          // ms, the game clock frozen while the recording pauses
    double mSpeed = kInitialSpeed; // 0.0 pauses
    u32 mCarry = 0;                // ms of real time carried to the next tick
    u32 mPauseStart = 0;           // ms, 0 = not paused
    int mMissingCount = 0;
    int mStarveTicks = 0; // -1 = halted
    u32 mSentSlots = 0; // time slots passed through the analyser
    u32 mAcks = 0;
    // Time slots written to the socket, the empty ones of a pause included:
    // Warcraft III acknowledges each, so these are what the lag rule compares.
    u32 mWrittenSlots = 0;
    std::unique_ptr<IrcClient> mIrcClient;
    std::unique_ptr<ActionAnalyzer> mAnalyzer;
    ChatSender mSenders[ChatRoleCount];
    int mSuppressedLeaves = 0;
    u32 mInfoSent = 0; // GameDetails state bits already sent in the lobby

private:
    // One line of a role: decorated for the game or the lobby, logged
    // undecorated, written in one go.
    void SendRoleLine(int role, const wxString& text, const char* logFormat);
};
