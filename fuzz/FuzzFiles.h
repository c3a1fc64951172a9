#pragma once

// What the file-loading fuzz targets share: a private folder for the files
// they write and the checks on a loaded record. The files themselves are
// built by the tests' fixture writers.
#include "records/GameRecord.h"
#include "records/LittleEndian.h"
#include "tests/support/TempDir.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

inline void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Removed with what it holds when the process ends.
inline const TempDir& TheFolder()
{
    static const TempDir folder;
    return folder;
}

inline wxString Text(const std::filesystem::path& path)
{
    return wxString::FromUTF8(path.string());
}

// Writes the bytes as the folder's one input file.
inline wxString WriteInput(const std::vector<u8>& bytes)
{
    return wxString::FromUTF8(TheFolder().Write("input", bytes));
}

// Removes every file but the input.
inline void ClearSaved()
{
    for (const std::string& name : TheFolder().List())
        if (name != "input")
            std::filesystem::remove(TheFolder().Path() / name);
}

// The one saved file besides the input.
inline std::filesystem::path Saved()
{
    std::vector<std::string> names = TheFolder().List();
    std::erase(names, "input");
    Check(names.size() == 1);
    return TheFolder().Path() / names[0];
}

// An input that begins with the format's magic is the file itself; its length
// field (at offset 32 in both formats) is set to the real length so that
// mutations reach what lies behind the header.
inline bool TakeAsFile(const u8* data, size_t size, const char* magic, size_t magicSize,
                       std::vector<u8>& file)
{
    if (size < 48 || std::memcmp(data, magic, magicSize) != 0)
        return false;
    file.assign(data, data + size);
    StoreLe32(file.data() + 32, u32(size));
    return true;
}

// What every loaded record must hold, whatever the file was.
inline void CheckLoaded(const GameRecord& r)
{
    Check(r.mGameInfo && r.mGameDetails && r.mGameData);
    Check(r.mPhase == PhaseFinished && r.mStatus == StatusLocal && r.mSubscription == SubscriptionFinished);
    Check(r.mGameData->mClosed);
    Check(r.mGameDetails->mSlotCount <= GameDetails::MaxSlots);
    GameDataCursor cursor;
    r.mGameData->Seek(cursor, 0);
    u32 time, size;
    const u8* payload;
    while (r.mGameData->Next(cursor, time, size, payload) == GameData::NextRecord)
        Check(size <= GameData::MaxPayload);
    Check(cursor.mBytes == r.mGameData->mByteCount && cursor.mRecords == r.mGameData->mRecordCount);
    r.mGameDetails->GetTeamsText();
    r.mGameDetails->GetDumpText();
}

// Larger games take too long to save and load again on every run.
constexpr u32 RoundTripLimit = 4 * 1024 * 1024;

// Saving a loaded record and loading the file gives the same record, and
// saving that one gives the same file.
inline void CheckRoundTrip(const GameRecord& r)
{
    if (r.mGameData->mByteCount > RoundTripLimit)
        return;
    ClearSaved();
    Check(r.SaveToDirectory(Text(TheFolder().Path())));
    const std::filesystem::path first = Saved();
    const std::vector<u8> bytes = ReadWholeFile(first);
    GameRecord again(0xFFFFFFFF);
    Check(again.LoadFile(Text(first)).empty());
    Check(again.mId == r.mId && again.mName == r.mName && again.mComment == r.mComment);
    Check(again.mGameData->mRecordCount == r.mGameData->mRecordCount);
    Check(again.mGameData->mByteCount == r.mGameData->mByteCount);
    ClearSaved();
    Check(again.SaveToDirectory(Text(TheFolder().Path())));
    Check(ReadWholeFile(Saved()) == bytes);
    ClearSaved();
}

} // namespace fuzz
