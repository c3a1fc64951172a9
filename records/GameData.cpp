/*
 * Keeps a game's timed records in a chain of memory chunks, which cursors can read while more
 * records are added. Records come in from packets, from a saved section or from replay data, and
 * each of these paths stores through Append. mWritePos separates written bytes from unwritten
 * ones: Next stops there while the store is open, and Close puts an end record there. Links
 * between chunks have the shape of a record header, so a reader finds them in the place of the
 * next record. Nothing here locks, so appending and reading must not run at the same time.
 */
#include "records/GameData.h"

#include "records/Crc32.h"
#include "records/FileFormats.h"
#include "records/LittleEndian.h"

#include <wx/log.h>

#include <cstring>
#include <new>

namespace {

// Stands where a record has its payload size. Append refuses payloads larger than ChunkRoom, so a
// real record cannot be taken for a link.
constexpr u32 LinkSize = 0xFFFFFFFF;

// A link leads to the chunk of that index; index 0 marks the end record.
void StoreLink(u8* at, u32 nextChunk)
{
    // The first two words match a record's time and size, so Next can tell the two apart by the
    // word at offset 4. The link takes 12 bytes, and mWritePos may stand at ChunkRoom itself, so a
    // chunk needs that much space behind ChunkRoom.
    StoreLe32(at, 0);
    StoreLe32(at + 4, LinkSize);
    StoreLe32(at + 8, nextChunk);
}

} // namespace

// Makes chunk 0 early, so that a new cursor finds a valid position. If memory is short the store
// stays empty and Append tries again.
GameData::GameData()
{
    StartChunk();
}

// Call this only when a record follows at once: Next goes through the new link without comparing
// with mWritePos again, and would read unwritten bytes. On failure nothing has changed, so a later
// call can retry.
bool GameData::StartChunk()
{
    std::unique_ptr<u8[]> chunk(new (std::nothrow) u8[ChunkSize]);
    if (!chunk) {
        wxLogMessage("Out of memory for game data");
        return false;
    }
    const u32 index = u32(mChunks.size());
    mChunks.push_back(std::move(chunk));
    // Must come before mWritePos moves, as the link belongs where the old chunk's records end. A
    // cursor waiting at that spot then finds the link and goes on to the new chunk.
    if (index > 0)
        StoreLink(At(mWritePos), index);
    mWritePos = {index, 0};
    mFreeBytes = ChunkRoom;
    return true;
}

int GameData::Append(u32 time, u32 size, const void* payload)
{
    // The first test keeps the sum in the second from wrapping: 0xFFFFFFFF + 8 would give 7 and
    // pass.
    if (size > ChunkRoom || size + RecordHeaderSize > ChunkRoom)
        return AppendTooLarge;
    if (mClosed)
        return AppendClosed;
    const u32 recordSize = size + RecordHeaderSize;
    // A record is never split over two chunks. With 20 bytes free, a payload of 12 still fits (12
    // + 8), while one of 13 starts a new chunk and leaves the 20 bytes unused but for the link.
    if ((mChunks.empty() || mFreeBytes < recordSize) && !StartChunk())
        return AppendNoMemory;
    if (mRecordCount == 0)
        mBaseTime = time;

    // Times are held relative to the first record: after a first record at 5000, one at 5250 is
    // stored as 250.
    const u32 stored = time - mBaseTime;
    u8* at = At(mWritePos);
    StoreLe32(at, stored);
    StoreLe32(at + 4, size);
    // An empty record may come with a null payload, which memcpy must not be given.
    if (size)
        std::memcpy(at + RecordHeaderSize, payload, size);
    mWritePos.mOffset += recordSize;
    mFreeBytes -= recordSize;
    mByteCount += recordSize;
    mRecordCount += 1;
    mLastTime = stored;
    return AppendDone;
}

void GameData::Close()
{
    // The end record takes no part in the record and byte counts. Closing again just writes the
    // same bytes.
    if (!mChunks.empty())
        StoreLink(At(mWritePos), 0);
    mClosed = true;
}

