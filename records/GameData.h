#pragma once

#include "records/GameDataCursor.h"
#include "records/Packet.h"
#include "records/Types.h"

#include <wx/string.h>

#include <memory>
#include <vector>

// The timed in-game data of one game: an append-only sequence of records
// {u32 time, u32 size, payload} in fixed 64 KB chunks, read through cursors
// while it may still grow. Records never move, so payload views stay valid
// for the life of the store.
class GameData
{
public:
    static constexpr u32 ChunkSize = 65536;
    static constexpr u32 RecordHeaderSize = 8;
    // The tail of every chunk is kept for one link or end record.
    static constexpr u32 LinkRecordSize = 12;
    static constexpr u32 ChunkRoom = ChunkSize - LinkRecordSize;
    static constexpr u32 MaxPayload = ChunkRoom - RecordHeaderSize;
    // Next delivers no record of this size or more.
    static constexpr u32 DeliveryLimit = 100000;

    enum AppendResult { AppendDone = 0, AppendTooLarge = 1, AppendNoMemory = 2, AppendClosed = 3 };
    enum NextResult { NextRecord = 0, NextTooLarge = 1, NextCaughtUp = 2, NextEnd = 3 };
    enum PacketResult { PacketDone = 0, PacketTruncated = 1 };

    GameData();
    GameData(const GameData&) = delete;
    GameData& operator=(const GameData&) = delete;

    // Times are stored relative to the first record's.
    int Append(u32 time, u32 size, const void* payload);
    // Writes the end record; no appends after it.
    void Close();
    // The record at the cursor; on anything but NextRecord the outputs are 0.
    int Next(GameDataCursor& cursor, u32& time, u32& size, const u8*& payload) const;
    // Rewinds, then steps over whole records until offset bytes are passed;
    // true when the cursor did not land exactly on offset.
    bool Seek(GameDataCursor& cursor, u32 offset) const;
    // Appends the records held in the next byteCount bytes of the packet.
    // While *resume holds a cursor, records it still finds in the store are
    // dropped; once it catches up it is released. PacketTruncated when a
    // record is cut short, or when the packet holds fewer than byteCount bytes
    // (then nothing is appended). Records the store does not take (too large,
    // no memory, closed) are dropped and counted in *refused when given.
    int AppendFromPacket(Packet& packet, u32 byteCount, std::unique_ptr<GameDataCursor>* resume,
                         u32* refused = nullptr);

    // The store's section of a recorded-game file: the magic, then every record
    // held so far as {u32 time, u32 size, payload}. False when a write into the
    // packet could not get its room.
    bool SaveSection(Packet& packet) const;
    // Reads the section to the end of the packet and closes the store (also
    // after a broken record); the error text, or empty.
    wxString LoadSection(Packet& packet, u32 version);
    // Converts a Warcraft III replay's action blocks, from the cursor to the
    // end of the data, into W3GS records, and closes the store; the error text,
    // or empty (an error leaves the store open).
    wxString ReadFromReplay(Packet& data);

    u32 mRecordCount = 0;
    u32 mByteCount = 0;
    u32 mLastTime = 0;
    bool mClosed = false;

private:
    bool StartChunk();
    u8* At(const GameDataPosition& pos) const { return mChunks[pos.mChunk].get() + pos.mOffset; }

    std::vector<std::unique_ptr<u8[]>> mChunks;
    u32 mFreeBytes = 0;
    GameDataPosition mWritePos;
    u32 mBaseTime = 0;
};
