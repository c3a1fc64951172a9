#pragma once

#include "records/GameRecord.h"

#include <array>
#include <memory>

class ClientCore;

// Game records as the LAN game host needs them: a valid GameInfo with marker
// values (The Frozen Throne 1.22, 12 slots, game type 1, the map below, host
// name "Zarvokast"), the given status and start time, from the server list.
namespace LanGames {

constexpr u32 kPatch = 22;
constexpr u32 kSlotCount = 12;
constexpr u32 kGameType = 1;
constexpr u32 kEncodedMapCrc = 0xDFADBFEF;
extern const char* const kMapPath;
// The settings head as the server gives it; the host sets bit 0x40 of byte 5.
extern const std::array<u8, 12> kSettingsHead;

std::unique_ptr<GameRecord> Make(u32 id, const wxString& name, u32 status, u32 startTime,
                                 bool withInfo = true);
// Made as above and put into the core's store.
GameRecord* Add(ClientCore& core, u32 id, const wxString& name, u32 status, u32 startTime,
                bool withInfo = true);

} // namespace LanGames
