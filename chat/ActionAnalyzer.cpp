#include "chat/ActionAnalyzer.h"

#include "chat/ActionLength.h"
#include "chat/AnalyzerFlags.h"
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

// Actions the analyser reads.
constexpr u8 kPause = 0x01;
constexpr u8 kResume = 0x02;
constexpr u8 kOrder = 0x10; // an order without a target point
constexpr u8 kLastOrder = 0x14;
constexpr u8 kAllyOptions = 0x50;
constexpr u8 kTransfer = 0x51;
constexpr u8 kTriggerChat = 0x60;
constexpr u8 kViewerOnly = 0x62; // of the viewer's own player id, never replayed
constexpr u8 kPing = 0x68;

// Where the fields lie in an order action (0x10 to 0x14).
constexpr u32 kOrderObjectId = 3;
constexpr u32 kOrderTarget = 15; // x and y, 8 bytes, 0x11 to 0x14 only
constexpr u32 kTargetSize = 8;
// Ally options and resource transfers: the slot, then the flags or gold, lumber.
constexpr u32 kActionSlot = 1;
constexpr u32 kAllyFlags = 2;
constexpr u32 kGold = 2;
constexpr u32 kLumber = 6;
constexpr u32 kSharedControl = 0x40;
// The text of a trigger chat and its NUL end the action.
constexpr u32 kTriggerText = 9;
constexpr u32 kPingLength = 13;

// Bits of PlayerPing and ObsPing.
constexpr i32 kPingLine = 0x01;
constexpr i32 kPingToSystem = 0x02;
// Where pings go when the game has no human player.
constexpr u8 kNoPlayerPid = 99;

// The verbose bit of the analyser's dumps and lines.
constexpr i32 kVerboseAnalyzer = 0x800;
// The most a time slot can say of its length.
constexpr u32 kMaxMessage = 0xFFFF;

// A setting of the viewer; every bit on when there is no core to ask.
i32 SettingBits(i32 ClientCore::*member)
{
    const ClientCore* core = ClientCore::Get();
    return core ? core->*member : -1;
}

bool Setting(i32 ClientCore::*member)
{
    return SettingBits(member) != 0;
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

const GameDetails* ActionAnalyzer::Details() const
{
    return mOwner->mGame ? mOwner->mGame->mGameDetails.get() : nullptr;
}

wxString ActionAnalyzer::PlayerName(u32 pid) const
{
    const GameDetails* details = Details();
    if (!details || pid >= kPlayerIds)
        return wxString();
    return details->mPlayers[pid].mName;
}

bool ActionAnalyzer::IsObserver(u32 pid) const
{
    const GameDetails* details = Details();
    return details && pid < kPlayerIds && details->GetSlotOfPlayer(u8(pid)).IsObserver();
}

bool ActionAnalyzer::NameOfSlot(u32 slot, wxString& name) const
{
    const GameDetails* details = Details();
    if (!details || slot >= GameDetails::MaxSlots)
        return false;
    name = details->GetPlayerOfSlot(slot).mName;
    return true;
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
    // Ids of 13 or more have no name and no table: their blocks are walked
    // and left as they are.
    const u32 pid = mBlockStart[0];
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
        // Only an action wholly inside its block is analysed.
        if (length > size_t(mBlockEnd - action)) {
            overrun = length - size_t(mBlockEnd - action);
            action = mBlockEnd;
            break;
        }
        if (pid < kPlayerIds)
            AnalyzeAction(action, pid, length);
        action += length;
    }
    if (overrun > 0)
        LogAction("SizeError: %d", int(overrun));
    else if (action != mBlockEnd)
        LogAction("SizeError: %d", -int(mBlockEnd - action));
}

void ActionAnalyzer::AnalyzeAction(u8*& action, u32 pid, u32& length)
{
    const u8 id = action[0];
    if (id >= kOrder && id <= kLastOrder) {
        AnalyzeOrder(action, pid);
        return;
    }
    switch (id) {
    case kPause:
        // A second pause keeps the first one's time.
        if (mOwner->mDayTimeBase == 0)
            mOwner->mDayTimeBase = mOwner->mGameClock;
        break;
    case kResume:
        // The game time of the pause does not count.
        if (mOwner->mDayTimeBase > 0) {
            mOwner->mGameClock = mOwner->mDayTimeBase;
            mOwner->mDayTimeBase = 0;
        }
        break;
    case kAllyOptions:
        AnalyzeAllyOptions(action, pid);
        break;
    case kTransfer:
        AnalyzeTransfer(action, pid);
        break;
    case kTriggerChat:
        AnalyzeTriggerChat(action, pid, length);
        break;
    case kViewerOnly:
        if (const GameDetails* details = Details(); details && pid == details->GetObserverPid())
            DeleteAction(action, length);
        break;
    case kPing:
        AnalyzePing(action, pid, length);
        break;
    default:
        break;
    }
}

