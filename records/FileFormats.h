#pragma once

#include "records/Types.h"

// Recorded-game files (".zvk"): a 48-byte header, a 20-byte subheader, then the
// body, plain or compressed (zlib or gzip).
namespace RecordedGame {

// "Zarvokast recorded game" and its 0 byte.
constexpr char Magic[] = "Zarvokast recorded game";
constexpr u32 MagicSize = sizeof Magic;
constexpr u32 HeaderSize = 48;
constexpr u32 SubheaderSize = 20;
constexpr u32 BodyOffset = HeaderSize + SubheaderSize;
constexpr u32 FormatVersion = 0x300;
// Starts the body and each of its sections: the bytes "zVk" and 0.
constexpr u32 SectionMagic = 0x006B567A;

// The versions a reader accepts: 2.xx and 3.xx with any patch byte.
constexpr bool IsSupportedVersion(u32 version)
{
    return (version & 0xFFFFFF00) == 0x200 || (version & 0xFFFFFF00) == 0x300;
}
constexpr bool HasStreamer(u32 version)
{
    return version >= 0x201;
}
constexpr bool HasMapSha1(u32 version)
{
    return (version & 0xFFFFFF00) >= 0x300;
}

} // namespace RecordedGame

// Warcraft III replays (".w3g").
namespace Replay {

// "Warcraft III recorded game", 0x1A and a 0 byte.
constexpr char Magic[] = "Warcraft III recorded game\x1A";
constexpr u32 MagicSize = sizeof Magic;
constexpr u32 HeaderSize = 48;
constexpr u32 SubheaderSizeV0 = 16;
constexpr u32 SubheaderSize = 20;
constexpr u32 BlockHeaderSize = 8;
// The oldest patch the import reads, and the first whose settings carry the map SHA-1.
constexpr u32 OldestPatch = 10;
constexpr u32 FirstPatchWithSha1 = 23;

} // namespace Replay
