#pragma once

// Runs the tests of a binary headless: a console application object gives
// them the toolkit's event loop, timers and sockets without a display.
int RunHeadlessTests(int argc, char** argv);
