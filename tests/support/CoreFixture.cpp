/*
 * Gives each test a fresh ClientCore amid replaced surroundings: a temporary working directory and
 * Wine prefix, a fixed login name, credentials in memory and fake datagrams. SetUp installs these
 * but starts no core; a test calls StartCore. TearDown stops the core first, while the
 * replacements are still in place, and then takes them back.
 */
#include "tests/support/CoreFixture.h"

#include "lanhost/ClientConnection.h"
#include "platform/LoginName.h"

#include "tests/support/IniFile.h"

#include <sys/stat.h>

void ClientCoreTestAccess::AllowNewCore()
{
    if (!ClientCore::sInstance)
        ClientCore::sCreateAllowed = true;
}

void LanGameHostTestAccess::AddConnections(LanGameHost& host, size_t count)
{
    // Keys no accepted socket gets in a test run.
    static u32 nextKey = 0xC0000000;
    // nextKey is static, so keys go on rising across calls and hosts: adding 2 and then 1 uses
    // 0xC0000000 to 0xC0000002.
    for (size_t i = 0; i < count; ++i) {
        auto connection = std::make_unique<ClientConnection>();
        connection->mGame = host.mGame;
        host.mClients.Append(nextKey++, std::move(connection));
    }
}

void CoreFixture::SetUp()
{
    mDir = std::make_unique<TempDir>();
    mCwd = std::make_unique<WorkingDirectory>(mDir->Path());
    mkdir((*mDir / "wine").c_str(), 0700);
    mWinePrefix = std::make_unique<ScopedEnv>("WINEPREFIX", (*mDir / "wine").c_str());
    SetLoginNameSource([] { return wxString("tester"); });
    auto store = std::make_unique<MemoryCredentialStore>();
    // Replace takes ownership, so mStore only borrows the store and is cleared in TearDown once
    // the previous store is back.
    mStore = store.get();
    mPreviousStore = CredentialStore::Replace(std::move(store));
    mFakeDatagrams = std::make_unique<FakeDatagramSocket::Installed>();
}

void CoreFixture::TearDown()
{
    StopCore();
    mFakeDatagrams.reset();
    CredentialStore::Replace(std::move(mPreviousStore));
    mStore = nullptr;
    SetLoginNameSource(nullptr);
    mWinePrefix.reset();
    // The working directory lies inside mDir, so it is released before the directory itself.
    mCwd.reset();
    mDir.reset();
}

ClientCore* CoreFixture::StartCore()
{
    StopCore();
    return ClientCore::Get();
}

void CoreFixture::StopCore()
{
    ClientCore::Get(true);
    // Creation is allowed again only if no instance is left, so this must follow the stop.
    ClientCoreTestAccess::AllowNewCore();
}

std::optional<std::map<std::string, std::string>> CoreFixture::IniEntries() const
{
    return ReadIniEntries(IniPath());
}

void CoreFixture::WriteWineRegistry(const std::string& valueLine) const
{
    WriteFile(*mDir / "wine/user.reg",
              "WINE REGISTRY Version 2\n\n"
              "[Software\\\\Blizzard Entertainment\\\\Warcraft III\\\\String] 1700000000\n"
              "#time=1da1b2c3d4e5f60\n" +
                  valueLine + "\n");
}
