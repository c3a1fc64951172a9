#include "chat/ActionAnalyzer.h"

#include "chat/ActionLength.h"
#include "chat/LogAction.h"
#include "core/ClientCore.h"
#include "lanhost/ClientConnection.h"
#include "records/Crc32.h"
#include "records/GameRecord.h"
#include "records/LittleEndian.h"

#include <wx/log.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// W3GS messages the analyser reads.
constexpr u8 kHeader = 0xF7;
constexpr u8 kPlayerLeft = 0x07;
constexpr u8 kInGameData = 0x0C;
constexpr u8 kChatFromHost = 0x0F;
constexpr u8 kStartLag = 0x10;
constexpr u8 kStopLag = 0x11;
constexpr u8 kChatToHost = 0x28;
constexpr u8 kInGameChat = 0x20;

// The verbose bit of the analyser's dumps and lines.
constexpr i32 kVerboseAnalyzer = 0x800;
// The most a time slot can say of its length.
constexpr u32 kMaxMessage = 0xFFFF;

// Switch settings of the viewer; on when there is no core to ask.
bool Setting(i32 ClientCore::*member)
{
    const ClientCore* core = ClientCore::Get();
    return core ? core->*member != 0 : true;
}

} // namespace

u16 GetActionTimeIncrement(const u8* bytes, u32 size)
{
    if (size < 6 || bytes[0] != kHeader || bytes[1] != kInGameData)
        return 0;
    return LoadLe16(bytes + 4);
}

ActionAnalyzer::ActionAnalyzer(ClientConnection* owner) : mOwner(owner) {}

bool ActionAnalyzer::Verbose() const
{
    const ClientCore* core = ClientCore::Get();
    return core && (core->mVerbose & kVerboseAnalyzer);
}

void ActionAnalyzer::LogDump(const char* label, const u8* bytes, u32 size) const
{
    std::string text = label;
    text.reserve(text.size() + 3 * size_t(size));
    char hex[4];
    for (u32 i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        text += hex;
    }
    LogAction("%s", wxString(text));
}

wxString ActionAnalyzer::PlayerName(u32 pid) const
{
    const GameDetails* details = mOwner->mGame ? mOwner->mGame->mGameDetails.get() : nullptr;
    if (!details || pid >= kPlayerIds)
        return wxString();
    return details->mPlayers[pid].mName;
}

bool ActionAnalyzer::IsObserver(u32 pid) const
{
    const GameDetails* details = mOwner->mGame ? mOwner->mGame->mGameDetails.get() : nullptr;
    return details && pid < kPlayerIds && details->GetSlotOfPlayer(u8(pid)).IsObserver();
}

void ActionAnalyzer::AddInsert(std::vector<u8> run)
{
    mInserts.push_back(std::move(run));
}

int ActionAnalyzer::AnalyzeActionBlock(u8* buffer, u32& size, u32 capacity, wxArrayString& lines)
{
    if (Verbose())
        LogDump(" PreAnalyze: ", buffer, size);
    if (size < 2 || buffer[0] != kHeader)
        return ResultSend;
    switch (buffer[1]) {
    case kInGameData: {
        ++mOwner->mSentSlots;
        if (size < kMinWalkedSlot)
            return ResultSend;
        mLines = &lines;
        mPacketStart = buffer;
        mPacketEnd = buffer + size;
        mPacketLimit = buffer + std::max(size, std::min(capacity, kMaxMessage));
        AnalyzeTimeSlot();
        size = u32(mPacketEnd - mPacketStart);
        StoreLe16(buffer + 2, u16(size));
        StoreLe16(buffer + 6, u16(Crc32(buffer + kFirstBlock, i32(size - kFirstBlock))));
        mLines = nullptr;
        mBlockStart = mBlockEnd = mPacketStart = mPacketEnd = mPacketLimit = nullptr;
        if (Verbose())
            LogDump(" PostAnalyze:", buffer, size);
        return ResultSend;
    }
    case kChatToHost:
    case kChatFromHost:
        return AnalyzeChat(buffer, size, lines);
    case kPlayerLeft:
        return AnalyzePlayerLeft(buffer, size);
    case kStartLag:
        mOwner->mRecordedLag = true;
        // The first lagging player, when the message names one.
        lines.Add(PlayerName(size > 5 ? buffer[5] : kPlayerIds) + " laggs");
        return ResultSend;
    case kStopLag:
        mOwner->mRecordedLag = false;
        return ResultSend;
    default:
        return ResultSend;
    }
}

