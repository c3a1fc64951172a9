/*
 * Finds an action's length by looking its id up in a table built at compile time. An entry is
 * either the length itself or a marker that sends ActionLength to the content, for a count or for
 * the NULs of texts. An action cut short by the end of the block gets a length greater than left,
 * so comparing the two reveals it.
 */
#include "chat/ActionLength.h"

#include "chat/LogAction.h"
#include "records/LittleEndian.h"

#include <array>
#include <cstring>

namespace {

// Ids whose length depends on their content.
enum : u8 { Unlisted = 0, CountedPoints = 0xF0, OneText, TriggerChat, ThreeTexts };

constexpr std::array<u8, 256> MakeLengths()
{
    // Ids in no group keep 0, which is Unlisted. The fixed lengths end at 44, well below the first
    // marker 0xF0, so the two cannot be confused.
    std::array<u8, 256> lengths{};
    struct Group
    {
        u8 length;
        std::initializer_list<u8> ids;
    };
    const Group groups[] = {
        {1, {0x01, 0x02, 0x04, 0x05, 0x1A, 0x20, 0x22, 0x23, 0x24, 0x25, 0x26,
             0x29, 0x2A, 0x2B, 0x2C, 0x2F, 0x30, 0x31, 0x32, 0x61, 0x66, 0x67}},
        {2, {0x03, 0x75}},
        {3, {0x18}},
        {5, {0x07, 0x2E}},
        {6, {0x1E, 0x27, 0x28, 0x2D, 0x50}},
        {9, {0x1D, 0x21}},
        {10, {0x1B, 0x1C, 0x51}},
        {13, {0x19, 0x62, 0x68}},
        {15, {0x10}},
        {17, {0x69, 0x6A}},
        {23, {0x11}},
        {31, {0x12}},
        {39, {0x13}},
        {44, {0x14}},
        {CountedPoints, {0x16, 0x17}},
        {OneText, {0x06}},
        {TriggerChat, {0x60}},
        {ThreeTexts, {0x6B}},
    };
    for (const Group& group : groups)
        for (u8 id : group.ids)
            lengths[id] = group.length;
    return lengths;
}

constexpr std::array<u8, 256> kLengths = MakeLengths();

// The offset just past the NUL of the text at offset from, or, when the
// block ends first, past a NUL right after the block.
size_t TextEnd(const u8* action, size_t left, size_t from)
{
    if (from < left) {
        const void* nul = std::memchr(action + from, 0, left - from);
        if (nul)
            return size_t(static_cast<const u8*>(nul) - action) + 1;
        return left + 1;
    }
    return from + 1;
}

} // namespace

u32 ActionLength(const u8* action, size_t left)
{
    if (left == 0)
        return 0;
    const u8 id = action[0];
    size_t length;
    switch (kLengths[id]) {
    case Unlisted:
        LogAction("Error: Unknown Action: %x", unsigned(id));
        return 0;
    // Each counted entry takes 8 bytes after the head: a count of 2 gives 4 + 8 * 2 = 20.
    case CountedPoints:
        // Without its count the action is at least its 4-byte head.
        length = left >= 4 ? 4 + 8 * size_t(LoadLe16(action + 2)) : 4;
        break;
    case OneText:
        length = TextEnd(action, left, 1);
        break;
    case TriggerChat:
        length = TextEnd(action, left, 9);
        break;
    case ThreeTexts:
        // Each search starts where the previous text ended. With 5 bytes left and no NUL among
        // them the ends are 6, 7 and 8, so the result is 12.
        length = TextEnd(action, left, TextEnd(action, left, TextEnd(action, left, 1))) + 4;
        break;
    default:
        length = kLengths[id];
        break;
    }
    return u32(length);
}
