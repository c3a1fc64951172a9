#pragma once

#include "tests/support/Bytes.h"

#include <zlib.h>

#include <string>
#include <vector>

// The W3GS messages a game's data holds, built byte by byte as Warcraft III
// reads them. Checksums come from zlib, independent of the program's CRC.
namespace W3gsRecords {

// The low 16 bits of the CRC-32 of a time slot's bytes from offset 8 on.
inline u16 SlotChecksum(const std::vector<u8>& slot)
{
    if (slot.size() <= 8)
        return 0;
    return u16(crc32(0L, slot.data() + 8, uInt(slot.size() - 8)));
}

// One action block: player id, u16 length, the actions.
inline std::vector<u8> Block(u8 pid, const std::vector<u8>& actions)
{
    std::vector<u8> block = {pid};
    PutLe16(block, u32(actions.size()));
    block.insert(block.end(), actions.begin(), actions.end());
    return block;
}

// svInGameData with its length and, from 11 bytes on, its checksum.
inline std::vector<u8> TimeSlot(u16 increment, const std::vector<std::vector<u8>>& blocks = {})
{
    std::vector<u8> slot = {0xF7, 0x0C, 0, 0};
    PutLe16(slot, increment);
    PutLe16(slot, 0);
    for (const auto& b : blocks)
        slot.insert(slot.end(), b.begin(), b.end());
    slot[2] = u8(slot.size());
    slot[3] = u8(slot.size() >> 8);
    if (slot.size() >= 11) {
        u16 crc = SlotChecksum(slot);
        slot[6] = u8(crc);
        slot[7] = u8(crc >> 8);
    }
    return slot;
}

// The same bytes with another u16 at offset (a wrong length or checksum).
inline std::vector<u8> WithU16(std::vector<u8> bytes, size_t offset, u16 value)
{
    bytes[offset] = u8(value);
    bytes[offset + 1] = u8(value >> 8);
    return bytes;
}

// A chat message (0x0F from the host, 0x28 to it): receivers, sender, flag
// (0x20 in the game, then a u32 0; 0x10 in the lobby), the UTF-8 text and its NUL.
inline std::vector<u8> Chat(u8 type, u8 sender, const std::string& utf8, std::vector<u8> receivers = {0xFF},
                            u8 flag = 0x20)
{
    std::vector<u8> m = {0xF7, type, 0, 0, u8(receivers.size())};
    m.insert(m.end(), receivers.begin(), receivers.end());
    m.push_back(sender);
    m.push_back(flag);
    if (flag == 0x20)
        PutLe32(m, 0);
    m.insert(m.end(), utf8.begin(), utf8.end());
    m.push_back(0);
    m[2] = u8(m.size());
    m[3] = u8(m.size() >> 8);
    return m;
}

// svPlayerLeft: player id, u32 reason.
inline std::vector<u8> PlayerLeft(u8 pid, u32 reason = 7)
{
    std::vector<u8> m = {0xF7, 0x07, 9, 0, pid};
    PutLe32(m, reason);
    return m;
}

// svStartLag with one lagging player, and svStopLag.
inline std::vector<u8> StartLag(u8 pid, u32 ms = 0)
{
    std::vector<u8> m = {0xF7, 0x10, 10, 0, 1, pid};
    PutLe32(m, ms);
    return m;
}

inline std::vector<u8> StopLag(u8 pid, u32 ms = 0)
{
    std::vector<u8> m = {0xF7, 0x11, 9, 0, pid};
    PutLe32(m, ms);
    return m;
}

// Actions of a block, as Warcraft III records them.

// An order of action id 0x10 to 0x14: u16 flags, the object id as Warcraft
// III writes it (little-endian, so 'htow' is 77 6F 74 68), 8 bytes, then for
// 0x11 on the target point and the rest of the action.
inline std::vector<u8> OrderAction(u8 id, u32 object, u32 x = 0, u32 y = 0)
{
    static const size_t kLength[] = {15, 23, 31, 39, 44};
    std::vector<u8> a = {id, 0x44, 0x00};
    PutLe32(a, object);
    a.insert(a.end(), 8, 0xFF);
    if (id > 0x10) {
        PutLe32(a, x);
        PutLe32(a, y);
    }
    a.resize(kLength[id - 0x10], 0x5A);
    return a;
}

// A minimap ping (0x68) at x, y with its last four bytes.
inline std::vector<u8> PingAction(u32 x, u32 y, u32 tail = 0xA0B0C0D0)
{
    std::vector<u8> a = {0x68};
    PutLe32(a, x);
    PutLe32(a, y);
    PutLe32(a, tail);
    return a;
}

// Ally options (0x50) towards a slot.
inline std::vector<u8> AllyOptionsAction(u8 slot, u32 flags)
{
    std::vector<u8> a = {0x50, slot};
    PutLe32(a, flags);
    return a;
}

// Gold and lumber (0x51) to a slot.
inline std::vector<u8> TransferAction(u8 slot, u32 gold, u32 lumber)
{
    std::vector<u8> a = {0x51, slot};
    PutLe32(a, gold);
    PutLe32(a, lumber);
    return a;
}

// A trigger chat (0x60): two u32, the text and its NUL.
inline std::vector<u8> TriggerChatAction(const std::string& text)
{
    std::vector<u8> a = {0x60};
    PutLe32(a, 0x11111111);
    PutLe32(a, 0x22222222);
    a.insert(a.end(), text.begin(), text.end());
    a.push_back(0);
    return a;
}

} // namespace W3gsRecords
