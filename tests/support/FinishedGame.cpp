/*
 * Turns a fresh record from LanGames::Make into a finished game by attaching details and data
 * directly, then setting the phase.
 */
#include "tests/support/FinishedGame.h"

#include "tests/support/DetailsBuilder.h"
#include "tests/support/LanGames.h"
#include "tests/support/W3gsRecords.h"

std::unique_ptr<GameRecord> MakeFinishedGame(u32 id, const wxString& name, u32 status, u32 startTime)
{
    std::unique_ptr<GameRecord> game = LanGames::Make(id, name, status, startTime);
    // Call order decides the slots: Alpha takes the first, Viewer the second. Build returns a
    // copy, which outlives the temporary builder.
    game->mGameDetails = std::make_unique<GameDetails>(
        DetailsBuilder().Player(1, "Alpha", 0).Observer(2, "Viewer").LocalPid(2).Build());
    game->mGameData = std::make_unique<GameData>();
    const std::vector<u8> slot = W3gsRecords::TimeSlot(100);
    game->mGameData->Append(0, u32(slot.size()), slot.data());
    game->mGameData->Close();
    game->mPhase = PhaseFinished;
    return game;
}