// Gives the record at the cursor and steps past it. The payload is not copied: it points into the
// chunk, whose bytes stay where they are when mChunks grows. The time is the stored, relative one.
int GameData::Next(GameDataCursor& cursor, u32& time, u32& size, const u8*& payload) const
{
    time = 0;
    size = 0;
    payload = nullptr;
    if (cursor.mEnded)
        return NextEnd;
    GameDataPosition pos = cursor.mPos;
    // Nothing has been written at mWritePos while the store is open, so this must be tested before
    // the bytes are read. Once closed, the end record is there and the loop handles it.
    if (pos == mWritePos && !mClosed)
        return NextCaughtUp;
    for (;;) {
        // Only a cursor of another store, or a store without memory, gets here.
        if (pos.mChunk >= mChunks.size() || pos.mOffset > ChunkRoom) {
            cursor.mEnded = true;
            return NextEnd;
        }
        const u8* at = At(pos);
        const u32 recordSize = LoadLe32(at + 4);
        if (recordSize != LinkSize) {
            // The cursor is left where it was, so the next call gives the same answer.
            if (i32(recordSize) >= i32(DeliveryLimit))
                return NextTooLarge;
            time = LoadLe32(at);
            size = recordSize;
            payload = at + RecordHeaderSize;
            break;
        }
        const u32 nextChunk = LoadLe32(at + 8);
        if (nextChunk == 0) {
            cursor.mPos = pos;
            cursor.mEnded = true;
            return NextEnd;
        }
        pos = {nextChunk, 0};
    }
    cursor.mRecords += 1;
    cursor.mPayloadBytes += size;
    cursor.mBytes += size + RecordHeaderSize;
    cursor.mLastTime = time;
    cursor.mPos = {pos.mChunk, pos.mOffset + size + RecordHeaderSize};
    return NextRecord;
}

// Walks from the start until at least offset bytes, record headers included, have been passed. The
// result is true on a miss: with payloads of 10 and 4 bytes the boundaries are 0, 18 and 30, so 18
// gives false, while 20 stops at 30 and gives true.
bool GameData::Seek(GameDataCursor& cursor, u32 offset) const
{
    cursor.Reset();
    u32 time, size;
    const u8* payload;
    while (cursor.mBytes < offset && Next(cursor, time, size, payload) == NextRecord) {
    }
    return cursor.mBytes != offset;
}

// Takes byteCount bytes of records from the packet. Records ahead of a truncated one stay in the
// store. A record that Append refuses is counted in refused, if given, and the rest are still
// read.
int GameData::AppendFromPacket(Packet& packet, u32 byteCount, std::unique_ptr<GameDataCursor>* resume,
                               u32* refused)
{
    if (byteCount == 0)
        return PacketDone;
    // A count beyond the message would read nothing but empty records.
    if (packet.HasError() || byteCount > packet.GetRemaining()) {
        wxLogMessage("Game data block announces %u bytes but holds %u", byteCount,
                     packet.HasError() ? 0u : packet.GetRemaining());
        return PacketTruncated;
    }
    u32 remaining = byteCount;
    while (remaining > 0) {
        if (remaining < RecordHeaderSize) {
            wxLogMessage("Game data block ends inside a record header");
            return PacketTruncated;
        }
        const u32 time = packet.ReadU32();
        const u32 size = packet.ReadU32();
        remaining -= RecordHeaderSize;
        if (size > remaining) {
            wxLogMessage("Game data block ends inside a record of %u bytes", size);
            return PacketTruncated;
        }
        const u8* payload = packet.GetData() + packet.GetPosition();
        packet.SetPosition(packet.GetPosition() + size);
        remaining -= size;

        // With a resume cursor the sender repeats records that may be held already. If the cursor
        // has two records ahead of it and the block brings four, the first two are skipped; at the
        // third the cursor has caught up, is released, and the third and fourth are appended. A
        // cursor not yet caught up stays for the next block.
        if (resume && *resume) {
            u32 heldTime, heldSize;
            const u8* held;
            // Matched by position only: the record is held when the cursor finds one.
            if (Next(**resume, heldTime, heldSize, held) != NextCaughtUp)
                continue;
            resume->reset();
        }
        if (Append(time, size, payload) != AppendDone && refused)
            ++*refused;
    }
    return PacketDone;
}

