#pragma once

// What the file-loading fuzz targets share: a private folder for the files
// they write, zlib and the checks on a loaded record.
#include "records/GameRecord.h"
#include "records/LittleEndian.h"

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fuzz {

inline void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Removed with what it holds when the process ends.
class Folder
{
public:
    Folder()
    {
        std::random_device random;
        mPath = std::filesystem::temp_directory_path() / ("zvk-fuzz-" + std::to_string(random()));
        std::filesystem::create_directories(mPath);
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    const std::filesystem::path& Path() const { return mPath; }
    wxString Text() const { return wxString::FromUTF8(mPath.string()); }

    // Writes the bytes as the folder's one input file.
    wxString WriteInput(const std::vector<u8>& bytes) const
    {
        const std::filesystem::path path = mPath / "input";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        Check(bool(out));
        return wxString::FromUTF8(path.string());
    }
    // Removes every file but the input.
    void ClearSaved() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(mPath))
            if (entry.path().filename() != "input")
                std::filesystem::remove(entry.path());
    }
    // The one saved file besides the input.
    std::filesystem::path Saved() const
    {
        std::filesystem::path found;
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(mPath))
            if (entry.path().filename() != "input") {
                found = entry.path();
                ++count;
            }
        Check(count == 1);
        return found;
    }

private:
    std::filesystem::path mPath;
};

inline const Folder& TheFolder()
{
    static const Folder folder;
    return folder;
}

inline std::vector<u8> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<u8> Compress(const u8* data, size_t size, bool gzip)
{
    z_stream z = {};
    Check(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    std::vector<u8> out(deflateBound(&z, uLong(size)) + 32);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    Check(deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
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
    const Folder& folder = TheFolder();
    folder.ClearSaved();
    Check(r.SaveToDirectory(folder.Text()));
    const std::filesystem::path first = folder.Saved();
    const std::vector<u8> bytes = ReadAll(first);
    GameRecord again(0xFFFFFFFF);
    Check(again.LoadFile(wxString::FromUTF8(first.string())).empty());
    Check(again.mId == r.mId && again.mName == r.mName && again.mComment == r.mComment);
    Check(again.mGameData->mRecordCount == r.mGameData->mRecordCount);
    Check(again.mGameData->mByteCount == r.mGameData->mByteCount);
    folder.ClearSaved();
    Check(again.SaveToDirectory(folder.Text()));
    Check(ReadAll(folder.Saved()) == bytes);
    folder.ClearSaved();
}

} // namespace fuzz
