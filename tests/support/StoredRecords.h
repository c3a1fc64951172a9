#pragma once

#include "records/GameData.h"
#include "tests/support/Bytes.h"

#include <ostream>
#include <vector>

// One record of a GameData as a reader gets it.
struct StoredRecord
{
    u32 time;
    std::vector<u8> bytes;

    bool operator==(const StoredRecord&) const = default;
};

inline void PrintTo(const StoredRecord& r, std::ostream* os)
{
    *os << r.time << ": ";
    if (r.bytes.size() <= 64)
        *os << Hex(r.bytes);
    else
        *os << r.bytes.size() << " bytes";
}

// Every record of the store, read with a fresh cursor.
inline std::vector<StoredRecord> StoredRecords(const GameData& data)
{
    std::vector<StoredRecord> out;
    GameDataCursor cursor;
    data.Seek(cursor, 0);
    u32 time, size;
    const u8* p;
    while (data.Next(cursor, time, size, p) == GameData::NextRecord)
        out.push_back({time, std::vector<u8>(p, p + size)});
    return out;
}