bool GameData::SaveSection(Packet& packet) const
{
    // Room for the section magic and the records. Where adding the 4 would wrap, the plain count
    // is asked for instead.
    packet.EnsureCapacity(mByteCount + 4 < mByteCount ? mByteCount : mByteCount + 4);
    GameDataSection().Write(packet);
    GameDataCursor cursor;
    Seek(cursor, 0);
    GameDataSection::Entry entry;
    const u8* payload;
    // Stops at the end record of a closed store or at the write position of an open one, so a
    // running game can be saved too.
    while (Next(cursor, entry.mTime, entry.mSize, payload) == NextRecord) {
        entry.Write(packet);
        packet.Write(payload, entry.mSize);
    }
    return !packet.HasWriteError();
}

wxString GameData::LoadSection(Packet& packet, u32 /*version*/)
{
    GameDataSection section;
    if (!section.Read(packet))
        return wxString::Format("Invalid GameData start (Separator=0x%08X instead of 0x%08X)", section.mMagic,
                                RecordedGame::SectionMagic);
    wxString error;
    while (packet.GetPosition() < packet.GetSize()) {
        GameDataSection::Entry entry;
        entry.Read(packet);
        if (packet.HasError()) {
            error = "Invalid GameData packet size";
            break;
        }
        // Checked before the payload is touched, as Append copies that many bytes straight from
        // the packet's buffer. Records loaded before the error are kept.
        if (entry.mSize > packet.GetRemaining()) {
            error = "Invalid GameData packet data";
            break;
        }
        // A saved section starts with time 0, which becomes the base, so its relative times come
        // through unchanged.
        const int result = Append(entry.mTime, entry.mSize, packet.GetData() + packet.GetPosition());
        if (result != AppendDone)
            wxLogWarning("Dropped a game data record of %u bytes at %u ms", entry.mSize, entry.mTime);
        packet.Skip(entry.mSize);
    }
    Close();
    return error;
}

namespace {

// Warcraft III replay action blocks.
enum ReplayActionBlock : u8 {
    BlockLeave = 0x17,
    BlockFirstStart = 0x1A,
    BlockSecondStart = 0x1B,
    BlockThirdStart = 0x1C,
    BlockTimeSlotOld = 0x1E,
    BlockTimeSlot = 0x1F,
    BlockChat = 0x20,
    BlockChecksum = 0x22,
    BlockUnknown23 = 0x23,
    BlockForcedEnd = 0x2F,
};

// W3GS messages the import stores.
constexpr u8 MsgPlayerLeft = 0x07;
constexpr u8 MsgIncomingAction = 0x0C;
constexpr u8 MsgChat = 0x28;
constexpr u8 MsgIncomingAction2 = 0x48;

// A leave for this reason is the recording player's own end of the replay.
constexpr u32 LeaveReasonOwnEnd = 0x0C;
constexpr u8 ChatFlagMessage = 0x20;

} // namespace

