/*
 * Types chat lines into a viewer's connection and compares the system lines that come back, in
 * order, with fixed texts. The fixture starts a core, fills the command and alias tables and opens
 * the connection before a test begins, so a typed line goes the whole way from dispatch over name
 * or alias to a handler's reply. Two tests look past the typed line: one fills the tables a second
 * time, the other hands commands without a handler straight to the runner.
 */
#include "tests/chat/CommandFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using CommandDispatch = CommandFixture;

using Lines = std::vector<wxString>;

// The blank at the end of the first line belongs to the reply; the comparison is exact.
const Lines kHelpUsage = {"Usage: /help <command> ", "use /cmdlist for a list of all commands"};
const Lines kCmdListUsage = {"Usage: /cmdlist", "Lists all commands"};
const Lines kAliasUsage = {"Usage: /alias", "Lists all aliases"};
const Lines kNoChat = {"No chat interface to talk to"};
// At the speed a connection starts with.
const Lines kSpeedUsage = {"Usage: /speed <speed>", "Changes the game speed (max 4.0). Current is 4.00."};
// The whole table: 20 commands seven to a line, 14 aliases three to a line.
const Lines kCmdList = {"commands :", " [cmdlist] [help] [alias] [start] [faster] [slower] [speed]",
                        " [sync] [setsync] [shift] [time] [chat] [ping] [set]",
                        " [players] [ircinit] [shut] [join] [part] [me]"};
const Lines kAliasList = {"Aliases :",
                          " /h = /help, /? = /help, /a = /alias,",
                          " /s = /start, /st = /start, /sp = /speed,",
                          " /sy = /sync, /ss = /setsync, /sh = /shift,",
                          " /t = /time, /pl = /players, /irc = /ircinit,",
                          " /j = /join, /p = /part,"};

// Builds the reply to help on an alias, the alias notice followed by the command's own usage. It
// works on a copy, so the shared constants stay as they are.
Lines Join(const Lines& first, const Lines& second)
{
    Lines all = first;
    all.insert(all.end(), second.begin(), second.end());
    return all;
}

} // namespace

TEST_F(CommandDispatch, TypedLinesGetTheirReplies)
{
    struct Case
    {
        const char* typed;
        Lines replies;
    };
    // The rows share one connection and run in order. Both rows that expect the starting speed of
    // 4.00 must stay ahead of "/sp 2", which changes it.
    const Case cases[] = {
        {"/HELP Cmdlist", kCmdListUsage},
        {"/help a", Join({"\"a\" is an alias for \"alias\""}, kAliasUsage)},
        {"/help H", Join({"\"h\" is an alias for \"help\""}, kHelpUsage)},
        {"/help   ALIAS\t ", kAliasUsage}, // help trims its argument on both sides
        {"/help /help", {"\"/help\" is not a valid command"}},
        {"/help nosuch", {"\"nosuch\" is not a valid command"}},
        {"/", {"\"\" is not a valid command"}},
        {"/Foo bar", {"\"foo\" is not a valid command"}},
        {"/ircjoin x", {"\"ircjoin\" is not a valid command"}},
        {"/help", kHelpUsage},
        {"/help ", kHelpUsage},
        {"/help\t", kHelpUsage},
        {"/help\tcmdlist", {"\"help\tcmdlist\" is not a valid command"}},
        {"/h cmdlist", kCmdListUsage},
        {"/? alias", kAliasUsage},
        // A handler of another table row, reached by name and by alias.
        {"/HELP Speed", kSpeedUsage},
        {"/help sp", Join({"\"sp\" is an alias for \"speed\""}, kSpeedUsage)},
        {"/sp 2", {"New Replayspeed is 2.00."}},
        {" /help", kNoChat},
        {"hello", kNoChat},
        {"", kNoChat},
        {"/cmdlist", kCmdList},
        {"/CMDLIST anything", kCmdList},
        {"/alias", kAliasList},
        {"/A", kAliasList},
        // Text from Warcraft III is never a format.
        {"/%s%n %d", {"\"%s%n\" is not a valid command"}},
        {"%s%n", kNoChat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Type(wxString::FromUTF8(c.typed)), c.replies);
    }
}

TEST_F(CommandDispatch, RegisteringTwiceKeepsOneEntryPerName)
{
    // The fixture's SetUp has registered once already, so this is the second time.
    RegisterCommands();
    EXPECT_EQ(GetCommandMap().Entries().size(), 20u);
    EXPECT_EQ(GetAliasMap().Entries().size(), 14u);
    EXPECT_EQ(Type("/cmdlist"), kCmdList);
}

TEST_F(CommandDispatch, ANameWithoutHandlerIsBroken)
{
    // A command can lack its handler in two ways: the entry exists but holds a null handler, or
    // there is no entry to point to. The replies differ, "broken" for the first and "not a valid
    // command" for the second.
    const CommandHandler none = nullptr;
    LogCapture log;
    RunResolvedCommand(*viewer.connection, ResolvedCommand{"gone", &none, {}}, "x", false);
    RunResolvedCommand(*viewer.connection, ResolvedCommand{"absent", nullptr, {}}, "x", false);
    EXPECT_EQ(SystemLines(log), (Lines{"\"gone\" is a broken command", "\"absent\" is not a valid command"}));
}
