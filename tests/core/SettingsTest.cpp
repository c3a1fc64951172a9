#include "core/ClientCore.h"
#include "tests/support/CoreFixture.h"

#include <functional>
#include <sstream>

namespace {

using Entries = std::map<std::string, std::string>;

// How a test reads one setting back from the core, as text.
using Getter = std::function<wxString(const ClientCore&)>;

Getter Int(i32 ClientCore::*member)
{
    return [member](const ClientCore& core) { return wxString::Format("%d", core.*member); };
}
Getter Text(wxString ClientCore::*member)
{
    return [member](const ClientCore& core) { return core.*member; };
}
Getter Prompt(int part, int role)
{
    return [part, role](const ClientCore& core) { return core.mPrompt[part][role]; };
}

struct Setting
{
    const char* group;
    const char* key;
    Getter get;
};

// Every key the core loads, in the order it reads them.
const std::vector<Setting>& AllSettings()
{
    static const std::vector<Setting> settings = {
        {"Misc", "ConnectAtStart", Int(&ClientCore::mConnectAtStart)},
        {"Misc", "ChangeColors", Int(&ClientCore::mChangeColors)},
        {"Misc", "PlayerChat", Int(&ClientCore::mPlayerChat)},
        {"Misc", "ObserverChat", Int(&ClientCore::mObserverChat)},
        {"Misc", "ShowAllGames", Int(&ClientCore::mShowAllGames)},
        {"Misc", "SyncReactionTime", Int(&ClientCore::mSyncReactionTime)},
        {"Misc", "QuickStart", Int(&ClientCore::mQuickStart)},
        {"Misc", "Verbose", Int(&ClientCore::mVerbose)},
        {"Misc", "GamesPath", Text(&ClientCore::mGamesPath)},
        {"Net", "DatagramPort", Int(&ClientCore::mDatagramPort)},
        {"Net", "SessionPort", Int(&ClientCore::mSessionPort)},
        {"Net", "UplinkPort", Int(&ClientCore::mUplinkPort)},
        {"Net", "SessionIdleTime", Int(&ClientCore::mSessionIdleTime)},
        {"Net", "UseBroadcast", Int(&ClientCore::mUseBroadcast)},
        {"Net", "UseLocalhost", Int(&ClientCore::mUseLocalhost)},
        {"Net", "CustomAddress", Text(&ClientCore::mCustomAddress)},
        {"Net", "AutoReconnect", Int(&ClientCore::mAutoReconnect)},
        {"Chat", "ChangePlayerNames", Int(&ClientCore::mChangePlayerNames)},
        {"Chat", "PromptZvk", Prompt(ClientCore::PROMPT_TEXT, 0)},
        {"Chat", "PromptZvkPrefix", Prompt(ClientCore::PROMPT_PREFIX, 0)},
        {"Chat", "PromptZvkPostfix", Prompt(ClientCore::PROMPT_POSTFIX, 0)},
        {"Chat", "PromptObs", Prompt(ClientCore::PROMPT_TEXT, 1)},
        {"Chat", "PromptObsPrefix", Prompt(ClientCore::PROMPT_PREFIX, 1)},
        {"Chat", "PromptObsPostfix", Prompt(ClientCore::PROMPT_POSTFIX, 1)},
        {"Chat", "PromptIrc", Prompt(ClientCore::PROMPT_TEXT, 2)},
        {"Chat", "PromptIrcPrefix", Prompt(ClientCore::PROMPT_PREFIX, 2)},
        {"Chat", "PromptIrcPostfix", Prompt(ClientCore::PROMPT_POSTFIX, 2)},
        {"Chat", "PromptWiz", Prompt(ClientCore::PROMPT_TEXT, 3)},
        {"Chat", "PromptWizPrefix", Prompt(ClientCore::PROMPT_PREFIX, 3)},
        {"Chat", "PromptWizPostfix", Prompt(ClientCore::PROMPT_POSTFIX, 3)},
        {"Irc", "IRCServerName", Text(&ClientCore::mIRCServerName)},
        {"Irc", "IRCServerPort", Int(&ClientCore::mIRCServerPort)},
        {"Irc", "IRCAutoChannel", Text(&ClientCore::mIRCAutoChannel)},
        {"Irc", "UseAutomaticServer", Int(&ClientCore::mUseAutomaticServer)},
        {"Irc", "IRCNick1", Text(&ClientCore::mIRCNick1)},
        {"Irc", "IRCNick2", Text(&ClientCore::mIRCNick2)},
        {"Irc", "IRCNick3", Text(&ClientCore::mIRCNick3)},
        {"Irc", "EchoOwnIRCChat", Int(&ClientCore::mEchoOwnIRCChat)},
        {"Analyzer", "PlayerPing", Int(&ClientCore::mPlayerPing)},
        {"Analyzer", "ObsPing", Int(&ClientCore::mObsPing)},
        {"Analyzer", "AnalyzerFlags", Int(&ClientCore::mAnalyzerFlags)},
    };
    return settings;
}

const Setting& Find(const std::string& key)
{
    for (const Setting& s : AllSettings())
        if (key == s.key)
            return s;
    throw std::runtime_error("no setting " + key);
}

std::vector<wxString> History(const ClientCore& core)
{
    std::vector<wxString> entries;
    for (size_t i = 0; i < core.mServerHistory.GetCount(); i++)
        entries.push_back(core.mServerHistory.GetHistoryFile(i));
    return entries;
}

} // namespace

