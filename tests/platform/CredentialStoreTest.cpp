#include "platform/CredentialStore.h"
#include "platform/MemoryCredentialStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// A private home for a child: the keyring and anything else it writes stay here.
struct PrivateHome
{
    TempDir dir;
    std::string runtime = dir / "run";

    PrivateHome() { mkdir(runtime.c_str(), 0700); }

    ChildProcess::Options Options(std::vector<std::string> argv) const
    {
        ChildProcess::Options options;
        options.argv = std::move(argv);
        options.cwd = dir.Path();
        options.env = {{"HOME", dir.Path()},
                       {"XDG_RUNTIME_DIR", runtime},
                       {"XDG_DATA_HOME", std::nullopt},
                       {"XDG_CONFIG_HOME", std::nullopt},
                       {"XDG_CACHE_HOME", std::nullopt},
                       {"DISPLAY", std::nullopt},
                       {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                       {"GNOME_KEYRING_CONTROL", std::nullopt}};
        return options;
    }
};

std::vector<std::string> ChildSteps(std::vector<std::string> steps)
{
    std::vector<std::string> argv = {SelfExecutable(), "--credential-child"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return argv;
}

// The child's step lines, without the other output (warnings, the bus's notes).
std::vector<std::string> StepLines(const std::string& output)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        if (line.rfind("stored ", 0) == 0 || line.rfind("found ", 0) == 0 || line == "none")
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

TEST(CredentialStore, ReplaceInstallsAndRestores)
{
    auto previous = CredentialStore::Replace(std::make_unique<MemoryCredentialStore>());
    CredentialStore& store = CredentialStore::Get();
    EXPECT_TRUE(store.Store("zvk://a@h:1", "pw"));
    wxString password;
    EXPECT_TRUE(CredentialStore::Get().Lookup("zvk://a@h:1", password));
    EXPECT_EQ(password, "pw");
    EXPECT_FALSE(CredentialStore::Get().Lookup("zvk://b@h:1", password));
    auto mine = CredentialStore::Replace(std::move(previous));
    EXPECT_EQ(mine.get(), &store);
}

// A session bus and an unlocked keyring of their own, under a temporary home:
// one child stores and overwrites, a second one (fresh memory) reads back.
TEST(SecretServiceStore, StoresReadsAndOverwritesInAPrivateKeyring)
{
    PrivateHome home;
    std::string script =
        "printf %s keyring-unlock | gnome-keyring-daemon --unlock --components=secrets "
        ">/dev/null 2>&1 || exit 90\n"
        "\"$0\" --credential-child store zvk://alice@host:10383 first lookup zvk://alice@host:10383"
        " store zvk://alice@host:10383 second-pw lookup zvk://alice@host:10383 || exit 91\n"
        "\"$0\" --credential-child lookup zvk://alice@host:10383 lookup zvk://bob@host:10383"
        " || exit 92\n";
    auto result =
        RunProcess(home.Options({"dbus-run-session", "--", "sh", "-c", script, SelfExecutable()}), 90s);
    ASSERT_TRUE(result.exited) << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> expected = {"stored 1",        "found first",     "stored 1",
                                         "found second-pw", "found second-pw", "none"};
    EXPECT_EQ(StepLines(result.output), expected) << result.output;
    EXPECT_EQ(result.output.find("No credential store is reachable"), std::string::npos) << result.output;
    // The keyring holds the password encrypted; no file carries it in the clear.
    EXPECT_TRUE(FileExists(home.dir / ".local/share/keyrings"));
    EXPECT_FALSE(AnyFileContains(home.dir.Path(), "second-pw"));
}

// Without a session bus the password lives for this run only: a later run
// finds nothing, and no file anywhere in the home holds it.
TEST(SecretServiceStore, WithoutABusKeepsThePasswordForThisRunOnly)
{
    PrivateHome home;
    auto first = RunProcess(home.Options(ChildSteps({"store", "zvk://bob@host:10383", "nobus-secret",
                                                     "lookup", "zvk://bob@host:10383"})),
                            60s);
    ASSERT_TRUE(first.exited) << first.output;
    ASSERT_EQ(first.exitCode, 0) << first.output;
    std::vector<std::string> expected = {"stored 0", "found nobus-secret"};
    EXPECT_EQ(StepLines(first.output), expected) << first.output;
    EXPECT_NE(first.output.find("No credential store is reachable"), std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("nobus-secret"), first.output.find("found nobus-secret") + 6)
        << "the password itself is never logged: " << first.output;

    auto second = RunProcess(home.Options(ChildSteps({"lookup", "zvk://bob@host:10383"})), 60s);
    ASSERT_TRUE(second.exited) << second.output;
    EXPECT_EQ(StepLines(second.output), std::vector<std::string>{"none"}) << second.output;
    EXPECT_FALSE(AnyFileContains(home.dir.Path(), "nobus-secret"));
}
