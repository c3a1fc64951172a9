#pragma once

// Runs the tests of a binary inside a plain GUI application object, so they
// can build real windows and show dialogs in process, on the display of the
// environment (Xvfb under the tests). The process gets a private home and no
// session bus, accessibility bridge or proxy. Without a display the tests run
// headless and those that need the GUI skip.
int RunGuiTests(int argc, char** argv);

// Whether the GUI application is up.
bool GuiAvailable();

// Ends a GUI test or its set-up as skipped when there is no GUI to build on.
#define SKIP_WITHOUT_GUI()                                                                        \
    do {                                                                                            \
        if (!GuiAvailable())                                                                        \
            GTEST_SKIP() << "needs the GUI mode (app_tests --gui) and a display";                   \
    } while (false)
