// Arbitrary bytes in arbitrary chunks through ReceivePacket, straight from the
// stream or through a read-ahead buffer, then field reads from whatever it
// assembled.
#include "records/Packet.h"
#include "records/ReadAhead.h"
#include "tests/support/ChunkSource.h"

#include <wx/log.h>

#include <memory>

namespace {

void ReadFields(Packet& p)
{
    wxString text;
    p.ReadU8();
    p.ReadU16();
    p.ReadString(text);
    p.ReadU32();
    p.ReadStringValue();
    u8 buffer[64];
    p.Read(buffer, sizeof buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static wxLogNull quiet;
    if (size < 1)
        return 0;
    // First byte: framing, read-ahead and chunking seed.
    u8 control = data[0];
    data++;
    size--;
    std::unique_ptr<Packet> packet;
    if (control & 1)
        packet = std::make_unique<zvkPacket>();
    else
        packet = std::make_unique<warPacket>();
    ChunkSource source;
    // No read-ahead, or a buffer below a header, inside a message or of the default size.
    const u32 capacities[] = {0, 3, 11, ReadAheadBuffer::kDefaultCapacity};
    const u32 capacity = capacities[(control >> 1) & 3];
    ReadAheadBuffer buffer(capacity ? capacity : 1);
    ReadAheadSource readAhead(source, buffer);
    ByteSource& stream = capacity ? static_cast<ByteSource&>(readAhead) : source;
    size_t offset = 0;
    u32 chunkSeed = control >> 3;
    for (int round = 0; round < 4096 && (offset < size || source.Pending() || buffer.GetSize()); ++round) {
        if (offset < size) {
            size_t chunk = 1 + (chunkSeed * 2654435761u + round) % 97;
            if (chunk > size - offset)
                chunk = size - offset;
            source.Arrive(data + offset, chunk);
            offset += chunk;
        }
        while (ReceivePacket(*packet, stream)) {
            if (packet->GetSize() != packet->GetLength() || packet->GetPosition() != packet->GetHeaderSize())
                __builtin_trap();
            ReadFields(*packet);
            packet->Clear();
        }
        if (HasBrokenHeader(*packet))
            break;
    }
    ReadFields(*packet);
    return 0;
}
