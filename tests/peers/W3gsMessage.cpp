/*
 * Cuts received bytes into whole messages by their length field.
 */
#include "tests/peers/W3gsMessage.h"

size_t W3gsMessage::Split(const uint8_t* data, size_t size, std::vector<W3gsMessage>& out, bool* broken)
{
    if (broken)
        *broken = false;
    size_t used = 0;
    while (size - used >= 4) {
        const uint8_t* at = data + used;
        // Little-endian, counting the four leading bytes: 08 00 means 8, so a body of 4.
        size_t length = size_t(at[2] | at[3] << 8);
        if ((at[0] != 0xF7 && at[0] != 0xFF) || length < 4) {
            if (broken)
                *broken = true;
            break;
        }
        // An incomplete message is not broken; its bytes stay unused.
        if (length > size - used)
            break;
        out.push_back({at[0], at[1], std::vector<uint8_t>(at, at + length)});
        used += length;
    }
    return used;
}
