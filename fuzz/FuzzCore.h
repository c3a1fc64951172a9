#pragma once

// What the fuzz targets that drive a core share: the toolkit, a log target
// that formats every line (dumps included) and keeps none, and a core whose
// ini file lives in a private folder, with a clock the input moves.
#include "core/ClientCore.h"
#include "platform/CredentialStore.h"
#include "platform/MemoryCredentialStore.h"
#include "records/Clock.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace fuzz {

class DroppingLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override
    {
        mLength += msg.length();
    }

private:
    size_t mLength = 0;
};

// Made once per process, as a function's static.
struct CoreWorld
{
    // tag names the folder; ini is the core's whole ini file.
    CoreWorld(const char* tag, const char* ini)
    {
        // The core reads and writes its ini file in the working directory, so
        // it is made in a private one; libFuzzer's paths may be relative to
        // the first, which comes back once the core exists.
        char here[4096];
        std::string dir = std::string("/tmp/zvk-fuzz-") + tag + "-XXXXXX";
        if (!getcwd(here, sizeof here) || !mkdtemp(dir.data()) || chdir(dir.c_str()) != 0)
            std::abort();
        mDir = dir;
        setenv("WINEPREFIX", dir.c_str(), 1);
        std::FILE* file = std::fopen("zvkClient.ini", "w");
        if (!file)
            std::abort();
        std::fputs(ini, file);
        std::fclose(file);
        // Never cleaned up: the core, which is not destroyed either, holds toolkit objects.
        mInit = new wxInitializer;
        if (!mInit->IsOk())
            std::abort();
        wxLog::SetActiveTarget(new DroppingLog);
        CredentialStore::Replace(std::make_unique<MemoryCredentialStore>());
        Clock::SetElapsedTimeSource([this] { return now; });
        if (!ClientCore::Get() || chdir(here) != 0)
            std::abort();
    }
    ~CoreWorld()
    {
        // The core is left to the process's end: destroying it would write its
        // ini file, by then into the wrong folder.
        std::remove((mDir + "/zvkClient.ini").c_str());
        rmdir(mDir.c_str());
    }

    u32 now = 100000; // ms, the program's clock
    std::string mDir;
    wxInitializer* mInit = nullptr;
};

} // namespace fuzz