void ActionAnalyzer::AnalyzeTimeSlot()
{
    u8* block = mPacketStart + kFirstBlock;
    while (block < mPacketEnd) {
        const size_t left = size_t(mPacketEnd - block);
        if (left < kBlockHeader) {
            // A block header cut off by the end of the record.
            LogAction("SizeError: %d", int(kBlockHeader - left));
            break;
        }
        // A block that claims more than the record holds ends with it.
        const size_t length = std::min<size_t>(LoadLe16(block + 1), left - kBlockHeader);
        mBlockStart = block;
        mBlockEnd = block + kBlockHeader + length;
        if (Verbose())
            LogAction("%s", wxString::Format("action: pos= %3d  player= %2d     len= %d",
                                             int(block - mPacketStart), int(block[0]),
                                             int(mBlockEnd - mBlockStart)));
        WalkBlock();
        block = mBlockEnd;
    }
    AppendInserts();
}

void ActionAnalyzer::WalkBlock()
{
    u8* action = mBlockStart + kBlockHeader;
    // How far the last action runs past the block; the pointer itself stops
    // at the block's end.
    size_t overrun = 0;
    while (action < mBlockEnd) {
        const size_t left = size_t(mBlockEnd - action);
        u32 length = ActionLength(action, left);
        if (Verbose())
            LogAction("%s", wxString::Format("action: pos= %3d     action= %2x  len= %d",
                                             int(action - mPacketStart), unsigned(action[0]), int(length)));
        if (length == 0)
            break;
        // The per-action analysis (commentary, pings, edits through
        // IsolateAction and DeleteAction) is given only an action wholly
        // inside its block, of a player id below 13 (mBlockStart[0]).
        if (length > size_t(mBlockEnd - action)) {
            overrun = length - size_t(mBlockEnd - action);
            action = mBlockEnd;
            break;
        }
        action += length;
    }
    if (overrun > 0)
        LogAction("SizeError: %d", int(overrun));
    else if (action != mBlockEnd)
        LogAction("SizeError: %d", -int(mBlockEnd - action));
}

void ActionAnalyzer::AppendInserts()
{
    for (const std::vector<u8>& run : mInserts) {
        if (run.size() > size_t(mPacketLimit - mPacketEnd)) {
            LogAction("Insert of %d bytes does not fit the time slot, skipped", int(run.size()));
            continue;
        }
        std::memcpy(mPacketEnd, run.data(), run.size());
        mPacketEnd += run.size();
    }
    mInserts.clear();
}

void ActionAnalyzer::OpenHeader(u8* at)
{
    std::memmove(at + kBlockHeader, at, size_t(mPacketEnd - at));
    mPacketEnd += kBlockHeader;
}