using Settings = CoreFixture;

// A first start: every setting takes its default, and exactly the keys with
// write-back reach the new file (not Verbose, GamesPath, AutoReconnect, the
// seeding keys of /Misc or the list of recent servers).
TEST_F(Settings, WithoutAnIniFileWritesExactlyTheKeysThatAreWrittenBack)
{
    const Entries written = {
        {"/Misc/ConnectAtStart", "0"},     {"/Misc/ChangeColors", "1"},
        {"/Misc/PlayerChat", "1"},         {"/Misc/ObserverChat", "1"},
        {"/Misc/ShowAllGames", "0"},       {"/Misc/SyncReactionTime", "0"},
        {"/Misc/QuickStart", "1"},         {"/Net/DatagramPort", "10384"},
        {"/Net/SessionPort", "10385"},     {"/Net/UplinkPort", "10386"},
        {"/Net/SessionIdleTime", "5000"},  {"/Net/UseBroadcast", "0"},
        {"/Net/UseLocalhost", "1"},        {"/Net/CustomAddress", "127.0.0.1"},
        {"/Chat/ChangePlayerNames", "1"},  {"/Chat/PromptZvk", "ZVK"},
        {"/Chat/PromptZvkPrefix", ""},     {"/Chat/PromptZvkPostfix", ""},
        {"/Chat/PromptObs", "Obs"},        {"/Chat/PromptObsPrefix", "         "},
        {"/Chat/PromptObsPostfix", ""},    {"/Chat/PromptIrc", "Irc"},
        {"/Chat/PromptIrcPrefix", ""},     {"/Chat/PromptIrcPostfix", ""},
        {"/Chat/PromptWiz", "Wiz"},        {"/Chat/PromptWizPrefix", " <<"},
        {"/Chat/PromptWizPostfix", " >>"}, {"/Irc/IRCServerName", ClientCore::kDefaultIrcServer},
        {"/Irc/IRCServerPort", "6667"},    {"/Irc/IRCAutoChannel", "#zarvokast"},
        {"/Irc/UseAutomaticServer", "1"},  {"/Irc/IRCNick1", "tester"},
        {"/Irc/IRCNick2", "tester2"},      {"/Irc/IRCNick3", "tester3"},
        {"/Irc/EchoOwnIRCChat", "1"},      {"/Analyzer/PlayerPing", "3"},
        {"/Analyzer/ObsPing", "3"},        {"/Analyzer/AnalyzerFlags", "255"},
    };
    ClientCore* core = StartCore();
    ASSERT_NE(core, nullptr);
    auto entries = IniEntries();
    ASSERT_TRUE(entries) << "the load did not flush the file";
    EXPECT_EQ(*entries, written);

    // Memory holds the same defaults, and those of the keys not written back.
    Entries inMemory = written;
    inMemory["/Misc/Verbose"] = "0";
    inMemory["/Misc/GamesPath"] = "";
    inMemory["/Net/AutoReconnect"] = "36";
    for (const Setting& s : AllSettings()) {
        std::string path = std::string("/") + s.group + "/" + s.key;
        EXPECT_EQ(s.get(*core).utf8_string(), inMemory.at(path)) << path;
    }
    EXPECT_EQ(History(*core), std::vector<wxString>{"zvk://tester@live.zarvokast.example:10383"});

    StopCore();
    EXPECT_EQ(*IniEntries(), written) << "the destruction wrote more keys";
}

