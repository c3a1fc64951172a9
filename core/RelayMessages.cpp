/*
 * Turns the relay protocol's messages into packets and back. Each Write clears the packet, puts
 * the header in front, adds the fields and finalizes the length, so one packet object can serve
 * for message after message. The Read methods take fields from the packet's current position, and
 * several stop where a larger payload begins, which the caller then reads from the same packet.
 * The order of the calls is the wire layout, so moving one changes the protocol.
 */
#include "core/RelayMessages.h"

#include "records/PacketFields.h"

namespace {

// The header first; Finalize fills in the length once the body is there.
void Begin(zvkPacket& packet, u8 type)
{
    // Without this, the bytes of an earlier message would stand before the new header.
    packet.Clear();
    packet.WriteHeader(type);
}

// False when the message is too long or lost bytes to a failed allocation.
bool End(zvkPacket& packet)
{
    return packet.Finalize() && !packet.HasWriteError();
}

} // namespace

bool clRelayVersion::Write(zvkPacket& packet) const
{
    Begin(packet, kType);
    packet.WriteU8(1);
    packet.WriteU32(mVersion);
    return End(packet);
}

bool clLogin::Write(zvkPacket& packet) const
{
    Begin(packet, kType);
    packet.WriteString(kClientTitle);
    packet.WriteU32(mClientVersion);
    packet.WriteU8(1);
    packet.WriteU32(mRelayVersion);
    packet.WriteString(mUser);
    packet.WriteString(mPassword);
    return End(packet);
}

bool clGameListRequest::Write(zvkPacket& packet) const
{
    Begin(packet, kType);
    packet.WriteU32(kFiller);
    return End(packet);
}

bool clGameInfoRequest::Write(zvkPacket& packet) const
{
    Begin(packet, kType);
    packet.WriteU32(mGameId);
    return End(packet);
}

// The body is two 32-bit words: game 7 with details sends 7, then 1.
bool clSubscribe::Write(zvkPacket& packet) const
{
    Begin(packet, kType);
    packet.WriteU32(mGameId);
    packet.WriteU32(mDetails);
    return End(packet);
}

bool clUnsubscribe::Write(zvkPacket& packet) const
{
    Begin(packet, kType);
    packet.WriteU32(mGameId);
    return End(packet);
}

bool clGameDataAck::Write(zvkPacket& packet) const
{
    Begin(packet, kType);
    packet.WriteU32(mGameId);
    packet.WriteU32(mBlockTag);
    packet.WriteU32(mByteCount);
    return End(packet);
}

bool clEchoReply::Write(zvkPacket& packet) const
{
    Begin(packet, kType);
    packet.WriteU32(mValue);
    return End(packet);
}

void svRelayVersion::Read(Packet& packet)
{
    ReadField(packet, mVersion);
}

// The message has three shapes: a refusal with its reason, an acceptance that ends at the URL, and
// an acceptance followed by the page fields.
void svLogin::Read(Packet& packet)
{
    ReadField(packet, mAccepted);
    // A packet without the flag byte leaves mAccepted at 0, so without this test it would go on to
    // read a reason.
    if (packet.HasError())
        return;
    if (mAccepted == 0) {
        ReadField(packet, mReason);
        return;
    }
    ReadField(packet, mSoftware);
    ReadField(packet, mServerVersion);
    ReadField(packet, mTitle);
    ReadField(packet, mMotd);
    ReadField(packet, mIrcHost);
    ReadField(packet, mIrcPort);
    ReadField(packet, mIrcChannel);
    ReadField(packet, mUrl);
    // Bytes left after an error-free URL are what announces the pages. The flag is set before they
    // are read, so a message cut short within them still has it set, and the fields not read keep
    // their values.
    mHasPages = !packet.HasError() && packet.GetRemaining() > 0;
    if (!mHasPages)
        return;
    ReadField(packet, mPagesWord);
    ReadField(packet, mNewsUrl);
    ReadField(packet, mBannerUrl);
    ReadField(packet, mPageFlags);
    ReadField(packet, mPopupWidth);
    ReadField(packet, mPopupHeight);
    ReadField(packet, mPopupUrl);
}

