/*
 * Hands the command line to RunHeadlessTests and returns its result as the exit code.
 */
#include "tests/support/HeadlessMain.h"

int main(int argc, char** argv)
{
    return RunHeadlessTests(argc, argv);
}