// The keys are read group by group in a fixed order; a first start writes
// them into the new file in that order.
TEST_F(Settings, AFirstStartWritesTheKeysInTheOrderTheyAreRead)
{
    StartCore();
    std::vector<std::string> inFile;
    std::istringstream lines(ReadFile(IniPath()));
    std::string line, group;
    while (std::getline(lines, line)) {
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            group = line.substr(1, line.size() - 2);
        else if (line.find('=') != std::string::npos)
            inFile.push_back("/" + group + "/" + line.substr(0, line.find('=')));
    }
    std::vector<std::string> readOrder;
    for (const Setting& s : AllSettings()) {
        std::string key = s.key;
        if (key != "Verbose" && key != "GamesPath" && key != "AutoReconnect")
            readOrder.push_back(std::string("/") + s.group + "/" + key);
    }
    EXPECT_EQ(inFile, readOrder);
}

// Every key with a value other than its default is read back, and nothing in
// the file is rewritten.
TEST_F(Settings, ReadsEveryKeyWithAValueOtherThanItsDefault)
{
    struct Value
    {
        const char* key;
        const char* inFile;
        const char* read; // UTF-8
    };
    const Value values[] = {
        {"ConnectAtStart", "1", "1"},
        {"ChangeColors", "0", "0"},
        {"PlayerChat", "0", "0"},
        {"ObserverChat", "0", "0"},
        {"ShowAllGames", "1", "1"},
        {"SyncReactionTime", "12", "12"},
        {"QuickStart", "0", "0"},
        {"Verbose", "2563", "2563"},
        {"GamesPath", "/srv/games", "/srv/games"},
        {"DatagramPort", "20384", "20384"},
        {"SessionPort", "20385", "20385"},
        {"UplinkPort", "20386", "20386"},
        {"SessionIdleTime", "2500", "2500"},
        {"UseBroadcast", "2", "2"},
        {"UseLocalhost", "0", "0"},
        {"CustomAddress", "192.168.0.255", "192.168.0.255"},
        {"AutoReconnect", "-1", "-1"},
        {"ChangePlayerNames", "0", "0"},
        {"PromptZvk", "SYS", "SYS"},
        {"PromptZvkPrefix", "[", "["},
        {"PromptZvkPostfix", "]", "]"},
        {"PromptObs", "Zuschauer \xc3\xbc", "Zuschauer \xc3\xbc"},
        {"PromptObsPrefix", "\"   \"", "   "},
        {"PromptObsPostfix", ":", ":"},
        {"PromptIrc", "IRC", "IRC"},
        {"PromptIrcPrefix", "<", "<"},
        {"PromptIrcPostfix", ">", ">"},
        {"PromptWiz", "Wizard", "Wizard"},
        {"PromptWizPrefix", "\" ((\"", " (("},
        {"PromptWizPostfix", "\" ))\"", " ))"},
        {"IRCServerName", "irc.example.org", "irc.example.org"},
        {"IRCServerPort", "6697", "6697"},
        {"IRCAutoChannel", "#other", "#other"},
        {"UseAutomaticServer", "0", "0"},
        {"IRCNick1", "first", "first"},
        {"IRCNick2", "second", "second"},
        {"IRCNick3", "third", "third"},
        {"EchoOwnIRCChat", "0", "0"},
        {"PlayerPing", "1", "1"},
        {"ObsPing", "2", "2"},
        {"AnalyzerFlags", "6", "6"},
    };
    std::string ini;
    std::string group;
    for (const Value& v : values) {
        const Setting& s = Find(v.key);
        if (group != s.group) {
            group = s.group;
            ini += "[" + group + "]\n";
        }
        ini += std::string(v.key) + "=" + v.inFile + "\n";
    }
    // A list of recent servers, so that nothing is seeded.
    ini.replace(ini.find("[Net]\n"), 6, "[Net]\nfile1=zvk://someone@elsewhere:1234\n");
    WriteIni(ini);

    ClientCore* core = StartCore();
    for (const Value& v : values)
        EXPECT_EQ(Find(v.key).get(*core), wxString::FromUTF8(v.read)) << v.key;
    StopCore();
    EXPECT_EQ(ReadFile(IniPath()), ini) << "a key that was there was written again";
}