void svGameList::Read(Packet& packet)
{
    ReadField(packet, mUnused1);
    ReadField(packet, mUnused2);
    ReadField(packet, mCount);
}

// Reads into a local entry and copies it only when all four fields arrived, so a failed read
// leaves the caller's entry unchanged. If a list announces 3 entries but holds 2, the third call
// returns false.
bool svGameListEntry::Read(Packet& packet)
{
    svGameListEntry entry;
    ReadField(packet, entry.mGameId);
    ReadField(packet, entry.mStatus);
    ReadField(packet, entry.mStartTime);
    ReadField(packet, entry.mName);
    if (packet.HasError())
        return false;
    *this = entry;
    return true;
}

// Must follow ReadId on the same packet, and leaves it at the game information. The split lets a
// caller look up the game between the two calls.
void svGameInfo::ReadHead(Packet& packet)
{
    ReadField(packet, mPlayers);
    ReadField(packet, mStreamer);
    ReadField(packet, mLength);
    ReadField(packet, mGreeting);
    ReadField(packet, mNotice);
    ReadField(packet, mNoticeInterval);
    ReadField(packet, mUnused);
}

void svGameInfo::ReadId(Packet& packet)
{
    ReadField(packet, mGameId);
}

// If the flag is missing, mAccepted stays 0, which HandleSubscribe treats as a refusal.
void svSubscribe::Read(Packet& packet)
{
    ReadField(packet, mGameId);
    ReadField(packet, mAccepted);
}

void svUnsubscribe::Read(Packet& packet)
{
    ReadField(packet, mGameId);
}

void svGameDetails::Read(Packet& packet)
{
    ReadField(packet, mGameId);
}

void svGameStart::Read(Packet& packet)
{
    ReadField(packet, mGameId);
    ReadField(packet, mRandomSeed);
    ReadField(packet, mDelay);
    ReadField(packet, mStartTime);
}

// The two unused words must still be read, or the records after them would be taken from the wrong
// position.
void svGameData::Read(Packet& packet)
{
    ReadField(packet, mGameId);
    ReadField(packet, mBlockTag);
    ReadField(packet, mByteCount);
    ReadField(packet, mUnused1);
    ReadField(packet, mUnused2);
}

void svGameFinished::Read(Packet& packet)
{
    ReadField(packet, mGameId);
    ReadField(packet, mRecordCount);
}

void svEchoRequest::Read(Packet& packet)
{
    ReadField(packet, mValue);
}

void svError::Read(Packet& packet)
{
    ReadField(packet, mCode);
    // An empty message also leaves mCode at 0, so the error test is needed before expecting a
    // text.
    if (!packet.HasError() && mCode == 0)
        ReadField(packet, mText);
}

// Code 0 gives the server's own text and codes 1 to 9 a fixed one. Other codes show their number,
// such as "Unknown error 12".
wxString svError::GetMessageText() const
{
    switch (mCode) {
    case 0:
        return mText;
    case 1:
        return "Error: Login not allowed. You are most likely banned or unknown.";
    case 2:
        return "Error: Invalid password.";
    case 3:
        return "Error: Packet error. Please report to the Zarvokast dev team. Please attach the log.";
    case 4:
        return "Error: Invalid version. Please download the latest Zarvokast client from our website.";
    case 5:
        return "Error: You are already logged in. Multiple logins with the same account are disabled.";
    case 6:
        return "Error: Out of order packet received. Please report to the Zarvokast dev team. Please attach "
               "the log.";
    case 7:
        return "Error: Server is full! Try again later!";
    case 8:
        return "Error: Internal server error, report to Zarvokast dev team!";
    case 9:
        return "Error: Out of sequence data block received, report to Zarvokast dev team!";
    default:
        return wxString::Format("Unknown error %i. Report to Zarvokast team!", int(mCode));
    }
}

void svMessage::Read(Packet& packet)
{
    ReadField(packet, mText);
}
