#pragma once

#include "records/Packet.h"

// Field reads for the record readers: a field keeps its value unless it was
// read, so a message that ends early leaves the rest of the record alone
// (the packet's error flag is sticky, so everything after the first failed
// read stays as it was, texts included).

inline void ReadField(Packet& packet, u32& field)
{
    u32 value = packet.ReadU32();
    if (!packet.HasError())
        field = value;
}

inline void ReadField(Packet& packet, u16& field)
{
    u16 value = packet.ReadU16();
    if (!packet.HasError())
        field = value;
}

inline void ReadField(Packet& packet, u8& field)
{
    u8 value = packet.ReadU8();
    if (!packet.HasError())
        field = value;
}

// A byte that counts as a flag: any non-zero value is 1.
inline void ReadFlag(Packet& packet, bool& field)
{
    u8 value = packet.ReadU8();
    if (!packet.HasError())
        field = value != 0;
}

inline void ReadField(Packet& packet, wxString& field)
{
    if (!packet.HasError())
        packet.ReadString(field);
}

// Packet::Read copies nothing when it fails.
inline void ReadField(Packet& packet, u8* field, u32 count)
{
    packet.Read(field, count);
}