// A text that is not a 32-bit whole number reads as the default and keeps its
// text in the file, whether or not the key is one that is written back.
TEST_F(Settings, AnUnreadableIntegerTakesItsDefaultAndKeepsItsText)
{
    WriteIni("[Misc]\nQuickStart=yes\nVerbose=0x10\n"
             "[Net]\nDatagramPort=abc\nSessionPort=99999999999\nAutoReconnect=12 tries\n");
    ClientCore* core = StartCore();
    EXPECT_EQ(core->mQuickStart, 1);
    EXPECT_EQ(core->mVerbose, 0);
    EXPECT_EQ(core->mDatagramPort, 10384);
    EXPECT_EQ(core->mSessionPort, 10385);
    EXPECT_EQ(core->mAutoReconnect, 36);
    StopCore();
    auto entries = *IniEntries();
    EXPECT_EQ(entries["/Misc/QuickStart"], "yes");
    EXPECT_EQ(entries["/Misc/Verbose"], "0x10");
    EXPECT_EQ(entries["/Net/DatagramPort"], "abc");
    EXPECT_EQ(entries["/Net/SessionPort"], "99999999999");
    EXPECT_EQ(entries["/Net/AutoReconnect"], "12 tries");
}

// The blanks around prompts survive the file: written quoted at the first
// start, read back whole at the next.
TEST_F(Settings, BlanksOfPromptsSurviveTheFile)
{
    StartCore();
    StopCore();
    EXPECT_NE(ReadFile(IniPath()).find("PromptObsPrefix=\"         \""), std::string::npos)
        << ReadFile(IniPath());
    ClientCore* core = StartCore();
    EXPECT_EQ(core->mPrompt[ClientCore::PROMPT_PREFIX][1], "         ");
    EXPECT_EQ(core->mPrompt[ClientCore::PROMPT_PREFIX][3], " <<");
    EXPECT_EQ(core->mPrompt[ClientCore::PROMPT_POSTFIX][3], " >>");
}

