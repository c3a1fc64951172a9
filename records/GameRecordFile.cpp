// Recorded-game files: saving and loading.
#include "records/AtomicFile.h"
#include "records/FileFormats.h"
#include "records/FilePath.h"
#include "records/GameRecord.h"
#include "records/Inflater.h"
#include "records/InputFile.h"
#include "records/Version.h"

#include <wx/log.h>

#include <algorithm>
#include <new>
#include <vector>

using namespace RecordedGame;

namespace {

constexpr u32 BodyGrowStep = 65536;
// Patches up to this one had no map SHA-1 in their map check.
constexpr u32 LastPatchWithoutSha1 = 22;

// Inflates the rest of the file into body, up to bodySize bytes. The count
// the stream yields, bodySize + 1 when it holds more, or -1 without memory.
i64 InflateBody(const std::vector<u8>& compressed, Packet& body, u32 bodySize)
{
    Inflater inflater;
    if (!inflater.IsReady())
        return -1;
    inflater.Begin(compressed.data(), compressed.size());
    // Grows with what arrives, never by what the header claims.
    while (body.GetSize() < bodySize) {
        const u32 step =
            std::min<u32>(bodySize - body.GetSize(), std::max<u32>(BodyGrowStep, body.GetSize()));
        const i64 produced = inflater.ProduceBehind(body, step, step);
        if (produced < 0)
            return -1;
        if (produced < step)
            return body.GetSize();
    }
    u8 probe;
    return i64(body.GetSize()) + i64(inflater.Produce(&probe, 1));
}

} // namespace

bool GameRecord::SaveBody(Packet& packet) const
{
    if (!mGameInfo || !mGameDetails || !mGameData || mPhase < PhaseReceiving)
        return false;
    RecordBody().Write(packet, *this);
    return mGameInfo->SaveSection(packet) && mGameDetails->SaveSection(packet) &&
           mGameData->SaveSection(packet);
}

wxString GameRecord::LoadBody(Packet& body, u32 version)
{
    if (!IsSupportedVersion(version))
        return "File format '" + VersionToText(version) + "' is unsupported";
    if (!RecordBody().Read(body, *this, version))
        return "Invalid header end";

    mGameInfo.reset(new (std::nothrow) GameInfo(wxString(), 0));
    if (!mGameInfo)
        return "Memory error";
    wxString error = mGameInfo->LoadSection(body, version);
    if (!error.empty())
        return error;

    mGameDetails.reset(new (std::nothrow) GameDetails());
    if (!mGameDetails)
        return "Memory error";
    error = mGameDetails->LoadSection(body, version);
    if (!error.empty())
        return error;
    // Files store 20 zero bytes for a game without a SHA-1; a map check of
    // such an old patch must not carry one.
    GameDetails& details = *mGameDetails;
    if (details.mHasMapSha1 && mGameInfo->mPatch <= LastPatchWithoutSha1 &&
        std::all_of(details.mMapSha1, details.mMapSha1 + GameDetails::Sha1Size, [](u8 b) { return b == 0; }))
        details.mHasMapSha1 = false;

    std::unique_ptr<GameData> data(new (std::nothrow) GameData());
    if (!data)
        return "Memory error";
    SetGameData(std::move(data));
    error = mGameData->LoadSection(body, version);
    if (!error.empty())
        return error;

    mPhase = PhaseFinished;
    mStatus = StatusLocal;
    mSubscription = SubscriptionFinished;
    mSource = SourceFile;
    return wxString();
}

bool GameRecord::SaveToDirectory(const wxString& directory) const
{
    filePacket body;
    body.SetGrowStep(BodyGrowStep);
    if (!SaveBody(body) && !body.HasWriteError())
        return false;
    const u64 fileLength = u64(BodyOffset) + body.GetSize();
    if (fileLength > UINT32_MAX) {
        wxLogWarning("Game %08X is too large for a recorded-game file", mId);
        return false;
    }

    RecordedGameHeader header;
    header.mFileLength = u32(fileLength);
    header.mBodySize = body.GetSize();
    RecordedGameSubheader subheader;
    subheader.mProduct = mGameInfo->mProduct;
    subheader.mPatch = mGameInfo->mPatch;
    subheader.mGameLength = mGameData->mLastTime;
    filePacket head;
    header.Write(head);
    subheader.Write(head);
    // A body left short would replace a good file with a damaged one.
    if (body.HasWriteError() || head.HasWriteError()) {
        wxLogWarning("Not enough memory to save game %08X", mId);
        return false;
    }

    const std::filesystem::path folder =
        directory.empty() ? std::filesystem::path(".") : FilePathFromText(directory);
    AtomicFile file(folder / FilePathFromText(MakeFileName(".zvk")));
    return file.IsOpen() && file.Write(head.GetData(), head.GetSize()) &&
           file.Write(body.GetData(), body.GetSize()) && file.Commit();
}

wxString GameRecord::LoadFile(const wxString& path)
{
    InputFile file(path);
    if (!file.IsOpen())
        return "Could not open file";
    filePacket head;
    if (file.ReadInto(head, HeaderSize) < HeaderSize)
        return "Could not read header";
    // A replay of any length goes to its own reader, which opens it again.
    ReplayHeader replay;
    replay.Read(head);
    if (replay.HasMagic())
        return LoadReplayFile(path);
    if (file.ReadInto(head, SubheaderSize) < SubheaderSize)
        return "Could not read subheader";
    head.SetPosition(0);
    RecordedGameHeader header;
    header.Read(head);
    RecordedGameSubheader subheader;
    subheader.Read(head);
    if (!header.HasMagic())
        return "Not a Zarvokast file";
    if (file.GetLength() != header.mFileLength)
        return "File size mismatch";

    const u32 bodySize = header.mBodySize;
    filePacket body;
    body.SetGrowStep(BodyGrowStep);
    i64 obtained;
    if (u64(bodySize) + BodyOffset == header.mFileLength) {
        // The file holds exactly this much, so the size is safe to allocate.
        if (bodySize > 0 && !body.EnsureCapacity(bodySize))
            return "Memory error";
        obtained = i64(file.Read(body.GetData(), bodySize));
        body.AddSize(u32(obtained));
        u8 probe;
        obtained += i64(file.Read(&probe, 1));
    } else {
        std::vector<u8> compressed;
        try {
            compressed.resize(header.mFileLength - BodyOffset);
        } catch (const std::bad_alloc&) {
            return "Memory error";
        }
        compressed.resize(file.Read(compressed.data(), compressed.size()));
        obtained = InflateBody(compressed, body, bodySize);
        if (obtained < 0)
            return "Memory error";
    }
    if (obtained != i64(bodySize))
        return DataSizeMismatch(bodySize, u32(obtained));
    body.SetPosition(0);
    return LoadBody(body, header.mFormatVersion);
}
