// The platform tests, and a child mode in which the credential-store tests run
// this binary again inside a private session bus:
//   platform_tests --credential-child store ENTRY PASSWORD | lookup ENTRY ...
// Each step prints one line: "stored 1", "stored 0", "found PASSWORD" or "none".
#include "platform/SecretServiceStore.h"

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstring>

namespace {

int RunCredentialSteps(int argc, char** argv)
{
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    wxLog::SetActiveTarget(new wxLogStderr);
    SecretServiceStore store;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "store") == 0 && i + 2 < argc) {
            bool stored = store.Store(wxString::FromUTF8(argv[i + 1]), wxString::FromUTF8(argv[i + 2]));
            std::printf("stored %d\n", stored ? 1 : 0);
            i += 2;
        } else if (std::strcmp(argv[i], "lookup") == 0 && i + 1 < argc) {
            wxString password;
            if (store.Lookup(wxString::FromUTF8(argv[i + 1]), password))
                std::printf("found %s\n", password.utf8_str().data());
            else
                std::printf("none\n");
            i += 1;
        } else {
            std::fprintf(stderr, "bad step: %s\n", argv[i]);
            return 2;
        }
        std::fflush(stdout);
    }
    wxLog::FlushActive();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--credential-child") == 0)
        return RunCredentialSteps(argc - 2, argv + 2);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
