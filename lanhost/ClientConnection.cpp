/*
 * Writes what the program says to one Warcraft III client: framed messages, chat lines spoken
 * under a role, the welcome and the notices of a running replay. It all leaves through WriteBytes,
 * which drops it when there is no socket. Chat goes through SendRoleLine, which picks the lobby or
 * the game form by mInGame, so that flag has to change together with the client's own state. The
 * timers hold millisecond clock readings, and a due time of 0 means the timer is off.
 */
#include "lanhost/ClientConnection.h"

#include "chat/ActionAnalyzer.h"
#include "chat/IrcClient.h"
#include "core/ClientCore.h"
#include "lanhost/SessionClientSocket.h"
#include "records/Clock.h"
#include "records/GameRecord.h"

#include <wx/log.h>

namespace {

// svChatFromHost: receivers, the receiver, sender, flag.
constexpr u8 kChatFromHost = 0x0F;
constexpr u8 kLobbyFlag = 0x10;
constexpr u8 kGameFlag = 0x20;

const wxString kHyphenLine = "-----------------------------------------------";

// Millisecond clock readings compare by their signed difference, which holds
// across the clock's wrap after 49 days.
bool IsEarlier(u32 a, u32 b)
{
    // With a = 0xFFFFFFF0 and b = 0x10 the difference is 0xFFFFFFE0, which is -32 when signed, so
    // a counts as earlier although its number is larger.
    return i32(a - b) < 0;
}

// A game time as minutes and seconds; a negative one keeps its sign.
wxString MinutesSeconds(i64 ms)
{
    // Both divisions cut toward zero: 125999 ms gives 125 seconds and prints as 02:05.
    i64 seconds = ms / 1000;
    return wxString::Format("%02d:%02d", int(seconds / 60), int(seconds % 60));
}

wxString Prompt(int part, int role)
{
    // Without a ClientCore the text is empty, so callers can build their lines without testing for
    // one.
    ClientCore* core = ClientCore::Get();
    return core ? core->mPrompt[part][role] : wxString();
}

} // namespace

void BuildChatPacket(Packet& packet, const wxString& text, bool inGame, u8 sender)
{
    // The limit counts characters of the wxString, while the length field further down counts
    // UTF-8 bytes, so n may be larger than the limit.
    size_t limit = inGame ? ClientConnection::kGameChatLimit : ClientConnection::kLobbyChatLimit;
    wxString line = text.length() > limit ? text.Left(limit) : text;
    wxScopedCharBuffer utf8 = line.utf8_str();
    u32 n = u32(utf8.length());
    // Moves to the end so that a line is added after those already collected in the packet.
    packet.SetPosition(packet.GetSize());
    packet.WriteU8(0xF7);
    packet.WriteU8(kChatFromHost);
    // The 9 bytes are the 4 of the header, receivers, receiver, sender, flag and the closing zero;
    // a game line has 4 more before its text. "hi" makes 11 bytes in the lobby and 15 in the game.
    packet.WriteU16(u16(9 + n + (inGame ? 4 : 0)));
    packet.WriteU8(1);    // receivers
    packet.WriteU8(0xFF); // the receiver
    packet.WriteU8(sender);
    packet.WriteU8(inGame ? kGameFlag : kLobbyFlag);
    if (inGame)
        packet.WriteU32(0);
    packet.Write(utf8.data(), n);
    packet.WriteU8(0);
}

ClientConnection::ClientConnection() : mAnalyzer(std::make_unique<ActionAnalyzer>(this))
{
    mReceivePacket.SetGrowStep(256);
    // Lobby lines need a speaker before StartGame hands out the players; until then they are sent
    // as player 1.
    mSenders[ChatRoleSystem].mPid = 1;
}

ClientConnection::~ClientConnection()
{
    if (mSocket) {
        mSocket->Destroy();
        // Cleared so that whatever still runs during the teardown finds no socket and writes
        // nothing.
        mSocket = nullptr;
    }
    // With the socket gone the IRC client quits without a line to the game.
    mIrcClient.reset();
}

u32 ClientConnection::GetSocketId() const
{
    return mSocket ? mSocket->GetIdentity() : 0;
}

u32 ClientConnection::GetGameId() const
{
    return mGame ? mGame->mId : 0;
}

