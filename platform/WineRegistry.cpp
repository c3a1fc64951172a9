#include "platform/WineRegistry.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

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

// Reads a string in Wine's escaping from text[pos] up to the unescaped closing
// character, which is consumed. False when the line ends first.
bool ParseEscaped(const wxString& text, size_t& pos, wxUniChar close, wxString& out)
{
    out.clear();
    while (pos < text.length()) {
        wxUniChar c = text[pos++];
        if (c == close)
            return true;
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

} // namespace

wxString WineRegistry::UserRegistryFile()
{
    wxString prefix;
    if (!wxGetEnv("WINEPREFIX", &prefix) || prefix.empty())
        prefix = wxGetHomeDir() + "/.wine";
    return prefix + "/user.reg";
}

WineRegistry::Lookup WineRegistry::ReadUserString(const wxString& keyPath, const wxString& valueName,
                                                  wxString& value)
{
    wxString path = UserRegistryFile();
    if (!wxFileName::FileExists(path))
        return KEY_MISSING;
    std::vector<char> bytes;
    {
        // An unreadable file is no registry; the toolkit's error box is not wanted.
        wxLogNull quiet;
        wxFFile file;
        if (!file.Open(path, "rb"))
            return KEY_MISSING;
        wxFileOffset length = file.Length();
        if (length < 0)
            return KEY_MISSING;
        bytes.resize(size_t(length));
        if (file.Read(bytes.data(), bytes.size()) != bytes.size())
            return KEY_MISSING;
    }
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
        if (!ParseStringData(line, pos + 1, data))
            return VALUE_UNREADABLE;
        value = data;
        return VALUE_READ;
    }
    return keyFound ? VALUE_UNREADABLE : KEY_MISSING;
}
