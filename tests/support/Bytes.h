#pragma once

#include "records/Packet.h"

#include <cstdio>
#include <string>
#include <vector>

// The content of a packet from offset on (offset 4 skips a W3GS header).
inline std::vector<u8> Bytes(const Packet& p, u32 offset = 0)
{
    if (!p.GetData() || offset >= p.GetSize())
        return {};
    return std::vector<u8>(p.GetData() + offset, p.GetData() + p.GetSize());
}

// A whole W3GS message of the type with the body.
inline std::vector<u8> WarMessage(u8 type, const std::vector<u8>& body)
{
    warPacket p;
    p.WriteHeader(type);
    p.Write(body.data(), u32(body.size()));
    p.Finalize();
    return Bytes(p);
}

// size bytes that differ from their neighbours: seed, seed + step, seed + 2 step...
inline std::vector<u8> Pattern(size_t size, u8 seed, u8 step = 7)
{
    std::vector<u8> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = u8(seed + i * step);
    return bytes;
}

// Little-endian fields appended to bytes, as the fixtures build files and messages.
inline void PutLe16(std::vector<u8>& out, u32 value)
{
    out.push_back(u8(value));
    out.push_back(u8(value >> 8));
}

inline void PutLe32(std::vector<u8>& out, u32 value)
{
    PutLe16(out, value);
    PutLe16(out, value >> 16);
}

inline std::vector<u8> Concat(std::initializer_list<std::vector<u8>> parts)
{
    std::vector<u8> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// "01 AB ..." for readable failures.
inline std::string Hex(const std::vector<u8>& bytes)
{
    std::string out;
    char b[4];
    for (u8 v : bytes) {
        std::snprintf(b, sizeof b, "%02X ", v);
        out += b;
    }
    return out;
}
