// Engine tests run headless: a console application object gives them the
// toolkit's event loop, timers and sockets without a display.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 1;
    return RUN_ALL_TESTS();
}
