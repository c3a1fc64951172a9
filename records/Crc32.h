#pragma once

#include "records/Types.h"

// Standard reflected CRC-32 (IEEE 802.3, zlib, PNG). The low 16 bits are the
// checksum of a W3GS time slot.
void InitCrc32Table();
u32 Crc32(const u8* data, i32 length);
