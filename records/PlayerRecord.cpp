/*
 * Writes and reads a player's entry in one fixed field order; nothing in the bytes names a field,
 * so both methods must change together.
 */
#include "records/PlayerRecord.h"

#include "records/PacketFields.h"

void PlayerRecord::WriteEntry(Packet& packet) const
{
    packet.WriteU8(mPresent ? 1 : 0);
    packet.WriteU32(mJoinCounter);
    packet.WriteString(mName);
    packet.Write(mAddress1, AddressSize);
    packet.Write(mAddress2, AddressSize);
}

// mSlotIndex and mLeftTime are not carried and keep their values.
void PlayerRecord::ReadEntry(Packet& packet)
{
    ReadFlag(packet, mPresent);
    ReadField(packet, mJoinCounter);
    ReadField(packet, mName);
    ReadField(packet, mAddress1, AddressSize);
    ReadField(packet, mAddress2, AddressSize);
}
