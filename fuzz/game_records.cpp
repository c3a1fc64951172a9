// Arbitrary bytes through the record readers (game information, game details,
// a data download block), then every body and text written from what they read.
#include "records/GameData.h"
#include "records/GameDetails.h"
#include "records/GameInfo.h"
#include "records/GameRecord.h"
#include "records/Utf8Text.h"

#include <wx/log.h>

#include <cstring>
#include <memory>

namespace {

// Traps rather than asserts, so a failed condition ends the run in builds with NDEBUG too.
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void Fill(Packet& p, const u8* data, size_t size)
{
    p.Write(data, u32(size));
    // Back to the first byte, where the readers have to start.
    p.SetPosition(0);
}

void WriteBodies(GameDetails& details, const GameInfo& info, u8 pid)
{
    const u32 types[] = {0x04, 0x06, 0x09, 0x3D, 0x1E, 0x05, 0x30};
    for (u32 type : types) {
        warPacket p;
        p.WriteHeader(u8(type));
        i32 r = details.WritePacketBody(p, type, pid, info.mName);
        p.Finalize();
        // The four bytes taken off are the W3GS header: 0xF7, the type and a two-byte length.
        const u32 body = p.GetSize() - 4;
        // Both types begin with the slot table: a two-byte length, the count, nine bytes a slot
        // and six more. Two slots give a length field of 9 * 2 + 7 = 25, so a body of 27 bytes for
        // 0x09 and 44 for 0x04, which adds 17.
        if (type == 0x04 || type == 0x09) {
            // The table's length field and count match what was written.
            const u8* b = p.GetData() + 4;
            const u32 count = b[2];
            Check(count <= GameDetails::MaxSlots);
            Check(u32(b[0] | (b[1] << 8)) == 9 * count + 7);
            Check(body == 2 + 9 * count + 7 + (type == 0x04 ? 17 : 0));
        }
        // A refused type must leave no partial body behind. The two table types cannot be refused,
        // since the size check above already needs at least nine bytes.
        if (r != 0)
            Check(r == -2 && body == 0);
    }
    details.GetDumpText();
    // The dump above sees the state the reader left; the calls below run as for complete details,
    // whatever was read.
    details.mState = GameDetails::StateComplete;
    details.GetTeamsText();
    details.AssignSlotColours();
    details.CountObservers();
    for (u32 n = 0; n < 4; ++n)
        details.GetOtherObserverPid(n);
    // The indices ignore mSlotCount, so the lookups also meet slots and players that were not
    // read.
    for (u32 i = 0; i < 14; ++i) {
        details.GetPlayerOfSlot(i);
        details.GetSlotOfPlayer(u8(i));
    }
}

void WalkData(GameData& data)
{
    GameDataCursor cursor;
    data.Seek(cursor, 0);
    u32 time, size;
    const u8* payload;
    while (data.Next(cursor, time, size, payload) == GameData::NextRecord) {
    }
    // The loop ends on any other result, so these totals are what catches a walk that stopped
    // early.
    Check(cursor.mRecords == data.mRecordCount && cursor.mBytes == data.mByteCount);
    data.Close();
    Check(data.Next(cursor, time, size, payload) == GameData::NextEnd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static wxLogNull quiet;
    // Without this the unsigned subtraction below would wrap.
    if (size < 3)
        return 0;
    // Two split points and a control byte, then the three inputs.
    const u8 control = data[0];
    size_t rest = size - 3;
    const u8* in = data + 3;
    // Each split byte is a share of 255 of what is left, so the parts always add up to the rest.
    // With 100 bytes and split bytes 51 and 102 they are 20, 32 and 48.
    size_t infoSize = rest * data[1] / 255;
    size_t detailsSize = (rest - infoSize) * data[2] / 255;
    size_t blockSize = rest - infoSize - detailsSize;

    GameInfo info("fuzz", 6112);
    filePacket infoPacket;
    Fill(infoPacket, in, infoSize);
    info.ReadFromPacket(infoPacket);
    info.mName = infoPacket.ReadStringValue();
    for (bool live : {false, true}) {
        warPacket p;
        p.WriteHeader(0x30);
        info.WriteLanGameInfo(p, live);
        p.Finalize();
        Check(Utf8Size(info.GetLanGameName(live)) <= GameInfo::MaxLanNameBytes);
    }
    info.GetVersionText();

    // The settings-string codec both ways on the same bytes.
    infoPacket.SetPosition(0);
    filePacket decoded;
    if (infoPacket.ReadStatString(decoded) == 0 && decoded.GetSize() > 0) {
        filePacket encoded;
        encoded.WriteStatString(decoded);
        encoded.SetPosition(0);
        filePacket again;
        Check(encoded.ReadStatString(again) == 0);
        // The first decoding is the reference, not the input bytes, which need not be what the
        // encoder would write.
        Check(again.GetSize() == decoded.GetSize() &&
              std::memcmp(again.GetData(), decoded.GetData(), decoded.GetSize()) == 0);
    }

    GameDetails details;
    filePacket detailsPacket;
    Fill(detailsPacket, in + infoSize, detailsSize);
    details.ReadFromPacket(detailsPacket);
    Check(details.mSlotCount <= GameDetails::MaxSlots);
    WriteBodies(details, info, u8(control >> 2));

    // A download block: its byte count first, then records.
    GameData store;
    filePacket block;
    Fill(block, in + infoSize + detailsSize, blockSize);
    std::unique_ptr<GameDataCursor> resume;
    if (control & 1) {
        // Something held already, as in a resumed download.
        const u8 held[4] = {1, 2, 3, 4};
        for (u32 i = 0; i < (control >> 4); ++i)
            store.Append(i * 100, 4, held);
        resume = std::make_unique<GameDataCursor>();
        store.Seek(*resume, 0);
    }
    const u32 byteCount = (control & 2) ? block.ReadU32() : block.GetRemaining();
    const u32 before = store.mRecordCount;
    // Worked out before the append, which reads from the block. The error covers a block too short
    // for its four-byte count.
    const bool beyond = block.HasError() || byteCount > block.GetRemaining();
    const int result = store.AppendFromPacket(block, byteCount, &resume);
    // A count beyond the block appends nothing at all.
    if (beyond && byteCount > 0)
        Check(result == GameData::PacketTruncated && store.mRecordCount == before);
    // Closes the store, so nothing can be appended after this.
    WalkData(store);

    GameRecord record{u32(size)};
    record.mName = info.mName;
    const wxString fileName = record.MakeFileName(".zvk");
    Check(fileName.utf8_str().length() <= GameRecord::MaxFileNameBytes);
    Check(fileName.Find('/') == wxNOT_FOUND);
    return 0;
}
