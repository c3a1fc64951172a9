/*
 * Holds the texts and colours of the game statuses, both indexed by GameStatus and kept in its
 * order.
 */
#include "records/GameStatus.h"

const char* const StatusNames[StatusCount] = {
    "Coming up next", "About to start", "Started, delaying...", "Live!", "Completed", "Broken", "Local",
};

const StatusColour StatusColours[StatusCount] = {
    {200, 200, 10}, {200, 200, 10}, {10, 180, 10}, {10, 180, 10}, {0, 0, 0}, {200, 10, 10}, {3, 3, 3},
};
