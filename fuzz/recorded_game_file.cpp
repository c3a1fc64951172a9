// Recorded-game files through GameRecord::LoadFile. An input that begins with
// the file magic is the file itself (its length field is set to the real
// length, so that mutations reach the body); any other input is a control
// byte and a body, put into a file of a chosen version and compression.
// Whatever loads must save and load again to the same record.
#include "fuzz/FuzzFiles.h"
#include "tests/support/Bytes.h"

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
        const u8* body = data + 1;
        const size_t bodySize = size - 1;
        static const u32 versions[] = {0x200, 0x201, 0x300, 0x3FF};
        const u32 compression = (control >> 2) & 3; // 0 and 3 plain, 1 zlib, 2 gzip
        std::vector<u8> stored(body, body + bodySize);
        if (compression == 1 || compression == 2)
            stored = fuzz::Compress(body, bodySize, compression == 2);
        file.assign(magic, magic + sizeof magic);
        PutLe32(file, versions[control & 3]);
        PutLe32(file, 68);
        PutLe32(file, u32(68 + stored.size()));
        PutLe32(file, 1);
        // Now and then a body size one off, as a damaged header would have.
        PutLe32(file, u32(bodySize) + ((control & 0x30) == 0x30 ? 1 : 0));
        PutLe32(file, 0);
        for (int i = 0; i < 5; ++i)
            PutLe32(file, 0);
        file.insert(file.end(), stored.begin(), stored.end());
    }

    GameRecord record(0xFFFFFFFF);
    const wxString error = record.LoadFile(fuzz::TheFolder().WriteInput(file));
    if (!error.empty())
        return 0;
    fuzz::Check(record.mSource == SourceFile);
    fuzz::CheckLoaded(record);
    fuzz::CheckRoundTrip(record);
    return 0;
}
