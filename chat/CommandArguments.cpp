#include "chat/CommandArguments.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The library reads bytes; a character outside ASCII ends the number there,
// so it never fills the text.
std::string Narrow(const wxString& text)
{
    return text.utf8_string();
}

bool IsWhole(const std::string& text, const char* end)
{
    return !text.empty() && end != text.c_str() && *end == '\0';
}

bool StartsNegative(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\n\v\f\r");
    return first != std::string::npos && text[first] == '-';
}

} // namespace

wxString TrimEnd(wxString text)
{
    text.Trim(true);
    return text;
}

std::optional<double> ReadSpeedNumber(const wxString& text)
{
    const std::string s = Narrow(text);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(s.c_str(), &end);
    // NaN would pass both clamps of /speed into the pacing.
    if (!IsWhole(s, end) || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<u32> ReadUnsignedNumber(const wxString& text)
{
    const std::string s = Narrow(text);
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(s.c_str(), &end, 10);
    if (!IsWhole(s, end) || errno == ERANGE)
        return std::nullopt;
    // strtoul negated the digits in unsigned long; their magnitude must fit
    // 32 bits, and the negation is taken again modulo 2^32.
    const bool negative = StartsNegative(s);
    const unsigned long magnitude = negative ? 0UL - value : value;
    if (magnitude > UINT32_MAX)
        return std::nullopt;
    return negative ? u32(0) - u32(magnitude) : u32(magnitude);
}

std::optional<i32> ReadSignedNumber(const wxString& text)
{
    const std::string s = Narrow(text);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(s.c_str(), &end, 10);
    if (!IsWhole(s, end) || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return i32(value);
}

std::optional<u64> ReadHoursMinutes(const wxString& text)
{
    const int colon = text.Find(':');
    const wxString hours = colon == wxNOT_FOUND ? text : text.Left(size_t(colon));
    const wxString minutes = colon == wxNOT_FOUND ? wxString() : text.Mid(size_t(colon) + 1);
    const std::optional<u32> h = ReadUnsignedNumber(hours);
    const std::optional<u32> m = ReadUnsignedNumber(minutes);
    if (!h || !m)
        return std::nullopt;
    return u64(*h) * 60 + *m;
}
