#include "lanhost/LanGameHost.h"

#include "chat/ActionAnalyzer.h"
#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "lanhost/PacketDump.h"
#include "lanhost/SessionClientSocket.h"
#include "platform/StreamShutdown.h"
#include "records/Clock.h"
#include "records/GameData.h"
#include "records/GameRecord.h"

#include <wx/log.h>

#include <algorithm>
#include <cstring>

namespace {

// The time slot of a paused game: no time passes, no action.
constexpr u8 kEmptySlot[] = {0xF7, 0x0C, 0x06, 0x00, 0x00, 0x00};

// A number of milliseconds from a product of real time and speed, truncated;
// the clamp keeps the conversion defined whatever the speed.
i64 ToMillis(double value, double limit)
{
    if (!(value > 0.0))
        return 0;
    return value >= limit ? i64(limit) : i64(value);
}

bool IsTimeSlot(const u8* bytes, u32 size)
{
    return size >= 2 && bytes[0] == 0xF7 && bytes[1] == 0x0C;
}

wxString Decorated(const ClientConnection& connection, int role, const wxString& line)
{
    const ClientCore* core = ClientCore::Get();
    if (!core)
        return connection.mSenders[role].mLabel + line;
    return connection.mSenders[role].mLabel + core->mPrompt[ClientCore::PROMPT_PREFIX][role] + line +
           core->mPrompt[ClientCore::PROMPT_POSTFIX][role];
}

} // namespace

bool LanGameHost::PumpGame(ClientConnection& connection)
{
    GameData* data = mGame ? mGame->mGameData.get() : nullptr;
    if (!data || !connection.mSocket)
        return true;
    const u32 now = Clock::GetElapsedTime();
    // Signed: mNextSend lies ahead after loading and after a pause, and the
    // clock wraps after 49.7 days.
    if (i32(now - connection.mNextSend) <= 0)
        return true;
    // Warcraft III acknowledges every time slot; it is behind when more than
    // five are outstanding.
    if (i64(connection.mWrittenSlots) > i64(connection.mAcks) + kMaxOutstandingSlots) {
        connection.mCarry = 0;
        connection.mNextSend = now;
        wxLogMessage("[%08X:%08X] Warcraft does not progress fast enough, sending nothing this time. "
                     "send: %d  ackn: %d",
                     GameId(), connection.GetSocketId(), int(connection.mWrittenSlots), int(connection.mAcks));
        return true;
    }
    if (connection.mSpeed <= 0.0) {
        PauseTick(connection, *data, now);
        return true;
    }
    return PlayTick(connection, *data, now);
}

bool LanGameHost::PlayTick(ClientConnection& c, const GameData& data, u32 now)
{
    ClientCore* core = ClientCore::Get();
    const i32 verbose = core ? core->mVerbose : 0;
    const double speed = c.mSpeed;
    // Game milliseconds this tick may send: real time since the last send
    // plus what was carried, at the speed; in 64 bits, so no speed wraps it.
    const i64 real = i64(c.mCarry) + i64(i32(now - c.mNextSend));
    i64 budget = ToMillis(double(real) * speed, 0x1p62);
    warPacket output; // the tick's messages, written at once
    wxArrayString lines;
    ++c.mStarveTicks;
    int r = GameData::NextRecord;
    for (;;) {
        const GameDataCursor before = c.mCursor;
        u32 time = 0, size = 0;
        const u8* bytes = nullptr;
        r = data.Next(c.mCursor, time, size, bytes);
        if (r == GameData::NextCaughtUp) {
            ++c.mMissingCount;
            break;
        }
        if (r != GameData::NextRecord)
            break;
        c.mStarveTicks = 0;
        const u16 own = GetActionTimeIncrement(bytes, size);
        u32 increment = own;
        if (c.mRecordedLag && speed < kRecordedLagSpeed)
            // Inside a recorded lag the record times pace the slots; one
            // recorded earlier than the last slot takes no time.
            increment = i32(time - c.mLastSlotTime) > 0 ? time - c.mLastSlotTime : 0;
        if (i64(increment) >= budget) {
            c.mMissingCount = 0;
            c.mCursor = before;
            break;
        }
        c.mGameClock += own;
        if (mSlotBufferSize < 2 * size) {
            if (verbose & 0x1)
                wxLogMessage("resize buffer: %d -> %d", int(mSlotBufferSize), int(2 * size));
            GrowSlotBuffer(2 * size);
        }
        if (size > 0)
            std::memcpy(mSlotBuffer.get(), bytes, size);
        u32 length = size;
        const int result = c.mAnalyzer->AnalyzeActionBlock(mSlotBuffer.get(), length, mSlotBufferSize, lines);
        if (result == ActionAnalyzer::ResultSend && length > 0) {
            output.Write(mSlotBuffer.get(), length);
            if (IsTimeSlot(mSlotBuffer.get(), length))
                ++c.mWrittenSlots;
        }
        // Observers' chat speaks in the observer role; commentary follows its slot.
        const int role = result == ActionAnalyzer::ResultObserverChat ? ChatRoleObserver : ChatRoleWizard;
        for (const wxString& line : lines)
            SendChatLine(output, Decorated(c, role, line), u8(c.mSenders[role].mPid));
        lines.Clear();
        c.mLastSlotTime = time;
        budget -= increment;
        // Right after catching up with the data the carried time is not spent.
        if (double(c.mCarry) * speed > double(budget) && c.mMissingCount > 0) {
            budget = 0;
            break;
        }
    }
    c.mCarry = u32(ToMillis(double(budget) / speed, 0xFFFFFFFFp0));
    c.mNextSend = now;
    if (output.GetSize() > 0) {
        c.WritePacket(output);
        if (verbose & 0x200)
            wxLogMessage("[%08X:%08X] Send: %s", GameId(), c.GetSocketId(),
                         FormatPacketDump(output, kPacketDumpLimit));
    }
    if (r == GameData::NextEnd) {
        wxLogMessage("[%08X:%08X] '%s' finished", GameId(), c.GetSocketId(), c.mPlayerName);
        CloseAfterDelivery(c.GetSocketId());
        return false;
    }
    if (c.mStarveTicks > kStarveTicksTolerated && !c.mRecordedLag) {
        c.mSpeed = 0.0;
        c.SendSystemMessage("Game halted due to lack of data from server.");
        c.mMissingCount = 0;
        c.mStarveTicks = kHalted;
    }
    if (c.mMissingCount > kCaughtUpTicksTolerated && c.mSpeed > kNormalSpeed) {
        c.mSpeed = kNormalSpeed;
        c.SendSystemMessage("Reset speed to normal.");
    }
    c.mPauseStart = 0;
    EndGameTick(c);
    return true;
}