void ClientConnection::WriteBytes(const void* bytes, u32 count)
{
    if (mSocket && count > 0)
        mSocket->WriteCounted(bytes, count);
}

void ClientConnection::WritePacket(const Packet& packet)
{
    WriteBytes(packet.GetData(), packet.GetSize());
}

void ClientConnection::SendMessage(warPacket& packet)
{
    // Tested before Finalize: a message that lost bytes while it was built must not reach the
    // stream, where the client would read the following bytes as part of it.
    if (packet.HasWriteError()) {
        wxLogMessage("[%08X:%08X] message 0x%02X could not be built and is not sent", GetGameId(),
                     GetSocketId(), unsigned(packet.GetType()));
        return;
    }
    if (!packet.Finalize()) {
        wxLogMessage("[%08X:%08X] message 0x%02X of %u bytes is too long to send", GetGameId(), GetSocketId(),
                     unsigned(packet.GetType()), unsigned(packet.GetSize()));
        return;
    }
    WritePacket(packet);
}

// The log format must take exactly one string, the undecorated text. A role without a player of
// its own still works, because its mPid then equals the system role's.
void ClientConnection::SendRoleLine(int role, const wxString& text, const char* logFormat)
{
    if (!mSocket)
        return;
    wxString line;
    // In the lobby every role speaks as the system's player, and only the bracketed tag tells the
    // roles apart.
    int sender = mSenders[ChatRoleSystem].mPid;
    if (mInGame) {
        line = mSenders[role].mLabel + Prompt(ClientCore::PROMPT_PREFIX, role) + text +
               Prompt(ClientCore::PROMPT_POSTFIX, role);
        sender = mSenders[role].mPid;
    } else {
        line = "[" + Prompt(ClientCore::PROMPT_TEXT, role) + "]" + text;
    }
    wxLogMessage(logFormat, text);
    filePacket packet;
    BuildChatPacket(packet, line, mInGame, u8(sender));
    // Without its memory the line is missing bytes; a torn message would end the stream.
    if (!packet.HasWriteError())
        WritePacket(packet);
}

void ClientConnection::SendSystemMessage(const wxString& text)
{
    SendRoleLine(ChatRoleSystem, text, "Send system msg: '%s'");
}

void ClientConnection::SendIrcMessage(const wxString& text)
{
    SendRoleLine(ChatRoleIrc, text, "Send irc msg: '%s'");
}

bool ClientConnection::ReassignChatSenders(u8 pid)
{
    // The system role moves first, because the loop below hands its new player to the other roles.
    // If player 3 spoke for both the system and the IRC role, both end on the system's new player.
    if (mSenders[ChatRoleSystem].mPid == pid) {
        const GameDetails* details = mGame ? mGame->mGameDetails.get() : nullptr;
        mSenders[ChatRoleSystem].mPid = details ? details->GetOtherObserverPid(0) : 0;
        mSenders[ChatRoleSystem].mLabel = "[" + Prompt(ClientCore::PROMPT_TEXT, ChatRoleSystem) + "]";
    }
    for (int role = ChatRoleObserver; role < ChatRoleCount; ++role) {
        if (mSenders[role].mPid != pid)
            continue;
        mSenders[role].mPid = mSenders[ChatRoleSystem].mPid;
        // The role now shares a player with the system role, so its lines need the tag to be told
        // apart.
        mSenders[role].mLabel = "[" + Prompt(ClientCore::PROMPT_TEXT, role) + "]";
    }
    return true;
}

u32 ClientConnection::DayTimeMinutes(i64 offset, i64 time) const
{
    // The frozen clock wins over the running one while it is set; a value of 0 means that it is
    // not frozen.
    if (time == -1)
        time = mDayTimeBase != 0 ? mDayTimeBase : mGameClock;
    // A negative sum wraps, as the day time has always been taken of the u32.
    u32 x = u32(u64(time + offset));
    // The product can exceed 32 bits, and converting such a double straight to u32 would be
    // undefined, so it goes through u64 first.
    u32 y = u32(u64(double(x) * 2.9947));
    // The day starts at 480 minutes, which is 08:00. A clock of 60000 ms gives y = 179682, then
    // 179 + 480 = 659, which is 10:59.
    return (y / 1000 + 480) % 1440;
}

