// The GUI tests, and a child mode in which they run the application itself
// with a replaced resource look-up:
//   app_tests [GTEST-FLAGS...] [--gui]
//   app_tests --run-client [--without-resources] CLIENT-ARGUMENTS...
// With --gui the tests run inside a GUI application object and the suites
// named Gui... build windows in process; without it the tests look at the
// client's windows from outside and this process opens none.
#include "app/App.h"
#include "resources/Resources.h"
#include "tests/support/HeadlessMain.h"
#include "tests/support/gui/GuiMain.h"

#include <wx/init.h>

#include <cstring>
#include <vector>

namespace {

int RunClient(int argc, char** argv)
{
    // argv[0] stays the program; the mode's own arguments are dropped.
    std::vector<char*> args = {argv[0]};
    int i = 2;
    if (i < argc && std::strcmp(argv[i], "--without-resources") == 0) {
        Resources::SetLookup([](std::string_view, std::string_view) { return Resources::Bytes(); });
        i++;
    }
    for (; i < argc; i++)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    wxApp::SetInstance(new App);
    return wxEntry(count, args.data());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--run-client") == 0)
        return RunClient(argc, argv);
    // The switch is ours, not gtest's, and may come after gtest's flags.
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--gui") == 0) {
            for (int j = i; j < argc; j++)
                argv[j] = argv[j + 1];
            return RunGuiTests(argc - 1, argv);
        }
    }
    return RunHeadlessTests(argc, argv);
}
