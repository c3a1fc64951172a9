/*
 * Moves the fixed-size headers of both file kinds between structs and a Packet one field at a
 * time, so struct padding and byte layout in memory never reach the file. The order of the calls
 * is the file layout: a change in a Write needs the same change in its Read. A ReplayHeader has to
 * be read before its ReplaySubheader, because its version picks the subheader's layout.
 */
#include "records/FileFormats.h"

#include "records/GameInfo.h"
#include "records/PacketFields.h"

#include <cstring>

RecordedGameHeader::RecordedGameHeader()
{
    std::memcpy(mMagic, RecordedGame::Magic, sizeof mMagic);
}

void RecordedGameHeader::Write(Packet& packet) const
{
    // 24 bytes of magic and six 32-bit fields make up the 48 bytes of HeaderSize.
    packet.Write(mMagic, sizeof mMagic);
    packet.WriteU32(mFormatVersion);
    packet.WriteU32(mHeaderSize);
    packet.WriteU32(mFileLength);
    packet.WriteU32(mConstantOne);
    packet.WriteU32(mBodySize);
    packet.WriteU32(mConstantZero);
}

void RecordedGameHeader::Read(Packet& packet)
{
    ReadField(packet, mMagic, sizeof mMagic);
    ReadField(packet, mFormatVersion);
    ReadField(packet, mHeaderSize);
    ReadField(packet, mFileLength);
    ReadField(packet, mConstantOne);
    ReadField(packet, mBodySize);
    ReadField(packet, mConstantZero);
}

// The constructor fills in the magic and a short read leaves it there, so this is also true after
// reading an empty packet; the packet's error flag has to be checked as well.
bool RecordedGameHeader::HasMagic() const
{
    return std::memcmp(mMagic, RecordedGame::Magic, RecordedGame::MagicSize) == 0;
}

void RecordedGameSubheader::Write(Packet& packet) const
{
    packet.WriteU32(mProduct);
    packet.WriteU32(mPatch);
    packet.WriteU16(mZeroWord1);
    packet.WriteU16(mZeroWord2);
    packet.WriteU32(mGameLength);
    packet.WriteU32(mZeroLong);
}

void RecordedGameSubheader::Read(Packet& packet)
{
    ReadField(packet, mProduct);
    ReadField(packet, mPatch);
    ReadField(packet, mZeroWord1);
    ReadField(packet, mZeroWord2);
    ReadField(packet, mGameLength);
    ReadField(packet, mZeroLong);
}

ReplayHeader::ReplayHeader()
{
    std::memcpy(mMagic, Replay::Magic, sizeof mMagic);
}

void ReplayHeader::Write(Packet& packet) const
{
    // 28 bytes of magic and five 32-bit fields, again 48 bytes.
    packet.Write(mMagic, sizeof mMagic);
    packet.WriteU32(mHeaderSize);
    packet.WriteU32(mFileSize);
    packet.WriteU32(mHeaderVersion);
    packet.WriteU32(mDataSize);
    packet.WriteU32(mBlockCount);
}

void ReplayHeader::Read(Packet& packet)
{
    ReadField(packet, mMagic, sizeof mMagic);
    ReadField(packet, mHeaderSize);
    ReadField(packet, mFileSize);
    ReadField(packet, mHeaderVersion);
    ReadField(packet, mDataSize);
    ReadField(packet, mBlockCount);
}

bool ReplayHeader::HasMagic() const
{
    return std::memcmp(mMagic, Replay::Magic, Replay::MagicSize) == 0;
}

u32 ReplayHeader::GetSubheaderSize() const
{
    return mHeaderVersion == 0 ? Replay::SubheaderSizeV0 : Replay::SubheaderSize;
}

void ReplaySubheader::Write(Packet& packet, u32 headerVersion) const
{
    if (headerVersion == 0) {
        packet.WriteU16(mLeadWord);
        // This layout has 16 bits for the patch, so higher bits are dropped, and no room for the
        // product; that makes it 4 bytes shorter, 16 instead of 20.
        packet.WriteU16(u16(mPatch));
    } else {
        packet.WriteU32(mProduct);
        packet.WriteU32(mPatch);
    }
    packet.WriteU16(mBuild);
    packet.WriteU16(mWordAfterBuild);
    packet.WriteU32(mTailWord1);
    packet.WriteU32(mTailWord2);
}

void ReplaySubheader::Read(Packet& packet, u32 headerVersion)
{
    if (headerVersion == 0) {
        ReadField(packet, mLeadWord);
        // The file's 16-bit patch goes into a 32-bit member, so it is read into a local first and
        // taken over only on success; a short packet thus leaves mPatch as it was.
        const u16 patch = packet.ReadU16();
        if (!packet.HasError())
            mPatch = patch;
        // Not in the file, so it is set here even when the packet has run out.
        mProduct = ProductRoc;
    } else {
        ReadField(packet, mProduct);
        ReadField(packet, mPatch);
    }
    ReadField(packet, mBuild);
    ReadField(packet, mWordAfterBuild);
    ReadField(packet, mTailWord1);
    ReadField(packet, mTailWord2);
}

void ReplayBlock::Write(Packet& packet) const
{
    // Both sizes are 16-bit, which limits a block to 65535 bytes, compressed or plain.
    packet.WriteU16(mCompressedSize);
    packet.WriteU16(mSize);
    packet.WriteU32(mUnused);
}

void ReplayBlock::Read(Packet& packet)
{
    ReadField(packet, mCompressedSize);
    ReadField(packet, mSize);
    ReadField(packet, mUnused);
}

wxString DataSizeMismatch(u32 expected, u32 obtained)
{
    return wxString::Format("DataSize mismatch: %u bytes expected but %u bytes read", expected, obtained);
}
