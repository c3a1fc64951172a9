#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An IPv4 address with a port, both held in host byte order; the socket layer
// converts them to network order at the call.
class DatagramAddress
{
public:
    DatagramAddress() = default;
    DatagramAddress(uint32_t ip, uint16_t port) : mIp(ip), mPort(port) {}
    DatagramAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);

    static DatagramAddress Any(uint16_t port) { return {0u, port}; }
    static DatagramAddress Localhost(uint16_t port) { return {0x7F000001u, port}; }
    static DatagramAddress Broadcast(uint16_t port) { return {0xFFFFFFFFu, port}; }

    // Four decimal numbers separated by dots, each 0 to 255, with blanks
    // allowed before a number; what follows the fourth is not read. Anything
    // else yields none and, when asked for, a reason that does not repeat the text.
    static std::optional<DatagramAddress> Parse(std::string_view text, uint16_t port,
                                                std::string* why = nullptr);

    // a << 24 | b << 16 | c << 8 | d for the address a.b.c.d.
    uint32_t GetIp() const { return mIp; }
    uint16_t GetPort() const { return mPort; }
    // Byte 0 is a of a.b.c.d.
    uint8_t GetByte(int index) const { return uint8_t(mIp >> (8 * (3 - index))); }
    void SetPort(uint16_t port) { mPort = port; }

    // "a.b.c.d:port"
    std::string ToString() const;

    bool operator==(const DatagramAddress&) const = default;

private:
    uint32_t mIp = 0;
    uint16_t mPort = 0;
};
