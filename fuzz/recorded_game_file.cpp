// Recorded-game files through GameRecord::LoadFile. An input that begins with
// the file magic is the file itself (its length field is set to the real
// length, so that mutations reach the body); any other input is a control
// byte and a body, put into a file of a chosen version and compression.
// Whatever loads must save and load again to the same record.
#include "fuzz/FuzzFiles.h"
#include "tests/support/RecordedGameWriter.h"

#include <wx/log.h>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static wxLogNull quiet;
    const char magic[] = "Zarvokast recorded game";
    std::vector<u8> file;
    if (!fuzz::TakeAsFile(data, size, magic, sizeof magic, file)) {
        if (size < 1)
            return 0;
        const u8 control = data[0];
        const std::vector<u8> body(data + 1, data + size);
        static const u32 versions[] = {0x200, 0x201, 0x300, 0x3FF};
        static const RecordedGameWriter::Compression compressions[] = {
            RecordedGameWriter::Compression::None, RecordedGameWriter::Compression::Zlib,
            RecordedGameWriter::Compression::Gzip, RecordedGameWriter::Compression::None};
        RecordedGameWriter writer;
        writer.version = versions[control & 3];
        writer.compression = compressions[(control >> 2) & 3];
        // Now and then a body size one off, as a damaged header would have.
        if ((control & 0x30) == 0x30)
            writer.bodySizeField = u32(body.size()) + 1;
        file = writer.File(body);
    }

    GameRecord record(0xFFFFFFFF);
    const wxString error = record.LoadFile(fuzz::WriteInput(file));
    if (!error.empty())
        return 0;
    fuzz::Check(record.mSource == SourceFile);
    fuzz::CheckLoaded(record);
    fuzz::CheckRoundTrip(record);
    return 0;
}
