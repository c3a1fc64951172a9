// Warcraft III replays through GameRecord::LoadFile. An input that begins with
// the replay magic is the replay itself (its file size field is set to the
// real length, so that mutations reach the blocks); any other input is a
// control byte and decompressed replay data, put into a replay file of a
// chosen header version, patch and block size. Whatever imports must hold
// well-formed W3GS records and save and load again to the same record.
#include "fuzz/FuzzFiles.h"
#include "tests/support/ReplayWriter.h"

#include <wx/log.h>

#include <zlib.h>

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
        static const u32 patches[] = {10, 22, 23, 26};
        ReplayWriter writer;
        writer.headerVersion = control & 1;
        writer.patch = patches[(control >> 1) & 3];
        writer.blockSize = u32(64) << ((control >> 3) & 7); // 64 bytes to 8 KB
        file = writer.FileOf(std::vector<u8>(data + 1, data + size));
    }

    GameRecord record(0xFFFFFFFF);
    const wxString error = record.LoadFile(fuzz::WriteInput(file));
    if (!error.empty())
        return 0;
    fuzz::Check(record.mSource == SourceReplay && record.mName.StartsWith("Replay: "));
    fuzz::Check(record.mGameDetails->IsValid() && record.mGameInfo->IsValid());
    fuzz::CheckLoaded(record);
    CheckRecords(*record.mGameData);
    fuzz::CheckRoundTrip(record);
    return 0;
}
