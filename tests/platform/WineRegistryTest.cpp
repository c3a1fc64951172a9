/*
 * Checks how WineRegistry finds one string value in the text of Wine's user.reg, and how it picks
 * the file. A table of registry texts goes through ReadString, each with the expected result and
 * value; the later tests write such files into temporary folders and let ReadUserString find them
 * through HOME and WINEPREFIX. Throughout, a key that is not there is told apart from a key whose
 * value is absent or not a readable string.
 */
#include "platform/WineRegistry.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Single backslashes at run time; the file doubles them inside its brackets, so the reader has to
// undo that before it compares.
const char* kKey = "Software\\Blizzard Entertainment\\Warcraft III\\String";

// A user.reg as Wine writes it, with the given lines in the Warcraft III key.
std::string Registry(const std::string& valueLines)
{
    // The sections before and after the wanted one hold a "userbnet" of their own. A reader that
    // ignored section bounds, or took a key that merely starts with the wanted path, would return
    // one of those. The given lines must bring their own line ends.
    return "WINE REGISTRY Version 2\n"
           ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
           "#arch=win64\n\n"
           "[Software\\\\Blizzard Entertainment\\\\Warcraft III\\\\Gameplay] 1700000000\n"
           "#time=1da1b2c3d4e5f60\n"
           "\"userbnet\"=\"not this one\"\n\n"
           "[Software\\\\Blizzard Entertainment\\\\Warcraft III\\\\String] 1700000001\n"
           "#time=1da1b2c3d4e5f61\n" +
           valueLines +
           "\n[Software\\\\Blizzard Entertainment\\\\Warcraft III\\\\String\\\\Sub] 1700000002\n"
           "\"userbnet\"=\"nor this one\"\n";
}

// The value counts only when the lookup is VALUE_READ; for the other results the loop ignores it
// and expects the output to stay as it was.
struct Case
{
    const char* what;
    std::string text;
    WineRegistry::Lookup lookup;
    const wchar_t* value;
};

} // namespace

