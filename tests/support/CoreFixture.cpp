#include "tests/support/CoreFixture.h"

#include "platform/LoginName.h"

#include <wx/fileconf.h>
#include <wx/wfstream.h>

#include <sys/stat.h>

void ClientCoreTestAccess::AllowNewCore()
{
    if (!ClientCore::sInstance)
        ClientCore::sCreateAllowed = true;
}

void CoreFixture::SetUp()
{
    mDir = std::make_unique<TempDir>();
    mCwd = std::make_unique<WorkingDirectory>(mDir->Path());
    mkdir((*mDir / "wine").c_str(), 0700);
    mWinePrefix = std::make_unique<ScopedEnv>("WINEPREFIX", (*mDir / "wine").c_str());
    SetLoginNameSource([] { return wxString("tester"); });
    auto store = std::make_unique<MemoryCredentialStore>();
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
    ClientCoreTestAccess::AllowNewCore();
}

namespace {

void CollectEntries(wxFileConfig& config, const wxString& path, std::map<std::string, std::string>& out)
{
    config.SetPath(path);
    wxString name;
    long index;
    for (bool more = config.GetFirstEntry(name, index); more; more = config.GetNextEntry(name, index)) {
        wxString value;
        config.Read(name, &value);
        out[(path == "/" ? "" : path).utf8_string() + "/" + name.utf8_string()] = value.utf8_string();
    }
    std::vector<wxString> groups;
    for (bool more = config.GetFirstGroup(name, index); more; more = config.GetNextGroup(name, index))
        groups.push_back(name);
    for (const wxString& group : groups)
        CollectEntries(config, (path == "/" ? "" : path) + "/" + group, out);
    config.SetPath(path);
}

} // namespace

std::optional<std::map<std::string, std::string>> CoreFixture::IniEntries() const
{
    if (!FileExists(IniPath()))
        return std::nullopt;
    wxFileInputStream in(IniPath());
    wxFileConfig config(in, wxConvUTF8);
    config.SetExpandEnvVars(false);
    std::map<std::string, std::string> entries;
    CollectEntries(config, "/", entries);
    return entries;
}

void CoreFixture::WriteWineRegistry(const std::string& valueLine) const
{
    WriteFile(*mDir / "wine/user.reg",
              "WINE REGISTRY Version 2\n\n"
              "[Software\\\\Blizzard Entertainment\\\\Warcraft III\\\\String] 1700000000\n"
              "#time=1da1b2c3d4e5f60\n" +
                  valueLine + "\n");
}
