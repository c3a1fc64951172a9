#include "records/Version.h"

wxString VersionToText(u32 version)
{
    // The middle part takes 16 bits, so 0x10300 shows as 0.259.00.
    return wxString::Format("%d.%02d.%02d", int(version >> 24), int((version >> 8) & 0xFFFF),
                            int(version & 0xFF));
}