void ClientConnection::RequestStart()
{
    wxLogMessage("[0x%08X:0x%08X] Starting game", GetGameId(), GetSocketId());
    SendSystemMessage("Starting game as soon as its ready...");
    // Only noted here; PumpLobby starts the game on a tick that finds both this flag and the
    // game's data.
    mStartRequested = true;
    if (mGame && mGame->mSubscription < SubscriptionDataRequested)
        if (ClientCore* core = ClientCore::Get())
            core->SubscribeGame(mGame, false);
}

void ClientConnection::ShowWelcome(int stage)
{
    if (!mGame)
        return;
    // A call with stage 2 that finds stage 1 not yet shown gives both, in order.
    if (mWelcomeStage < 1 && stage >= 1) {
        mWelcomeStage = 1;
        SendSystemMessage("Welcome to Zarvokast game '" + mGame->mName + "', ");
    }
    if (mWelcomeStage < 2 && stage >= 2) {
        mWelcomeStage = 2;
        // The choice is made once, so mMapValidated must be set before stage 2 is asked for.
        if (mMapValidated) {
            SendSystemMessage("Type /help for help, and /start to start the game.");
            SendSystemMessage("Use /ircinit to connect to the IRC.");
            SendSystemMessage(kHyphenLine);
        } else {
            SendSystemMessage(kHyphenLine);
            if (mGame->mGameInfo)
                SendSystemMessage("Could not find map '" + mGame->mGameInfo->mMapPath +
                                  "'! Auto map download is not supported.");
            else
                SendSystemMessage("No GameInfo!");
        }
    }
}

void ClientConnection::ShowDelayNotice()
{
    if (!mGame)
        return;
    if (mDelayNoticePending) {
        SendSystemMessage("Remote game has been started. Please wait for end of streaming delay.");
        mDelayNoticePending = false;
    }
    i64 now = Clock::GetWallTime();
    i64 end = mGame->mDelayEndTime;
    // Counted in seconds and held at 0 once the end has passed; 125 seconds left print as 02min
    // 05s.
    i64 remaining = now <= end ? end - now : 0;
    SendSystemMessage(
        wxString::Format("Delay ends in %02dmin %02ds", int(remaining / 60), int(remaining % 60)));
}

void ClientConnection::ShowGameNotices()
{
    if (!mGame)
        return;
    u32 now = Clock::GetElapsedTime();
    const GameData* data = mGame->mGameData.get();
    u32 dataLastTime = data ? data->mLastTime : 0;
    u32 position = mCursor.mLastTime;

    // The clock must have passed the due time, not just reached it. That is why SteerShift sets
    // the note to now - 1 when it wants it shown at once.
    if (mTimeNoteDue != 0 && IsEarlier(mTimeNoteDue, now)) {
        if (mTimeNoteInterval == 0) {
            mTimeNoteDue = 0;
        } else {
            // Adding to the due time keeps the rhythm: due 1000, interval 5000 and now 1200 give
            // 6000. With now at 20000 that would lie in the past, so the next note is due at
            // 25000.
            mTimeNoteDue += mTimeNoteInterval;
            // A note that fell behind goes on from now rather than catching up.
            if (IsEarlier(mTimeNoteDue, now))
                mTimeNoteDue = now + mTimeNoteInterval;
        }
        // Widened before subtracting, so that a position beyond the last data time gives a
        // negative number and not a huge unsigned one.
        i64 ahead = i64(dataLastTime) - i64(position);
        SendSystemMessage(wxString::Format("Game time %s (%s %s)", MinutesSeconds(position),
                                           data && data->mClosed ? "remaining" : "cached",
                                           MinutesSeconds(ahead)));
    }

    if (mNoticeDue != 0 && IsEarlier(mNoticeDue, now)) {
        // The interval is in seconds and the clock in milliseconds. Counting from now means that
        // missed notices are not made up for.
        mNoticeDue = now + mGame->mNoticeInterval * 1000;
        SendSystemMessage(mGame->mNotice);
    }

    // OnGameLoaded sets the last line's time, so the first line comes more than a second after the
    // game has loaded.
    if (mShowTimesteps && i32(now - mLastTimestepLine) > 1000) {
        SendSystemMessage(wxString::Format("%d/%d bytes -- time %s/%s", int(mCursor.mBytes),
                                           int(data ? data->mByteCount : 0), MinutesSeconds(position),
                                           MinutesSeconds(dataLastTime)));
        mLastTimestepLine = now;
    }
}
