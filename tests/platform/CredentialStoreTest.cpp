#include "platform/CredentialStore.h"
#include "platform/MemoryCredentialStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A private home without a display: the keyring and anything else it writes
// stay in it.
ChildProcess::Options Headless(const PrivateHome& home, std::vector<std::string> argv)
{
    ChildProcess::Options options = home.Options(std::move(argv));
    options.env.push_back({"DISPLAY", std::nullopt});
    return options;
}

std::vector<std::string> ChildSteps(std::vector<std::string> steps)
{
    std::vector<std::string> argv = {SelfExecutable(), "--credential-child"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return argv;
}

// The child's step lines, without the other output (warnings, the bus's notes,
// which may end without a line end).
std::vector<std::string> StepLines(const std::string& output)
{
    const std::string marker = "@step ";
    std::vector<std::string> lines;
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at)) {
        at += marker.size();
        size_t end = output.find('\n', at);
        lines.push_back(output.substr(at, end == std::string::npos ? std::string::npos : end - at));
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
    // The keyring registers on the bus after "--unlock" has returned; the
    // children wait for it, or the bus would start a second, locked one.
    std::string script =
        "printf %s keyring-unlock | gnome-keyring-daemon --unlock --components=secrets "
        ">/dev/null 2>&1 || exit 90\n"
        "gdbus wait --session --timeout 30 org.freedesktop.secrets || exit 93\n"
        "\"$0\" --credential-child store zvk://alice@host:10383 first lookup zvk://alice@host:10383"
        " store zvk://alice@host:10383 second-pw lookup zvk://alice@host:10383 || exit 91\n"
        "\"$0\" --credential-child lookup zvk://alice@host:10383 lookup zvk://bob@host:10383"
        " || exit 92\n";
    auto result =
        RunProcess(Headless(home, {"dbus-run-session", "--", "sh", "-c", script, SelfExecutable()}), 90s);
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
    auto first = RunProcess(Headless(home, ChildSteps({"store", "zvk://bob@host:10383", "nobus-secret",
                                                       "lookup", "zvk://bob@host:10383"})),
                            60s);
    ASSERT_TRUE(first.exited) << first.output;
    ASSERT_EQ(first.exitCode, 0) << first.output;
    std::vector<std::string> expected = {"stored 0", "found nobus-secret"};
    EXPECT_EQ(StepLines(first.output), expected) << first.output;
    EXPECT_NE(first.output.find("No credential store is reachable"), std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("nobus-secret"), first.output.find("found nobus-secret") + 6)
        << "the password itself is never logged: " << first.output;

    auto second = RunProcess(Headless(home, ChildSteps({"lookup", "zvk://bob@host:10383"})), 60s);
    ASSERT_TRUE(second.exited) << second.output;
    EXPECT_EQ(StepLines(second.output), std::vector<std::string>{"none"}) << second.output;
    EXPECT_FALSE(AnyFileContains(home.dir.Path(), "nobus-secret"));
}

// The store's lines wait for the program's log target: nothing before it
// exists, then the held lines in their order, then each new line at once.
TEST(SecretServiceStore, HoldsItsLogLinesUntilTheLogTargetExists)
{
    PrivateHome home;
    auto result = RunProcess(
        Headless(home, ChildSteps({"lookup", "zvk://first@host:1", "store", "zvk://second@host:2",
                                   "held-secret", "lookup", "zvk://third@host:3", "release", "lookup",
                                   "zvk://fourth@host:4", "lookup", "zvk://fifth@host:5"})),
        60s);
    ASSERT_TRUE(result.exited) << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    size_t released = out.find("@step released");
    ASSERT_NE(released, std::string::npos) << out;
    EXPECT_EQ(out.rfind("No credential store is reachable", released), std::string::npos)
        << "logged before the log target existed: " << out;

    // Where each line is, or npos.
    auto at = [&](const std::string& text) { return out.find(text); };
    size_t first = at("no saved password for zvk://first@host:1");
    size_t second = at("such as zvk://second@host:2 are kept for this run only");
    size_t third = at("no saved password for zvk://third@host:3");
    size_t fourth = at("no saved password for zvk://fourth@host:4");
    size_t fifth = at("no saved password for zvk://fifth@host:5");
    for (size_t line : {first, second, third, fourth, fifth})
        ASSERT_NE(line, std::string::npos) << out;
    EXPECT_LT(released, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_LT(third, fourth);
    // Each line after the release comes with its own step, before the next one.
    size_t lastStep = out.rfind("@step none");
    EXPECT_LT(fourth, out.rfind("@step none", lastStep - 1)) << out;
    EXPECT_LT(fifth, lastStep) << out;
    size_t count = 0;
    for (size_t i = out.find("No credential store"); i != std::string::npos;
         i = out.find("No credential store", i + 1))
        count++;
    EXPECT_EQ(count, 5u) << "each line once: " << out;
    EXPECT_EQ(out.find("held-secret"), std::string::npos) << "the password itself is never logged";
}
