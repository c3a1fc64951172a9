#pragma once

#include "core/ClientCore.h"
#include "platform/CredentialStore.h"
#include "platform/LoginName.h"
#include "platform/MemoryCredentialStore.h"
#include "records/Clock.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>

// The core of a benchmark, made once per process (a core is never made
// twice): in a folder of its own with the ini text given, an empty Wine
// prefix, the login name "bench" and passwords kept in memory.
struct BenchCore
{
    explicit BenchCore(const std::string& ini)
    {
        cwd = std::make_unique<WorkingDirectory>(dir.Path().string());
        std::filesystem::create_directory(dir.Path() / "wine");
        wine = std::make_unique<ScopedEnv>("WINEPREFIX", (dir.Path() / "wine").c_str());
        SetLoginNameSource([] { return wxString("bench"); });
        CredentialStore::Replace(std::make_unique<MemoryCredentialStore>());
        WriteFile(dir / "zvkClient.ini", ini);
        Clock::StartTimer();
        core = ClientCore::Get();
    }
    ~BenchCore() { ClientCore::Get(true); }
    BenchCore(const BenchCore&) = delete;
    BenchCore& operator=(const BenchCore&) = delete;

    TempDir dir;
    std::unique_ptr<WorkingDirectory> cwd;
    std::unique_ptr<ScopedEnv> wine;
    ClientCore* core = nullptr;
};
