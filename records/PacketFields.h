#pragma once

#include "records/Packet.h"

#include <type_traits>

// Field reads for the record readers: a field keeps its value unless it was
// read, so a message that ends early leaves the rest of the record alone
// (the packet's error flag is sticky, so everything after the first failed
// read stays as it was, texts included).

template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void ReadField(Packet& packet, T& field)
{
    T value;
    if constexpr (sizeof(T) == 1)
        value = T(packet.ReadU8());
    else if constexpr (sizeof(T) == 2)
        value = T(packet.ReadU16());
    else
        value = T(packet.ReadU32());
    static_assert(sizeof(T) <= 4);
    if (!packet.HasError())
        field = value;
}

// A byte that counts as a flag: any non-zero value is 1.
template <typename T>
requires(std::is_same_v<T, bool> || std::is_same_v<T, u8>) void ReadFlag(Packet& packet, T& field)
{
    u8 value = packet.ReadU8();
    if (!packet.HasError())
        field = value != 0;
}

// A text without its NUL is where the message ended: the error is set so that
// the fields behind it are not taken from the text's bytes.
inline void ReadField(Packet& packet, wxString& field)
{
    packet.ReadTerminatedString(field);
}

// Packet::Read copies nothing when it fails.
inline void ReadField(Packet& packet, u8* field, u32 count)
{
    packet.Read(field, count);
}
