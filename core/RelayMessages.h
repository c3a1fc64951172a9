#pragma once

#include "records/Packet.h"
#include "records/Types.h"

#include <wx/string.h>

// The relay protocol's messages, one struct per message with its fields in
// wire order. The client writes the cl messages and reads the sv messages;
// each Write builds one whole framed message in the cleared packet (false
// when it cannot be sent whole), each Read
// takes the fields at the cursor and keeps a field that could not be read.

// The raw hello before the first framed message, both ways.
constexpr u32 kLogonHelloSize = 4;

struct clRelayVersion
{
    static constexpr u8 kType = 0x00;
    u32 mVersion = 0;
    bool Write(zvkPacket& packet) const;
};

struct clLogin
{
    static constexpr u8 kType = 0x01;
    static constexpr const char* kClientTitle = "Zarvokast - Client";
    u32 mClientVersion = 0;
    // As the server sent it in svRelayVersion.
    u32 mRelayVersion = 0;
    wxString mUser;
    wxString mPassword;
    bool Write(zvkPacket& packet) const;
};

struct clGameListRequest
{
    static constexpr u8 kType = 0x20;
    static constexpr u32 kFiller = 0xDEADC0DE;
    bool Write(zvkPacket& packet) const;
};

struct clGameInfoRequest
{
    static constexpr u8 kType = 0x21;
    u32 mGameId = 0;
    bool Write(zvkPacket& packet) const;
};

struct clSubscribe
{
    static constexpr u8 kType = 0x22;
    u32 mGameId = 0;
    // 1 asks for the details, 0 for the start and the data.
    u32 mDetails = 0;
    bool Write(zvkPacket& packet) const;
};

struct clUnsubscribe
{
    static constexpr u8 kType = 0x23;
    u32 mGameId = 0;
    bool Write(zvkPacket& packet) const;
};

struct clGameDataAck
{
    static constexpr u8 kType = 0x26;
    u32 mGameId = 0;
    u32 mBlockTag = 0;
    // Bytes of game data held after the block.
    u32 mByteCount = 0;
    bool Write(zvkPacket& packet) const;
};

struct clEchoReply
{
    static constexpr u8 kType = 0x28;
    u32 mValue = 0;
    bool Write(zvkPacket& packet) const;
};

struct svRelayVersion
{
    static constexpr u8 kType = 0x00;
    u32 mVersion = 0;
    void Read(Packet& packet);
};

struct svLogin
{
    static constexpr u8 kType = 0x01;
    u8 mAccepted = 0;
    // Refused: the reason alone follows.
    wxString mReason;
    wxString mSoftware;
    u32 mServerVersion = 0;
    wxString mTitle;
    wxString mMotd;
    wxString mIrcHost;
    u16 mIrcPort = 0;
    wxString mIrcChannel;
    wxString mUrl;
    // The server's pages, only when bytes follow the URL.
    bool mHasPages = false;
    u32 mPagesWord = 0;
    wxString mNewsUrl;
    wxString mBannerUrl;
    u8 mPageFlags = 0;
    u16 mPopupWidth = 0;
    u16 mPopupHeight = 0;
    wxString mPopupUrl;
    void Read(Packet& packet);
};

struct svGameList
{
    static constexpr u8 kType = 0x20;
    u32 mUnused1 = 0;
    u32 mUnused2 = 0;
    u32 mCount = 0;
    // The entries follow (svGameListEntry).
    void Read(Packet& packet);
};

struct svGameListEntry
{
    u32 mGameId = 0;
    // A GameStatus index as the server sent it.
    u8 mStatus = 0;
    u32 mStartTime = 0;
    wxString mName;
    // False when the entry did not fit in the message.
    bool Read(Packet& packet);
};

struct svGameInfo
{
    static constexpr u8 kType = 0x21;
    u32 mGameId = 0;
    wxString mPlayers;
    wxString mStreamer;
    u32 mLength = 0; // ms
    wxString mGreeting;
    wxString mNotice;
    u32 mNoticeInterval = 0; // s
    wxString mUnused;
    // The game information follows in its server form (GameInfo::ReadFromPacket).
    void ReadId(Packet& packet);
    // The fields after the id, for a game the store holds.
    void ReadHead(Packet& packet);
};

struct svSubscribe
{
    static constexpr u8 kType = 0x22;
    u32 mGameId = 0;
    u8 mAccepted = 0;
    void Read(Packet& packet);
};

struct svUnsubscribe
{
    static constexpr u8 kType = 0x23;
    u32 mGameId = 0;
    void Read(Packet& packet);
};

struct svGameDetails
{
    static constexpr u8 kType = 0x24;
    u32 mGameId = 0;
    // The game details follow in their server form (GameDetails::ReadFromPacket).
    void Read(Packet& packet);
};

struct svGameStart
{
    static constexpr u8 kType = 0x25;
    u32 mGameId = 0;
    u32 mRandomSeed = 0;
    u32 mDelay = 0;     // s
    u32 mStartTime = 0; // s since 1970
    void Read(Packet& packet);
};

struct svGameData
{
    static constexpr u8 kType = 0x26;
    u32 mGameId = 0;
    u32 mBlockTag = 0;
    u32 mByteCount = 0;
    u32 mUnused1 = 0;
    u32 mUnused2 = 0;
    // mByteCount bytes of records follow (GameData::AppendFromPacket).
    void Read(Packet& packet);
};

struct svGameFinished
{
    static constexpr u8 kType = 0x27;
    u32 mGameId = 0;
    u32 mRecordCount = 0;
    void Read(Packet& packet);
};

struct svEchoRequest
{
    static constexpr u8 kType = 0x28;
    u32 mValue = 0;
    void Read(Packet& packet);
};

struct svError
{
    static constexpr u8 kType = 0xF2;
    u8 mCode = 0;
    // Only with code 0.
    wxString mText;
    void Read(Packet& packet);
    // The text shown for the code.
    wxString GetMessageText() const;
};

struct svMessage
{
    static constexpr u8 kType = 0xF3;
    wxString mText;
    void Read(Packet& packet);
};
