#pragma once

#include "core/ClientCore.h"
#include "platform/MemoryCredentialStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

// What tests may touch inside ClientCore.
class ClientCoreTestAccess
{
public:
    // Lets the next Get build a core again, once the last one is destroyed.
    static void AllowNewCore();
    static wxEvtHandler* GamesPanel(const ClientCore& core) { return core.mGamesPanel; }
    static wxEvtHandler* MainFrame(const ClientCore& core) { return core.mMainFrame; }
    static wxEvtHandler* SettingsWindow(const ClientCore& core) { return core.mSettingsWindow; }
};

// A core in a temporary working directory, with the login name "tester", an
// empty Wine prefix and an in-memory credential store. Whatever core a test
// builds is destroyed after it.
class CoreFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds a new core (loading the ini file of the working directory).
    ClientCore* StartCore();
    // Destroys the core, which writes the ini file.
    void StopCore();

    std::string IniPath() const { return mDir->Path() + "/zvkClient.ini"; }
    void WriteIni(const std::string& text) const { WriteFile(IniPath(), text); }
    // Every key of the ini file as "/Group/Key" -> value, as the toolkit reads
    // it (quotes removed, no expansion); none when there is no file.
    std::optional<std::map<std::string, std::string>> IniEntries() const;
    // A Wine user registry holding the Warcraft III value line.
    void WriteWineRegistry(const std::string& valueLine) const;

    std::unique_ptr<TempDir> mDir;
    MemoryCredentialStore* mStore = nullptr;

private:
    std::unique_ptr<WorkingDirectory> mCwd;
    std::unique_ptr<ScopedEnv> mWinePrefix;
    std::unique_ptr<CredentialStore> mPreviousStore;
};