TEST_F(Settings, LoadsAtMostNineRecentServersUpToTheFirstGap)
{
    struct Case
    {
        const char* what;
        std::string net;
        std::vector<wxString> expected;
    };
    std::string ten;
    std::vector<wxString> firstNine;
    for (int i = 1; i <= 10; i++) {
        ten += "file" + std::to_string(i) + "=zvk://u" + std::to_string(i) + "@h:1\n";
        if (i <= 9)
            firstNine.push_back(wxString::Format("zvk://u%d@h:1", i));
    }
    const Case cases[] = {
        {"ten entries", ten, firstNine},
        {"an empty entry ends the list", "file1=zvk://a@h:1\nfile2=\nfile3=zvk://c@h:1\n", {"zvk://a@h:1"}},
        {"a missing number ends the list", "file1=zvk://a@h:1\nfile3=zvk://c@h:1\n", {"zvk://a@h:1"}},
        {"entries out of order in the file",
         "file2=zvk://b@h:1\nfile1=zvk://a@h:1\n",
         {"zvk://a@h:1", "zvk://b@h:1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteIni("[Net]\n" + c.net);
        ClientCore* core = StartCore();
        EXPECT_EQ(History(*core), c.expected);
        StopCore();
    }
}

// An empty list is seeded from the keys older versions kept in /Misc; they
// are only read, and the seeded entry is not written.
TEST_F(Settings, SeedsAnEmptyListFromTheLastServerOfOlderVersions)
{
    struct Case
    {
        const char* what;
        std::string misc;
        wxString entry;
    };
    const Case cases[] = {
        {"all three keys", "LastServer=h.example\nLastPort=4321\nUsername=u.ser\n",
         "zvk://u.ser@h.example:4321"},
        {"only the server", "LastServer=h.example\n", "zvk://@h.example:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteIni("[Misc]\n" + c.misc);
        ClientCore* core = StartCore();
        EXPECT_EQ(History(*core), std::vector<wxString>{c.entry});
        StopCore();
        auto entries = *IniEntries();
        EXPECT_EQ(entries.count("/Net/file1"), 0u);
        EXPECT_EQ(entries.count("/Misc/LastPort"), c.misc.find("LastPort") != std::string::npos ? 1u : 0u);
        EXPECT_EQ(entries.count("/Misc/Username"), c.misc.find("Username") != std::string::npos ? 1u : 0u);
    }
}

// Without /Misc LastServer the default server is seeded with Warcraft III's
// user name from the Wine registry, the login name when Warcraft III never
// stored one, and an empty name when its value cannot be read.
TEST_F(Settings, SeedsTheDefaultServerWithWarcraftsUserName)
{
    struct Case
    {
        const char* what;
        const char* registryLine; // null: no user.reg at all
        const char* user;
    };
    const Case cases[] = {
        {"stored name", "\"userbnet\"=\"Grubby\"", "Grubby"},
        {"escaped name", "\"userbnet\"=\"Mo\\x00f6n\"", "Mo\xc3\xb6n"},
        {"no registry", nullptr, "tester"},
        {"key without the value", "\"other\"=\"x\"", ""},
        {"value of another type", "\"userbnet\"=dword:00000001", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((*mDir / "wine/user.reg").c_str());
        if (c.registryLine)
            WriteWineRegistry(c.registryLine);
        std::remove(IniPath().c_str());
        ClientCore* core = StartCore();
        wxString user = wxString::FromUTF8(c.user);
        EXPECT_EQ(History(*core), std::vector<wxString>{"zvk://" + user + "@live.zarvokast.example:10383"});
        EXPECT_EQ(core->mIRCNick1, user);
        EXPECT_EQ(core->mIRCNick2, user + "2");
        StopCore();
    }
}

// The nick names default to the user of entry 0 (before a password); IRC
// takes no dots, so memory holds underscores while the file keeps the dots.
TEST_F(Settings, NickNamesDefaultToTheUserOfTheFirstServer)
{
    WriteIni("[Net]\nfile1=zvk://a.b:secret@host:10383\nfile2=zvk://other@host:1\n");
    ClientCore* core = StartCore();
    EXPECT_EQ(core->mIRCNick1, "a_b");
    EXPECT_EQ(core->mIRCNick2, "a_b2");
    EXPECT_EQ(core->mIRCNick3, "a_b3");
    StopCore();
    auto entries = *IniEntries();
    EXPECT_EQ(entries["/Irc/IRCNick1"], "a.b");
    EXPECT_EQ(entries["/Irc/IRCNick2"], "a.b2");
    EXPECT_EQ(entries["/Irc/IRCNick3"], "a.b3");

    // Stored nick names with dots are changed in memory as well.
    WriteIni("[Irc]\nIRCNick1=x.y.z\nIRCNick2=plain\nIRCNick3=.\n");
    core = StartCore();
    EXPECT_EQ(core->mIRCNick1, "x_y_z");
    EXPECT_EQ(core->mIRCNick2, "plain");
    EXPECT_EQ(core->mIRCNick3, "_");
    StopCore();
    EXPECT_EQ((*IniEntries())["/Irc/IRCNick1"], "x.y.z");
}

// Passwords come from the credential store, keyed by the saved entry; an entry
// of an older file that still carries its password is used as it is.
TEST_F(Settings, JoinsPasswordsFromTheCredentialStore)
{
    mStore->Store("zvk://alice@host:10383", "s3cret");
    mStore->Store("zvk://bob:inline@host:10383", "never-used");
    mStore->Store("zvk://dave@host:10383", "");
    WriteIni("[Net]\nfile1=zvk://alice@host:10383\nfile2=zvk://bob:inline@host:10383\n"
             "file3=zvk://carol@host:10383\nfile4=zvk://dave@host:10383\n");
    ClientCore* core = StartCore();
    EXPECT_EQ(History(*core),
              (std::vector<wxString>{"zvk://alice:s3cret@host:10383", "zvk://bob:inline@host:10383",
                                     "zvk://carol@host:10383", "zvk://dave@host:10383"}));
    EXPECT_EQ(core->mIRCNick1, "alice");
    StopCore();
    EXPECT_EQ(ReadFile(IniPath()).find("s3cret"), std::string::npos) << "the password reached the ini file";
}

// Texts read from the file go through the toolkit's expansion of environment
// variables, as the file keeps them; integers and the file stay as written.
TEST_F(Settings, TextValuesExpandEnvironmentVariables)
{
    ScopedEnv games("ZVK_TEST_GAMES", "/srv/zvk");
    ScopedEnv user("ZVK_TEST_USER", "viewer");
    const std::string ini = "[Misc]\nGamesPath=$ZVK_TEST_GAMES/saved\n"
                            "[Net]\nfile1=zvk://${ZVK_TEST_USER}@host:1\n"
                            "[Chat]\nPromptZvk=$ZVK_TEST_UNSET\n";
    WriteIni(ini);
    ClientCore* core = StartCore();
    EXPECT_EQ(core->mGamesPath, "/srv/zvk/saved");
    EXPECT_EQ(History(*core), std::vector<wxString>{"zvk://viewer@host:1"});
    EXPECT_EQ(core->mIRCNick1, "viewer");
    EXPECT_EQ(core->mPrompt[ClientCore::PROMPT_TEXT][0], "$ZVK_TEST_UNSET")
        << "an unset variable stays as it is";
    StopCore();
    auto entries = *IniEntries();
    EXPECT_EQ(entries["/Misc/GamesPath"], "$ZVK_TEST_GAMES/saved");
    EXPECT_EQ(entries["/Net/file1"], "zvk://${ZVK_TEST_USER}@host:1");
}
