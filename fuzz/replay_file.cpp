// Warcraft III replays through GameRecord::LoadFile. An input that begins with
// the replay magic is the replay itself (its file size field is set to the
// real length, so that mutations reach the blocks); any other input is a
// control byte and decompressed replay data, put into a replay file of a
// chosen header version, patch and block size. Whatever imports must hold
// well-formed W3GS records and save and load again to the same record.
#include "fuzz/FuzzFiles.h"
#include "tests/support/Bytes.h"

#include <wx/log.h>

#include <algorithm>

namespace {

void CheckRecords(const GameData& data)
{
    GameDataCursor cursor;
    data.Seek(cursor, 0);
    u32 time, size;
    const u8* p;
    while (data.Next(cursor, time, size, p) == GameData::NextRecord) {
        fuzz::Check(size >= 4 && p[0] == 0xF7 && u32(p[2] | (p[3] << 8)) == size);
        const u8 type = p[1];
        fuzz::Check(type == 0x07 || type == 0x0C || type == 0x28 || type == 0x48);
        if ((type == 0x0C || type == 0x48) && size > 6)
            fuzz::Check(size >= 8 && (u32(crc32(0, p + 8, size - 8)) & 0xFFFF) == u32(p[6] | (p[7] << 8)));
        if (type == 0x07)
            fuzz::Check(size == 9);
        if (type == 0x28)
            fuzz::Check(size >= 13 && p[size - 1] == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static wxLogNull quiet;
    const char magic[] = "Warcraft III recorded game\x1A";
    std::vector<u8> file;
    if (!fuzz::TakeAsFile(data, size, magic, sizeof magic, file)) {
        if (size < 1)
            return 0;
        const u8 control = data[0];
        const u8* replay = data + 1;
        const size_t replaySize = size - 1;
        static const u32 patches[] = {10, 22, 23, 26};
        const u32 headerVersion = control & 1;
        const u32 patch = patches[(control >> 1) & 3];
        const size_t blockSize = size_t(64) << ((control >> 3) & 7); // 64 bytes to 8 KB
        std::vector<u8> blocks;
        u32 count = 0;
        for (size_t at = 0; at < replaySize; at += blockSize) {
            const size_t part = std::min(blockSize, replaySize - at);
            const std::vector<u8> packed = fuzz::Compress(replay + at, part, false);
            PutLe16(blocks, u32(packed.size()));
            PutLe16(blocks, u32(part));
            PutLe32(blocks, 0);
            blocks.insert(blocks.end(), packed.begin(), packed.end());
            ++count;
        }
        const u32 headerSize = headerVersion == 0 ? 64 : 68;
        file.assign(magic, magic + sizeof magic);
        PutLe32(file, headerSize);
        PutLe32(file, u32(headerSize + blocks.size()));
        PutLe32(file, headerVersion);
        PutLe32(file, u32(replaySize));
        PutLe32(file, count);
        if (headerVersion == 0) {
            PutLe16(file, 0);
            PutLe16(file, patch);
            PutLe16(file, 6000);
            PutLe16(file, 0x8000);
        } else {
            PutLe32(file, 0x57335850);
            PutLe32(file, patch);
            PutLe16(file, 6000);
            PutLe16(file, 0x8000);
        }
        PutLe32(file, 0);
        PutLe32(file, 0);
        file.insert(file.end(), blocks.begin(), blocks.end());
    }

    GameRecord record(0xFFFFFFFF);
    const wxString error = record.LoadFile(fuzz::TheFolder().WriteInput(file));
    if (!error.empty())
        return 0;
    fuzz::Check(record.mSource == SourceReplay && record.mName.StartsWith("Replay: "));
    fuzz::Check(record.mGameDetails->IsValid() && record.mGameInfo->IsValid());
    fuzz::CheckLoaded(record);
    CheckRecords(*record.mGameData);
    fuzz::CheckRoundTrip(record);
    return 0;
}