TEST(WineRegistry, ReadsTheStringValueOfAKey)
{
    // In quoted strings \x takes at most four hex digits, so \xd83dB is a lone surrogate followed
    // by B, and \101 is octal for 65, an A. Hex data is UTF-16 with the low byte first: 47,00 is
    // 0x0047, a G. A pair is joined into one character: 3d,d8,00,de gives D83D and DE00, and
    // 0x10000 + 0x3D * 0x400 + 0x200 is 0x1F600. A NUL ends the text, so the 78,00 after it is
    // dropped.
    const Case cases[] = {
        {"plain value", Registry("\"userbnet\"=\"Grubby\"\n"), WineRegistry::VALUE_READ, L"Grubby"},
        {"among other values", Registry("\"hero\"=dword:00000001\n\"userbnet\"=\"Moon\"\n\"z\"=hex:00,01\n"),
         WineRegistry::VALUE_READ, L"Moon"},
        {"key and value names in other case",
         "[software\\\\blizzard entertainment\\\\WARCRAFT III\\\\string]\n\"UserBnet\"=\"Sky\"\n",
         WineRegistry::VALUE_READ, L"Sky"},
        {"empty value", Registry("\"userbnet\"=\"\"\n"), WineRegistry::VALUE_READ, L""},
        {"escaped characters", Registry("\"userbnet\"=\"a\\\\b \\\"q\\\" \\x00e9t\\x4e2d\\101\\tz\"\n"),
         WineRegistry::VALUE_READ, L"a\\b \"q\" \u00e9t\u4e2dA\tz"},
        {"\\x without digits is an x", Registry("\"userbnet\"=\"\\xyz\"\n"), WineRegistry::VALUE_READ,
         L"xyz"},
        {"expandable string is read unexpanded", Registry("\"userbnet\"=str(2):\"%USERNAME%\"\n"),
         WineRegistry::VALUE_READ, L"%USERNAME%"},
        // Wine keeps a string whose data does not end with a NUL as hex of
        // its UTF-16 (type 1, or 2 when expandable), wrapped at 76 columns.
        {"string kept as hex", Registry("\"userbnet\"=hex(1):47,00,72,00,75,00,62,00\n"),
         WineRegistry::VALUE_READ, L"Grub"},
        {"expandable string kept as hex, up to its NUL",
         Registry("\"userbnet\"=hex(2):25,00,55,00,25,00,00,00,78,00\n"), WineRegistry::VALUE_READ, L"%U%"},
        {"string kept as hex over several lines",
         Registry("\"userbnet\"=hex(1):4c,00,6f,00,6e,00,67,00,4e,00,61,00,6d,00,65,00,4f,00,66,00,41,00,\\\n"
                  "  50,00,6c,00,61,00,79,00,65,00,72,00,\\\n  21,00\n\"next\"=\"x\"\n"),
         WineRegistry::VALUE_READ, L"LongNameOfAPlayer!"},
        {"empty hex string", Registry("\"userbnet\"=hex(1):\n"), WineRegistry::VALUE_READ, L""},
        // Characters beyond 16 bits come as two UTF-16 surrogates.
        {"escaped surrogate pair", Registry("\"userbnet\"=\"A\\xd83d\\xde00B\"\n"), WineRegistry::VALUE_READ,
         L"A\U0001F600B"},
        {"surrogate pair kept as hex", Registry("\"userbnet\"=hex(1):3d,d8,00,de\n"),
         WineRegistry::VALUE_READ, L"\U0001F600"},
        {"lone surrogate", Registry("\"userbnet\"=\"A\\xd83dB\"\n"), WineRegistry::VALUE_READ, L"A\uFFFDB"},
        {"CRLF line ends",
         "[Software\\\\Blizzard Entertainment\\\\Warcraft III\\\\String]\r\n\"userbnet\"=\"Crlf\"\r\n",
         WineRegistry::VALUE_READ, L"Crlf"},
        {"key absent", "WINE REGISTRY Version 2\n[Software\\\\Other] 1\n\"userbnet\"=\"x\"\n",
         WineRegistry::KEY_MISSING, L""},
        {"only a sub key",
         "[Software\\\\Blizzard Entertainment\\\\Warcraft III\\\\String\\\\Sub]\n\"userbnet\"=\"x\"\n",
         WineRegistry::KEY_MISSING, L""},
        {"empty file", "", WineRegistry::KEY_MISSING, L""},
        {"value absent", Registry("\"other\"=\"x\"\n"), WineRegistry::VALUE_UNREADABLE, L""},
        {"value is a number", Registry("\"userbnet\"=dword:0000002a\n"), WineRegistry::VALUE_UNREADABLE, L""},
        {"value is binary", Registry("\"userbnet\"=hex:41,00,00,00\n"), WineRegistry::VALUE_UNREADABLE, L""},
        {"value is a list of strings", Registry("\"userbnet\"=str(7):\"a\\0b\"\n"),
         WineRegistry::VALUE_UNREADABLE, L""},
        {"hex string data that is not hex", Registry("\"userbnet\"=hex(1):41,0g\n"),
         WineRegistry::VALUE_UNREADABLE, L""},
        {"unterminated string", Registry("\"userbnet\"=\"Grub\n"), WineRegistry::VALUE_UNREADABLE, L""},
        {"no equals sign", Registry("\"userbnet\" \"Grub\"\n"), WineRegistry::VALUE_UNREADABLE, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The marker shows whether ReadString wrote to its output. An empty value must replace it
        // with an empty string, while a missing key or unreadable value must leave it alone.
        wxString value = "untouched";
        WineRegistry::Lookup lookup =
            WineRegistry::ReadString(wxString::FromUTF8(c.text), kKey, "userbnet", value);
        EXPECT_EQ(lookup, c.lookup);
        if (c.lookup == WineRegistry::VALUE_READ)
            EXPECT_EQ(value, wxString(c.value));
        else
            EXPECT_EQ(value, "untouched");
    }
}

// The file comes from WINEPREFIX, else from ~/.wine; a missing file is a
// missing key.
TEST(WineRegistry, FindsTheUserRegistryOfThePrefix)
{
    TempDir home;
    TempDir prefix;
    mkdir((home / ".wine").c_str(), 0700);
    // The home file stays in place for the whole test, so each block below shows which folder wins
    // while this one could also answer.
    WriteFile(home / ".wine/user.reg", Registry("\"userbnet\"=\"FromHome\"\n"));
    // Raw UTF-8, as a hand-edited file may hold it.
    WriteFile(prefix / "user.reg", Registry("\"userbnet\"=\"Pr\xc3\xa9"
                                            "fix\"\n"));
    ScopedEnv homeEnv("HOME", home.Path().c_str());
    wxString value;
    {
        ScopedEnv prefixEnv("WINEPREFIX", prefix.Path().c_str());
        EXPECT_EQ(WineRegistry::UserRegistryFile(), prefix / "user.reg");
        EXPECT_EQ(WineRegistry::ReadUserString(kKey, "userbnet", value), WineRegistry::VALUE_READ);
        // The two bytes C3 A9 must be read as UTF-8 and become one character, U+00E9. The literal
        // that wrote them is split because the f of "fix" is a hex digit and would be drawn into
        // the escape.
        EXPECT_EQ(value, wxString(L"Pr\u00e9fix"));
    }
    {
        ScopedEnv prefixEnv("WINEPREFIX", nullptr);
        // The variable still holds the text from the block before, so the next check also shows
        // that it is replaced.
        EXPECT_EQ(WineRegistry::ReadUserString(kKey, "userbnet", value), WineRegistry::VALUE_READ);
        EXPECT_EQ(value, "FromHome");
    }
    {
        // A prefix that is set but holds no user.reg must not fall back to the home folder, whose
        // file does have the value. The result is KEY_MISSING, without a line in the log.
        TempDir empty;
        ScopedEnv prefixEnv("WINEPREFIX", empty.Path().c_str());
        LogCapture log;
        EXPECT_EQ(WineRegistry::ReadUserString(kKey, "userbnet", value), WineRegistry::KEY_MISSING);
        EXPECT_TRUE(log.lines.empty());
    }
}

// The prefix is a byte path from the environment: a folder name that is not
// ASCII is found whatever the locale says.
TEST(WineRegistry, FindsAPrefixWithANonAsciiName)
{
    TempDir base;
    // C3 A9 is é in UTF-8. The folder is created from these raw bytes, so a lookup that converted
    // the path through the C locale could lose them and miss the file.
    std::string prefix = base / "w\xc3\xa9ine";
    ASSERT_EQ(mkdir(prefix.c_str(), 0700), 0);
    WriteFile(prefix + "/user.reg", Registry("\"userbnet\"=\"Accented\"\n"));
    ScopedEnv prefixEnv("WINEPREFIX", prefix.c_str());
    ScopedEnv lang("LC_ALL", "C");
    wxString value;
    EXPECT_EQ(WineRegistry::ReadUserString(kKey, "userbnet", value), WineRegistry::VALUE_READ);
    EXPECT_EQ(value, "Accented");
}