void ActionAnalyzer::AnalyzeOrder(const u8* action, u32 pid)
{
    const u8 id = action[0];
    const ActionNameRecord& row =
        mTables[pid].onAction(LoadLe32(action + kOrderObjectId), id, mOwner->mGameClock);
    if (row.mId == 0 || row.mText.empty())
        return;
    const u32 flags = u32(SettingBits(&ClientCore::mAnalyzerFlags));
    if (AnalyzerFlagOfCategory(row.mCategory) & flags)
        mLines->Add(PlayerName(pid) + " " + row.mText + row.mName);
    if (id == kOrder || !(flags & AnalyzerFlags::PlacePings))
        return;
    // A ping of the system role's player where the order was aimed, in a
    // block of its own: player id, u16 length, the ping action.
    std::vector<u8> run = {u8(mOwner->mSenders[ChatRoleSystem].mPid), u8(kPingLength), u8(kPingLength >> 8),
                           kPing};
    run.insert(run.end(), action + kOrderTarget, action + kOrderTarget + kTargetSize);
    run.insert(run.end(), kPingLength - 1 - kTargetSize, 0);
    AddInsert(std::move(run));
}

void ActionAnalyzer::AnalyzeAllyOptions(const u8* action, u32 pid)
{
    wxString other;
    if (!(SettingBits(&ClientCore::mAnalyzerFlags) & AnalyzerFlags::Transfers) ||
        !NameOfSlot(action[kActionSlot], other))
        return;
    const bool shared = LoadLe32(action + kAllyFlags) & kSharedControl;
    mLines->Add(PlayerName(pid) + (shared ? " shares control with " : " disables control sharing with ") +
                other);
}

void ActionAnalyzer::AnalyzeTransfer(const u8* action, u32 pid)
{
    wxString other;
    if (!(SettingBits(&ClientCore::mAnalyzerFlags) & AnalyzerFlags::Transfers) ||
        !NameOfSlot(action[kActionSlot], other))
        return;
    // Amounts are told signed, as Warcraft III's fields are read.
    const u32 gold = LoadLe32(action + kGold);
    const u32 lumber = LoadLe32(action + kLumber);
    wxString what;
    if (gold > 0 && lumber > 0)
        what = wxString::Format(" transfers %d gold and %d lumber to ", i32(gold), i32(lumber));
    else if (gold > 0)
        what = wxString::Format(" transfers %d gold to ", i32(gold));
    else if (lumber > 0)
        what = wxString::Format(" transfers %d lumber to ", i32(lumber));
    else
        return;
    mLines->Add(PlayerName(pid) + what + other);
}

void ActionAnalyzer::AnalyzeTriggerChat(const u8* action, u32 pid, u32 length)
{
    if (!Setting(IsObserver(pid) ? &ClientCore::mObserverChat : &ClientCore::mPlayerChat))
        return;
    // The length covers the text and its NUL.
    const char* text = reinterpret_cast<const char*>(action + kTriggerText);
    mLines->Add(PlayerName(pid) + " (TriggerChat): " + wxString::FromUTF8(text, length - kTriggerText - 1));
}

void ActionAnalyzer::AnalyzePing(u8*& action, u32 pid, u32 length)
{
    const bool observer = IsObserver(pid);
    const i32 setting = SettingBits(observer ? &ClientCore::mObsPing : &ClientCore::mPlayerPing);
    u8 target = kNoPlayerPid;
    if (setting & kPingToSystem) {
        target = u8(mOwner->mSenders[ChatRoleSystem].mPid);
    } else if (const GameDetails* details = Details()) {
        for (const SlotRecord& slot : details->mSlots)
            if (slot.IsPlayer()) {
                target = slot.mPid;
                break;
            }
    }
    // Without room for the split the ping stays with its player.
    if (target != pid && IsolateAction(action, length))
        mBlockStart[0] = target;
    if (setting & kPingLine)
        mLines->Add("MapPing by " + PlayerName(pid) + (observer ? " (Obs)" : ""));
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
