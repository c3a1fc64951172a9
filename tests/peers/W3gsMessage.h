#pragma once

#include "tests/peers/W3gsReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One Warcraft III LAN message as it came off the wire: header byte (0xF7,
// or 0xFF), type, u16 total length, body.
struct W3gsMessage
{
    uint8_t header = 0;
    uint8_t type = 0;
    std::vector<uint8_t> bytes; // the whole message, header included

    size_t BodySize() const { return bytes.size() - 4; }
    W3gsReader Body() const { return W3gsReader(bytes.data() + 4, BodySize()); }

    // Moves every whole message at the front of data into out and returns the
    // bytes used: what is left is the start of a message still to come (a
    // stream) or garbage (a datagram). A header byte other than 0xF7 or 0xFF,
    // or a length below 4, stops the split and sets broken.
    static size_t Split(const uint8_t* data, size_t size, std::vector<W3gsMessage>& out,
                        bool* broken = nullptr);
};