bool ActionAnalyzer::IsolateAction(u8*& action, u32 length)
{
    const bool before = action > mBlockStart + kBlockHeader;
    const bool after = action + length != mBlockEnd;
    const size_t needed = (before ? kBlockHeader : 0) + (after ? kBlockHeader : 0);
    if (needed == 0)
        return true;
    if (needed > size_t(mPacketLimit - mPacketEnd)) {
        LogAction("No room to isolate an action of %d bytes", int(length));
        return false;
    }
    const u8 pid = mBlockStart[0];
    if (before) {
        OpenHeader(action);
        action[0] = pid;
        StoreLe16(action + 1, u16(mBlockEnd - action));
        StoreLe16(mBlockStart + 1, u16(action - mBlockStart - kBlockHeader));
        mBlockStart = action;
        mBlockEnd += kBlockHeader;
        action += kBlockHeader;
    }
    if (after) {
        u8* end = action + length;
        const u16 rest = u16(mBlockEnd - end);
        OpenHeader(end);
        end[0] = pid;
        StoreLe16(end + 1, rest);
        StoreLe16(mBlockStart + 1, u16(length));
        mBlockEnd = end;
    }
    if (Verbose())
        wxLogMessage("   action isolated.");
    return true;
}

void ActionAnalyzer::DeleteAction(u8*& action, u32& length)
{
    if (IsolateAction(action, length)) {
        const size_t block = size_t(mBlockEnd - mBlockStart);
        std::memmove(mBlockStart, mBlockEnd, size_t(mPacketEnd - mBlockEnd));
        mPacketEnd -= block;
        mBlockEnd = mBlockStart;
        action = mBlockStart;
    } else {
        // No room to split the block: the action leaves it in place and the
        // walk goes on with the next action of the same block.
        std::memmove(action, action + length, size_t(mPacketEnd - (action + length)));
        mBlockEnd -= length;
        mPacketEnd -= length;
        StoreLe16(mBlockStart + 1, u16(mBlockEnd - mBlockStart - kBlockHeader));
    }
    length = 0;
    if (Verbose())
        wxLogMessage("   action deleted.");
}

int ActionAnalyzer::AnalyzeChat(u8* buffer, u32 size, wxArrayString& lines)
{
    // Receivers, sender, flag, the in-game chat's u32 and the text with its
    // NUL must lie inside the record; otherwise it passes as it is.
    if (size < 5)
        return ResultSend;
    const u32 receivers = buffer[4];
    const u32 senderAt = 5 + receivers;
    const u32 flagAt = senderAt + 1;
    const u32 textAt = flagAt + 5;
    if (textAt >= size)
        return ResultSend;
    const u8* text = buffer + textAt;
    const u8* nul = static_cast<const u8*>(std::memchr(text, 0, size - textAt));
    if (!nul)
        return ResultSend;
    const u8 sender = buffer[senderAt];
    const wxString said = wxString::FromUTF8(reinterpret_cast<const char*>(text), size_t(nul - text));
    const wxString name = PlayerName(sender);
    const bool observer = IsObserver(sender);
    if (buffer[flagAt] == kInGameChat)
        wxLogMessage("[Chat] %s%s: '%s'", name, observer ? "(Obs)" : "", said);
    if (observer) {
        // Observers' chat reaches Warcraft III only as the observer role's lines.
        if (Setting(&ClientCore::mObserverChat))
            lines.Add(name + ": " + said);
        return ResultObserverChat;
    }
    if (!Setting(&ClientCore::mPlayerChat))
        return ResultObserverChat;
    buffer[1] = kChatFromHost;
    return ResultSend;
}

int ActionAnalyzer::AnalyzePlayerLeft(const u8* buffer, u32 size)
{
    if (size < 5)
        return ResultSend;
    const u8 pid = buffer[4];
    GameDetails* details = mOwner->mGame ? mOwner->mGame->mGameDetails.get() : nullptr;
    if (pid < kPlayerIds) {
        if (details)
            details->mPlayers[pid].mLeftTime = i32(mOwner->mGameClock);
        mOwner->ReassignChatSenders(pid);
    }
    // Every record before this one was a suppressed leave: the game's data
    // begins with it.
    if (i64(mOwner->mCursor.mRecords) - mOwner->mSuppressedLeaves == 1) {
        ++mOwner->mSuppressedLeaves;
        wxLogMessage("Found an early leaver, suppressing");
        return ResultDrop;
    }
    return ResultSend;
}
