// The platform tests, and a child mode in which the credential-store tests run
// this binary again inside a private session bus:
//   platform_tests --credential-child store ENTRY PASSWORD | lookup ENTRY | release ...
// Each step prints one line: "@step " and "stored 1", "stored 0", "found PASSWORD",
// "none" or "released" (the store's held log lines go to standard error then;
// what is still held at the end goes there too).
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
            std::printf("@step stored %d\n", stored ? 1 : 0);
            i += 2;
        } else if (std::strcmp(argv[i], "lookup") == 0 && i + 1 < argc) {
            wxString password;
            if (store.Lookup(wxString::FromUTF8(argv[i + 1]), password))
                std::printf("@step found %s\n", password.utf8_str().data());
            else
                std::printf("@step none\n");
            i += 1;
        } else if (std::strcmp(argv[i], "release") == 0) {
            std::printf("@step released\n");
            std::fflush(stdout);
            CredentialStore::ReleaseLog();
        } else {
            std::fprintf(stderr, "bad step: %s\n", argv[i]);
            return 2;
        }
        std::fflush(stdout);
    }
    CredentialStore::ReleaseLog();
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
