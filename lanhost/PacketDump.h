#pragma once

#include "records/Types.h"

#include <wx/string.h>

class Packet;

// The log's dump of a packet: its class, type and size, then the first limit
// bytes (all with limit 0) in hex and as characters, and how many were left
// out. Every caller passes kPacketDumpLimit.
constexpr u32 kPacketDumpLimit = 1024;
wxString FormatPacketDump(const Packet& packet, u32 limit);
