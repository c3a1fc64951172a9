// The GUI tests, and a child mode in which they run the application itself
// with a replaced resource look-up:
//   app_tests --run-client [--without-resources] CLIENT-ARGUMENTS...
#include "app/App.h"
#include "resources/Resources.h"
#include "tests/support/HeadlessMain.h"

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
    // The tests look at the client's windows from outside; this process opens none.
    return RunHeadlessTests(argc, argv);
}
