#pragma once

#include "records/GameRecord.h"

#include <memory>

// A game as LanGames::Make builds it, finished and complete: player 1
// "Alpha", observer 2 "Viewer" (the local one) and one time slot of data;
// what a recorded-game file holds.
std::unique_ptr<GameRecord> MakeFinishedGame(u32 id, const wxString& name, u32 status, u32 startTime);
