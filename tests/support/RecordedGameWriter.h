#pragma once

#include "records/GameRecord.h"
#include "records/Types.h"

#include <optional>
#include <vector>

// A small recorded-game file: the body of a record written field by field in
// the layout of any format version, and the file around a body, plain or
// compressed, with header fields that can be set wrong on purpose.
class RecordedGameWriter
{
public:
    enum class Compression { None, Zlib, Gzip };

    u32 version = 0x300;
    Compression compression = Compression::None;
    std::optional<u32> fileLengthField;
    std::optional<u32> bodySizeField;
    u32 product = 0x57335850;
    u32 patch = 26;
    u32 lastTime = 0;

    // The body of the record in this writer's format version (the record
    // needs all three parts).
    std::vector<u8> Body(const GameRecord& record) const;
    // The whole file around a body.
    std::vector<u8> File(const std::vector<u8>& body) const;
};
