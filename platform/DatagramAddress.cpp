/*
 * Converts IPv4 addresses between dotted text and one 32-bit number in host order. Parse reads the
 * four numbers from left to right and stops at the first fault, giving a reason if the caller
 * passed a string for it.
 */
#include "platform/DatagramAddress.h"

#include <cstdio>

// Each byte is widened before the shift; as a plain int, 200 << 24 would overflow into the sign.
DatagramAddress::DatagramAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port)
    : mIp(uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d), mPort(port)
{}

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool Fail(std::string* why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return false;
}

} // namespace

std::optional<DatagramAddress> DatagramAddress::Parse(std::string_view text, uint16_t port, std::string* why)
{
    // Read like "%d.%d.%d.%d" (blanks and a sign before each number), but a
    // number over 255 is refused instead of carrying into the next byte.
    size_t at = 0;
    uint32_t ip = 0;
    for (int n = 0; n < 4; n++) {
        if (n > 0) {
            if (at >= text.size() || text[at] != '.') {
                Fail(why, "expected four decimal numbers separated by dots");
                return std::nullopt;
            }
            at++;
        }
        while (at < text.size() && IsBlank(text[at]))
            at++;
        bool negative = false;
        // The sign is only noted here and judged once the number is known: -0 is accepted as 0, -1
        // is refused.
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            negative = text[at++] == '-';
        if (at >= text.size() || !IsDigit(text[at])) {
            Fail(why, "expected four decimal numbers separated by dots");
            return std::nullopt;
        }
        uint32_t value = 0;
        while (at < text.size() && IsDigit(text[at])) {
            // Growth stops once the value is past 255, so it never exceeds 2559 and a very long
            // number cannot wrap back into range. The remaining digits are still consumed.
            if (value <= 255)
                value = value * 10 + uint32_t(text[at] - '0');
            at++;
        }
        if (value > 255 || (negative && value != 0)) {
            Fail(why, "number " + std::to_string(n + 1) + " is outside 0 to 255");
            return std::nullopt;
        }
        ip = ip << 8 | value;
    }
    // Like the format it follows, text after the fourth number is not read.
    return DatagramAddress(ip, port);
}

std::string DatagramAddress::ToString() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", unsigned(GetByte(0)), unsigned(GetByte(1)),
                  unsigned(GetByte(2)), unsigned(GetByte(3)), unsigned(mPort));
    return text;
}