// Turns replay blocks into the messages a game would have sent and appends them with the running
// time t. Only a full pass reaches Close; an error returns its text at once and leaves the records
// appended so far.
wxString GameData::ReadFromReplay(Packet& data)
{
    u32 t = 0;
    bool first = true;
    // One packet for every record: they are copied into the store at once.
    warPacket packet;
    while (data.GetPosition() < data.GetSize()) {
        const u8 id = data.ReadU8();
        if (data.HasError())
            return "Replay format error (D)";
        if (first && id != BlockFirstStart)
            return "Replay format error (B)";
        first = false;

        // A block that yields no message leaves the packet empty, which the size test behind the
        // switch relies on.
        packet.ClearContent();
        switch (id) {
        case BlockFirstStart:
        case BlockSecondStart:
        case BlockThirdStart:
            data.Skip(4);
            break;
        case BlockChecksum:
            data.Skip(5);
            break;
        case BlockUnknown23:
            data.Skip(10);
            break;
        case BlockForcedEnd:
            data.Skip(8);
            break;
        case BlockLeave: {
            // Reads beyond the data are not checked one by one: the error flag is tested behind
            // the switch, before the packet can be stored.
            const u32 reason = data.ReadU32();
            const u8 pid = data.ReadU8();
            const u32 code = data.ReadU32();
            data.Skip(4);
            if (reason != LeaveReasonOwnEnd) {
                packet.WriteHeader(MsgPlayerLeft);
                packet.WriteU8(pid);
                packet.WriteU32(code);
            }
            break;
        }
        case BlockTimeSlotOld:
        case BlockTimeSlot: {
            const u16 n = data.ReadU16(); // bytes that follow: the increment and the actions
            const u16 increment = data.ReadU16();
            // Tested ahead of the length, so that cut-off data is not reported as a bad time slot.
            if (data.HasError())
                break;
            // The packet holds 4 + 2 header and increment bytes and, with actions, 2 + n - 2 more.
            if (n < 2 || u32(n) + 6 > MaxPayload)
                return wxString::Format("Replay format error: time slot block of length %u", unsigned(n));
            const u32 actions = n - 2u;
            // Nothing beyond the data is read: Skip fails first.
            const u8* actionBytes = data.GetData() + data.GetPosition();
            data.Skip(actions);
            if (data.HasError())
                break;
            // Added before the slot is stored, so a slot carries the time at its end: increments
            // of 100 and 250 are appended at 100 and 350.
            t += increment;
            packet.WriteHeader(id == BlockTimeSlot ? MsgIncomingAction : MsgIncomingAction2);
            packet.WriteU16(increment);
            // For n = 10 there are 8 action bytes and a packet of 4 + 2 + 2 + 8 = 16 bytes. A slot
            // with n = 2 has no actions and gets no checksum either.
            if (actions > 0) {
                packet.WriteU16(u16(Crc32(actionBytes, i32(actions))));
                packet.Write(actionBytes, actions);
            }
            break;
        }
        case BlockChat: {
            const u8 sender = data.ReadU8();
            const u16 n = data.ReadU16(); // bytes that follow, the flags included
            const u8 flags = data.ReadU8();
            if (data.HasError())
                break;
            // Other kinds of chat block are passed over by their length; the flags byte has been
            // read, so n - 1 bytes are left.
            if (flags != ChatFlagMessage) {
                // n counts the flags byte, so 0 is no block.
                if (n == 0)
                    return "Replay format error (D)";
                data.Skip(n - 1u);
                break;
            }
            const u32 mode = data.ReadU32();
            if (data.HasError())
                break;
            // The message's bytes as recorded, up to a NUL that must lie inside the data.
            const u8* text = data.GetData() + data.GetPosition();
            const void* nul = std::memchr(text, 0, data.GetRemaining());
            if (!nul)
                return "Replay format error (D)";
            // The length leaves out the NUL, which is skipped here and written again below. An
            // empty message gives 0 and skips one byte.
            const u32 length = u32(static_cast<const u8*>(nul) - text);
            data.Skip(length + 1);
            packet.WriteHeader(MsgChat);
            packet.WriteU8(1);    // one receiver
            packet.WriteU8(0xFF); // the receiver
            packet.WriteU8(sender);
            packet.WriteU8(ChatFlagMessage);
            packet.WriteU32(mode);
            packet.Write(text, length);
            packet.WriteU8(0);
            break;
        }
        default:
            return wxString::Format("Replay format error: unknown action block %d(0x%x)", int(id),
                                    unsigned(id));
        }
        if (data.HasError())
            return "Replay format error (D)";
        if (packet.GetSize() > 0) {
            // A message that cannot be stored is logged and dropped; the import goes on, and t
            // keeps its value for the records after it.
            const bool fits = packet.Finalize();
            if (!fits || Append(t, packet.GetSize(), packet.GetData()) != AppendDone)
                wxLogWarning("Dropped a replay record of %u bytes at %u ms", packet.GetSize(), t);
        }
    }
    Close();
    return wxString();
}
