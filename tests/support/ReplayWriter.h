#pragma once

#include "records/Types.h"

#include <optional>
#include <string>
#include <vector>

// A small Warcraft III replay, built from chosen parts: the decompressed data
// (host record, game part with its encoded settings, further player records,
// the game start record and the action blocks) and the file around it. The
// header fields can be set wrong on purpose.
class ReplayWriter
{
public:
    struct Player
    {
        u8 pid;
        std::string name;
    };
    // The 9 bytes of a slot in wire order.
    struct Slot
    {
        u8 pid = 0;
        u8 downloadPercent = 100;
        u8 status = 2;
        u8 computer = 0;
        u8 team = 0;
        u8 colour = 0;
        u8 race = 1;
        u8 aiLevel = 1;
        u8 handicap = 100;
    };
    enum BlockId : u8 {
        Leave = 0x17,
        FirstStart = 0x1A,
        SecondStart = 0x1B,
        ThirdStart = 0x1C,
        TimeSlotOld = 0x1E,
        TimeSlotId = 0x1F,
        ChatId = 0x20,
    };

    ReplayWriter();

    // The file.
    u32 headerVersion = 1;
    u32 product = 0x57335850; // 'W3XP'
    u32 patch = 26;
    u16 build = 6059;
    // Bytes per compressed block; the data is split into blocks of this size.
    u32 blockSize = 8192;
    // The second, fourth... block as a gzip stream in place of zlib.
    bool gzipEverySecondBlock = false;
    // Bytes between the subheader and the first block; the header size counts them.
    std::vector<u8> headerPadding;
    std::optional<u32> fileSizeField;
    std::optional<u32> dataSizeField;
    std::optional<u32> blockCountField;

    // The data.
    Player host{1, "Host"};
    std::string gameName = "Game";
    u32 settingsFlags = 0x00028002;
    u16 mapWidth = 116;
    u16 mapHeight = 116;
    u32 mapCrc = 0x12345678;
    // Starts with an odd byte: the import keeps the first byte as encoded.
    std::string mapPath = "Maps\\FrozenThrone\\(2)EchoIsles.w3x";
    std::string settingsHostName = "Battle.net";
    std::vector<u8> mapSha1; // in the settings when not empty
    // The plain settings bytes in place of those built from the fields above.
    std::optional<std::vector<u8>> settingsPlain;
    u32 infoSlotCount = 12;
    u32 gameType = 1;
    std::vector<Player> players; // the further player records
    std::vector<Slot> slots;
    u32 randomSeed = 0xCAFEBABE;
    u8 layout = 0;
    u8 startSpots = 2;
    // Action blocks, beginning with the three start blocks.
    std::vector<u8> blocks;

    // Action blocks.
    ReplayWriter& TimeSlot(u16 increment, const std::vector<u8>& actions, u8 id = TimeSlotId);
    ReplayWriter& PlayerLeave(u32 reason, u8 pid, u32 code);
    ReplayWriter& Chat(u8 pid, u32 mode, const std::string& text);
    ReplayWriter& ChatWithFlags(u8 pid, u8 flags, const std::vector<u8>& rest);
    ReplayWriter& Raw(const std::vector<u8>& bytes);

    // Encoded settings as they follow the game name: the byte before them, then
    // the encoded string with its NUL.
    std::vector<u8> EncodedSettings() const;
    std::vector<u8> Data() const;
    // The whole file around the given data (Data() by default).
    std::vector<u8> File() const;
    std::vector<u8> FileOf(const std::vector<u8>& data) const;
};

// Warcraft III's settings-string encoding of the whole plain string: groups
// of 7 bytes, each after a mask whose bit j + 1 marks an odd byte j; even bytes
// are stored plus 1.
std::vector<u8> EncodeSettings(const std::vector<u8>& plain);

// zlib (or gzip) compression of bytes, as the files carry them.
std::vector<u8> Compress(const std::vector<u8>& bytes, bool gzip = false);
