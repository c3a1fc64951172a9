/*
 * GoogleTest removes its own flags first; wxWidgets then stays initialised until the tests end.
 */
#include "tests/support/HeadlessMain.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

int RunHeadlessTests(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 1;
    return RUN_ALL_TESTS();
}
