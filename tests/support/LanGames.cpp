/*
 * Builds game records with fixed marker values that tests can compare against, and can hand them
 * to a ClientCore. Add goes through Make, so stored and free-standing records have the same
 * content.
 */
#include "tests/support/LanGames.h"

#include "core/ClientCore.h"

#include <cstring>

namespace LanGames {

const char* const kMapPath = "Maps\\(2)EchoIsles.w3x";
const std::array<u8, 12> kSettingsHead = {0x00, 0x03, 0x01, 0x41, 0x03, 0x01,
                                          0x01, 0x75, 0x01, 0xA9, 0x75, 0x01};

std::unique_ptr<GameRecord> Make(u32 id, const wxString& name, u32 status, u32 startTime, bool withInfo)
{
    auto game = std::make_unique<GameRecord>(id);
    game->mName = name;
    game->mStatus = status;
    game->mStartTime = startTime;
    game->mSource = SourceServer;
    // Without info, mGameInfo is left as the GameRecord constructor set it.
    if (withInfo) {
        auto info = std::make_unique<GameInfo>(name, 10385);
        info->mProduct = ProductTft;
        info->mPatch = kPatch;
        std::memcpy(info->mSettingsHead, kSettingsHead.data(), kSettingsHead.size());
        info->mEncodedMapCrc = kEncodedMapCrc;
        info->mMapPath = kMapPath;
        info->mSlotCount = kSlotCount;
        info->mGameType = kGameType;
        info->mValid = true;
        game->mGameInfo = std::move(info);
    }
    return game;
}

GameRecord* Add(ClientCore& core, u32 id, const wxString& name, u32 status, u32 startTime, bool withInfo)
{
    std::unique_ptr<GameRecord> game = Make(id, name, status, startTime, withInfo);
    // The address is taken before the call because AddGame may move the record out of game; a
    // refused record yields null, so no caller keeps a pointer to it.
    GameRecord* stored = game.get();
    return core.AddGame(game) ? stored : nullptr;
}

} // namespace LanGames
