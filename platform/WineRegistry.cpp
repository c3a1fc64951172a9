#include "platform/WineRegistry.h"

#include <wx/tokenzr.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

int HexDigit(wxUniChar c)
{
    if (c >= '0' && c <= '9')
        return int(c.GetValue() - '0');
    if (c >= 'a' && c <= 'f')
        return int(c.GetValue() - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c.GetValue() - 'A' + 10);
    return -1;
}

// Wine keeps UTF-16: a character beyond the 16-bit range comes as two
// surrogates, which are joined here; one left alone becomes U+FFFD, as it has
// no UTF-8 form.
wxString JoinSurrogates(const wxString& units)
{
    wxString out;
    for (size_t i = 0; i < units.length(); i++) {
        unsigned c = units[i].GetValue();
        if (c < 0xD800 || c > 0xDFFF) {
            out += wxUniChar(c);
            continue;
        }
        unsigned low = i + 1 < units.length() ? unsigned(units[i + 1].GetValue()) : 0;
        if (c <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
            out += wxUniChar(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
            i++;
        } else {
            out += wxUniChar(0xFFFD);
        }
    }
    return out;
}

// Reads a string in Wine's escaping from text[pos] up to the unescaped closing
// character, which is consumed. False when the line ends first.
bool ParseEscaped(const wxString& text, size_t& pos, wxUniChar close, wxString& out)
{
    out.clear();
    while (pos < text.length()) {
        wxUniChar c = text[pos++];
        if (c == close) {
            out = JoinSurrogates(out);
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= text.length())
            return false;
        c = text[pos++];
        switch (c.GetValue()) {
        case 'a':
            out += wxUniChar(0x07);
            break;
        case 'b':
            out += wxUniChar(0x08);
            break;
        case 'e':
            out += wxUniChar(0x1B);
            break;
        case 'f':
            out += wxUniChar(0x0C);
            break;
        case 'n':
            out += wxUniChar(0x0A);
            break;
        case 'r':
            out += wxUniChar(0x0D);
            break;
        case 't':
            out += wxUniChar(0x09);
            break;
        case 'v':
            out += wxUniChar(0x0B);
            break;
        case 'x': {
            // Up to four hex digits; "\x" with none is a plain x.
            unsigned value = 0;
            int digits = 0;
            while (digits < 4 && pos < text.length() && HexDigit(text[pos]) >= 0) {
                value = value * 16 + unsigned(HexDigit(text[pos++]));
                digits++;
            }
            out += digits ? wxUniChar(value) : wxUniChar('x');
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                // Up to three octal digits, the first already read.
                unsigned value = unsigned(c.GetValue() - '0');
                for (int i = 1; i < 3 && pos < text.length() && text[pos] >= '0' && text[pos] <= '7'; i++)
                    value = value * 8 + unsigned(text[pos++].GetValue() - '0');
                out += wxUniChar(value);
            } else {
                out += c; // \\, \", \[, \] and anything else stand for themselves
            }
        }
    }
    return false;
}

// The key path of a section line "[Software\\Key] 1234567890".
bool ParseSection(const wxString& line, wxString& key)
{
    size_t pos = 1;
    return ParseEscaped(line, pos, ']', key);
}

// Reads the data of a string value: "text" (REG_SZ) or str(2):"text" (REG_EXPAND_SZ, read unexpanded).
bool ParseStringData(const wxString& line, size_t pos, wxString& value)
{
    if (line.compare(pos, 7, "str(2):") == 0)
        pos += 7;
    if (pos >= line.length() || line[pos] != '"')
        return false;
    pos++;
    return ParseEscaped(line, pos, '"', value);
}

// Reads the bytes of hex data ("41,00,42,00"); Wine wraps long data onto
// further lines, each line but the last ending with a backslash.
bool ParseHexData(wxString data, wxStringTokenizer& lines, std::vector<unsigned char>& bytes)
{
    data.Trim();
    while (data.EndsWith("\\")) {
        if (!lines.HasMoreTokens())
            return false;
        data.RemoveLast();
        data += lines.GetNextToken().Trim(false).Trim();
    }
    bytes.clear();
    if (data.empty())
        return true;
    wxStringTokenizer fields(data, ",", wxTOKEN_RET_EMPTY_ALL);
    while (fields.HasMoreTokens()) {
        wxString field = fields.GetNextToken();
        if (field.length() != 2 || HexDigit(field[0]) < 0 || HexDigit(field[1]) < 0)
            return false;
        bytes.push_back((unsigned char)(HexDigit(field[0]) * 16 + HexDigit(field[1])));
    }
    return true;
}

// A string value that Wine kept as hex because its data does not end with a
// NUL: hex(1) (REG_SZ) or hex(2) (REG_EXPAND_SZ), UTF-16LE, up to the first NUL.
bool ParseHexStringData(const wxString& line, size_t pos, wxStringTokenizer& lines, wxString& value)
{
    if (line.compare(pos, 7, "hex(1):") != 0 && line.compare(pos, 7, "hex(2):") != 0)
        return false;
    std::vector<unsigned char> bytes;
    if (!ParseHexData(line.substr(pos + 7), lines, bytes))
        return false;
    wxString units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned unit = unsigned(bytes[i]) | unsigned(bytes[i + 1]) << 8;
        if (unit == 0)
            break;
        units += wxUniChar(unit);
    }
    value = JoinSurrogates(units);
    return true;
}

} // namespace

std::string WineRegistry::UserRegistryFile()
{
    // Byte paths straight from the environment: a conversion through the
    // locale would lose a folder name that is not ASCII.
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix && *prefix)
        return std::string(prefix) + "/user.reg";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : "";
    }
    return std::string(home) + "/.wine/user.reg";
}

WineRegistry::Lookup WineRegistry::ReadUserString(const wxString& keyPath, const wxString& valueName,
                                                  wxString& value)
{
    // A missing or unreadable file is no registry.
    std::ifstream file(UserRegistryFile(), std::ios::binary);
    if (!file)
        return KEY_MISSING;
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return KEY_MISSING;
    // Wine writes ASCII with escapes; older or hand-edited files may hold UTF-8 or Latin-1.
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty())
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return ReadString(text, keyPath, valueName, value);
}

WineRegistry::Lookup WineRegistry::ReadString(const wxString& registryText, const wxString& keyPath,
                                              const wxString& valueName, wxString& value)
{
    bool inKey = false;
    bool keyFound = false;
    wxStringTokenizer lines(registryText, "\r\n", wxTOKEN_STRTOK);
    while (lines.HasMoreTokens()) {
        wxString line = lines.GetNextToken();
        if (line.StartsWith("[")) {
            wxString key;
            inKey = ParseSection(line, key) && key.IsSameAs(keyPath, false);
            if (inKey)
                keyFound = true;
            continue;
        }
        if (!inKey || !line.StartsWith("\""))
            continue;
        size_t pos = 1;
        wxString name;
        if (!ParseEscaped(line, pos, '"', name) || !name.IsSameAs(valueName, false))
            continue;
        if (pos >= line.length() || line[pos] != '=')
            return VALUE_UNREADABLE;
        wxString data;
        if (!ParseStringData(line, pos + 1, data) && !ParseHexStringData(line, pos + 1, lines, data))
            return VALUE_UNREADABLE;
        value = data;
        return VALUE_READ;
    }
    return keyFound ? VALUE_UNREADABLE : KEY_MISSING;
}
