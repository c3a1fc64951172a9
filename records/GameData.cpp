#include "records/GameData.h"

#include <wx/log.h>

#include <cstring>
#include <new>

namespace {

constexpr u32 LinkSize = 0xFFFFFFFF;

u32 LoadU32(const u8* at)
{
    u32 value;
    std::memcpy(&value, at, 4);
    return value;
}

void StoreU32(u8* at, u32 value)
{
    std::memcpy(at, &value, 4);
}

// A link leads to the chunk of that index; index 0 marks the end record.
void StoreLink(u8* at, u32 nextChunk)
{
    StoreU32(at, 0);
    StoreU32(at + 4, LinkSize);
    StoreU32(at + 8, nextChunk);
}

} // namespace

GameData::GameData()
{
    StartChunk();
}

bool GameData::StartChunk()
{
    std::unique_ptr<u8[]> chunk(new (std::nothrow) u8[ChunkSize]);
    if (!chunk) {
        wxLogMessage("Out of memory for game data");
        return false;
    }
    const u32 index = u32(mChunks.size());
    mChunks.push_back(std::move(chunk));
    if (index > 0)
        StoreLink(At(mWritePos), index);
    mWritePos = {index, 0};
    mFreeBytes = ChunkRoom;
    return true;
}

int GameData::Append(u32 time, u32 size, const void* payload)
{
    if (size > ChunkRoom || size + RecordHeaderSize > ChunkRoom)
        return AppendTooLarge;
    if (mClosed)
        return AppendClosed;
    const u32 recordSize = size + RecordHeaderSize;
    if ((mChunks.empty() || mFreeBytes < recordSize) && !StartChunk())
        return AppendNoMemory;
    if (mRecordCount == 0)
        mBaseTime = time;

    const u32 stored = time - mBaseTime;
    u8* at = At(mWritePos);
    StoreU32(at, stored);
    StoreU32(at + 4, size);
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
    if (!mChunks.empty())
        StoreLink(At(mWritePos), 0);
    mClosed = true;
}

int GameData::Next(GameDataCursor& cursor, u32& time, u32& size, const u8*& payload) const
{
    time = 0;
    size = 0;
    payload = nullptr;
    if (cursor.mEnded)
        return NextEnd;
    GameDataPosition pos = cursor.mPos;
    if (pos == mWritePos && !mClosed)
        return NextCaughtUp;
    for (;;) {
        // Only a cursor of another store, or a store without memory, gets here.
        if (pos.mChunk >= mChunks.size() || pos.mOffset > ChunkRoom) {
            cursor.mEnded = true;
            return NextEnd;
        }
        const u8* at = At(pos);
        const u32 recordSize = LoadU32(at + 4);
        if (recordSize != LinkSize) {
            if (i32(recordSize) >= i32(DeliveryLimit))
                return NextTooLarge;
            time = LoadU32(at);
            size = recordSize;
            payload = at + RecordHeaderSize;
            break;
        }
        const u32 nextChunk = LoadU32(at + 8);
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

bool GameData::Seek(GameDataCursor& cursor, u32 offset) const
{
    cursor.Reset();
    u32 time, size;
    const u8* payload;
    while (cursor.mBytes < offset && Next(cursor, time, size, payload) == NextRecord) {
    }
    return cursor.mBytes != offset;
}

int GameData::AppendFromPacket(Packet& packet, u32 byteCount, std::unique_ptr<GameDataCursor>* resume)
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

        if (resume && *resume) {
            u32 heldTime, heldSize;
            const u8* held;
            // Matched by position only: the record is held when the cursor finds one.
            if (Next(**resume, heldTime, heldSize, held) != NextCaughtUp)
                continue;
            resume->reset();
        }
        Append(time, size, payload);
    }
    return PacketDone;
}
