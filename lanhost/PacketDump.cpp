/*
 * Builds one log line for a packet: a summary of its header, the bytes in hex, then the same bytes
 * as characters in quotes. A single pass over the data fills the hex text and the character
 * column, and the column is appended once the hex is complete.
 */
#include "lanhost/PacketDump.h"

#include "records/Packet.h"

wxString FormatPacketDump(const Packet& packet, u32 limit)
{
    u32 size = packet.GetSize();
    // With limit 1024, a packet of 1500 bytes gives n = 1024 and a closing note of 476 bytes
    // truncated.
    u32 n = limit != 0 && limit < size ? limit : size;
    // A packet too short for its header has no type to show.
    u32 type = size > 0 && size >= packet.GetHeaderSize() ? packet.GetType() : 0;
    wxString text = wxString::Format("Packet: %s, Type: %d(0x%x), Length: %d, Data:", packet.GetClassName(),
                                     int(type), unsigned(type), int(size));
    static const char kDigits[] = "0123456789ABCDEF";
    wxString column;
    const u8* bytes = packet.GetData();
    for (u32 i = 0; i < n; ++i) {
        u8 b = bytes[i];
        text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
        column += b < 0x20 || b >= 0x80 ? '.' : char(b);
        // Both texts get an extra blank after 16 bytes, so their groups correspond.
        if (i % 16 == 15) {
            text += ' ';
            column += ' ';
        }
    }
    text += " \"" + column + "\"";
    if (size > n)
        text += wxString::Format(" [%d bytes truncated]", int(size - n));
    return text;
}