void LanGameHost::PauseTick(ClientConnection& c, const GameData& data, u32 now)
{
    c.WriteBytes(kEmptySlot, sizeof kEmptySlot);
    ++c.mWrittenSlots;
    if (c.mPauseStart == 0)
        c.mPauseStart = now;
    // A quarter of the pause, at most 5000 ms, is replayed when it ends.
    const u32 paused = u32(std::clamp<i64>(i32(now - c.mPauseStart), 0, kMaxPauseCredit));
    c.mNextSend = now - paused / 4;
    // A halted game resumes once enough data lies ahead, or all of it is there.
    const bool enoughAhead = i64(c.mCursor.mLastTime) + kResumeAhead < i64(data.mLastTime);
    if (c.mStarveTicks == kHalted && (enoughAhead || data.mClosed)) {
        c.SendSystemMessage("Game data available, resuming game...");
        c.mSpeed = kNormalSpeed;
        c.mTimeNoteDue = now - 1;
        c.mStarveTicks = 0;
    }
    EndGameTick(c);
}

void LanGameHost::EndGameTick(ClientConnection& connection)
{
    connection.SteerShift();
    connection.ShowGameNotices();
}

void LanGameHost::GrowSlotBuffer(u32 size)
{
    mSlotBuffer = std::make_unique<u8[]>(size);
    mSlotBufferSize = size;
}

void LanGameHost::CloseAfterDelivery(u32 key)
{
    std::unique_ptr<ClientConnection> connection = mClients.Release(key);
    if (!connection)
        return;
    SessionClientSocket* socket = connection->mSocket;
    connection->mSocket = nullptr;
    connection.reset();
    if (!socket)
        return;
    // From here on the host's tick reads and closes it, not its events.
    socket->Notify(false);
    socket->SetFlags(wxSOCKET_NOWAIT);
    mClosingSockets.push_back({socket, Clock::GetElapsedTime()});
    ServiceClosingSockets();
}

void LanGameHost::ServiceClosingSockets()
{
    const u32 now = Clock::GetElapsedTime();
    for (auto it = mClosingSockets.begin(); it != mClosingSockets.end();) {
        SessionClientSocket& socket = *it->socket;
        socket.FlushCounted();
        if (!it->shut && !socket.HasWriteFailed() && socket.GetQueuedSize() == 0) {
            ShutdownStreamOutput(int(socket.GetSocket()));
            it->shut = true;
        }
        // What the peer still sends is read and dropped until it closes.
        bool done = socket.HasWriteFailed();
        u8 sink[4096];
        while (!done) {
            socket.Read(sink, sizeof sink);
            if (socket.LastReadCount() > 0)
                continue;
            done = socket.IsClosed() || (socket.Error() && socket.LastError() != wxSOCKET_WOULDBLOCK);
            break;
        }
        if (done || i32(now - it->since) > i32(kCloseTimeout)) {
            socket.Destroy();
            it = mClosingSockets.erase(it);
        } else {
            ++it;
        }
    }
}
