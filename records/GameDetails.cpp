/*
 * Moves one game's details between the broadcast server's form, a recorded-game section, Warcraft
 * III replay data and the W3GS message bodies for a joining client. The readers fill the slot and
 * player tables, which are tied by player id: a slot names its id in mPid, and the player's
 * mSlotIndex points back. The look-ups answer a bad slot or id with entry 0 instead of failing.
 * Replay data is read in two stages, first with playerRecordOnly, then the other players and the
 * game start, and the second stage marks the state complete.
 */
#include "records/GameDetails.h"

#include "records/Clock.h"
#include "records/FileFormats.h"
#include "records/PacketFields.h"

#include <wx/log.h>

#include <algorithm>

u8 GameDetails::ClampSlotCount(u32 count)
{
    if (count <= MaxSlots)
        return u8(count);
    wxLogMessage("Game details with %u slots: only the first %u are used", count, MaxSlots);
    return u8(MaxSlots);
}

u32 GameDetails::CountObservers() const
{
    u32 count = 0;
    for (const SlotRecord& slot : mSlots)
        if (slot.IsObserver())
            ++count;
    return count;
}

const PlayerRecord& GameDetails::GetPlayerOfSlot(u32 slot) const
{
    if (slot >= MaxSlots || mSlots[slot].mPid >= MaxPlayers)
        return mPlayers[0];
    return mPlayers[mSlots[slot].mPid];
}

PlayerRecord& GameDetails::GetPlayerOfSlot(u32 slot)
{
    return const_cast<PlayerRecord&>(static_cast<const GameDetails*>(this)->GetPlayerOfSlot(slot));
}

// A stored mSlotIndex from 0 to 11 is used without comparing the slot's mPid, so code that moves a
// player must update the index too. Otherwise the first matching slot is found and stored for the
// next call. A result of 0 may mean not found; IsObserverPid compares mPid for that reason.
u32 GameDetails::FindSlotOfPlayer(u8 pid) const
{
    if (pid == 0 || pid >= MaxPlayers)
        return 0;
    const PlayerRecord& player = mPlayers[pid];
    if (player.mSlotIndex >= 0 && u32(player.mSlotIndex) < MaxSlots)
        return u32(player.mSlotIndex);
    for (u32 i = 0; i < MaxSlots; ++i) {
        if (mSlots[i].mPid == pid) {
            player.mSlotIndex = i32(i);
            return i;
        }
    }
    return 0;
}

const SlotRecord& GameDetails::GetSlotOfPlayer(u8 pid) const
{
    return mSlots[FindSlotOfPlayer(pid)];
}

SlotRecord& GameDetails::GetSlotOfPlayer(u8 pid)
{
    return mSlots[FindSlotOfPlayer(pid)];
}

bool GameDetails::IsObserverPid(u8 pid) const
{
    // The look-up falls back to slot 0, which may hold another player's slot.
    const SlotRecord& slot = GetSlotOfPlayer(pid);
    return slot.mPid == pid && slot.IsObserver();
}

// Tries the local id, then id 1, then the first observer slot. With no observer at all the local
// id comes back, though it is no observer's.
u8 GameDetails::GetObserverPid() const
{
    if (IsObserverPid(mLocalPid))
        return mLocalPid;
    if (IsObserverPid(1))
        return 1;
    for (const SlotRecord& slot : mSlots)
        if (slot.IsObserver())
            return slot.mPid;
    return mLocalPid;
}

// n counts from 0 over the observers in slot order, leaving out the own id and those who have
// left, whose mLeftTime is 0 or more. With observers 3, 5 and 7 present and 3 as the own id, n = 1
// gives 7 and n = 2 falls through to the players.
u8 GameDetails::GetOtherObserverPid(u32 n) const
{
    const u8 own = GetObserverPid();
    u32 found = 0;
    for (u32 i = 0; i < MaxSlots; ++i) {
        const SlotRecord& slot = mSlots[i];
        if (!slot.IsObserver() || slot.mPid == own || GetPlayerOfSlot(i).mLeftTime >= 0)
            continue;
        if (found == n)
            return slot.mPid;
        ++found;
    }
    for (const SlotRecord& slot : mSlots)
        if (slot.IsPlayer() && slot.mPid != own)
            return slot.mPid;
    return 0;
}

// The server form and the file section differ only in where the SHA-1 lies.
void GameDetails::WriteMapCheckFields(Packet& packet) const
{
    packet.WriteString(mMapPath);
    packet.WriteU32(mMapSize);
    packet.WriteU32(mMapInfo);
    packet.WriteU32(mMapCheckWord);
    packet.WriteU32(mMapCrc);
}

void GameDetails::ReadMapCheckFields(Packet& packet)
{
    ReadField(packet, mMapPath);
    ReadField(packet, mMapSize);
    ReadField(packet, mMapInfo);
    ReadField(packet, mMapCheckWord);
    ReadField(packet, mMapCrc);
}

void GameDetails::WriteTableFields(Packet& packet) const
{
    packet.WriteU32(mDetailsWord1);
    packet.WriteU32(mDetailsWord2);
    packet.WriteU32(mRandomSeed);
    packet.WriteU8(mLayout);
    packet.WriteU8(mStartSpots);
    packet.Write(mHostAddress, AddressSize);
    packet.WriteU8(mSlotCount);
    for (const SlotRecord& slot : mSlots)
        slot.WriteEntry(packet);
    for (const PlayerRecord& player : mPlayers)
        player.WriteEntry(packet);
    packet.WriteU8(mLocalPid);
    packet.WriteString(mDetailsText);
    packet.WriteU32(mState);
}

void GameDetails::ReadTableFields(Packet& packet)
{
    ReadField(packet, mDetailsWord1);
    ReadField(packet, mDetailsWord2);
    ReadField(packet, mRandomSeed);
    ReadField(packet, mLayout);
    ReadField(packet, mStartSpots);
    ReadField(packet, mHostAddress, AddressSize);
    u8 slotCount = mSlotCount;
    ReadField(packet, slotCount);
    mSlotCount = ClampSlotCount(slotCount);
    for (u32 i = 0; i < MaxSlots; ++i) {
        SlotRecord& slot = mSlots[i];
        slot.ReadEntry(packet);
        // The last slot that names an id wins; a larger id names no player.
        if (!packet.HasError() && slot.mPid < MaxPlayers)
            mPlayers[slot.mPid].mSlotIndex = i32(i);
    }
    for (PlayerRecord& player : mPlayers)
        player.ReadEntry(packet);
    ReadField(packet, mLocalPid);
    ReadField(packet, mDetailsText);
    ReadField(packet, mState);
}

// The SHA-1 is optional and recognised only by bytes left after the table fields, so it has to
// stay last in this form.
void GameDetails::ReadFromPacket(Packet& packet)
{
    ReadMapCheckFields(packet);
    ReadTableFields(packet);
    if (!packet.HasError() && packet.GetRemaining() > 0) {
        // Read into a local buffer first, so that a failed read, say with 12 bytes left, leaves
        // mMapSha1 and mHasMapSha1 as they were.
        u8 sha1[Sha1Size];
        packet.Read(sha1, Sha1Size);
        // A hash cut short is no hash.
        if (!packet.HasError()) {
            std::copy(sha1, sha1 + Sha1Size, mMapSha1);
            mHasMapSha1 = true;
        }
    }
}

bool GameDetails::SaveSection(Packet& packet) const
{
    GameDetailsSection().Write(packet, *this);
    return !packet.HasWriteError();
}

wxString GameDetails::LoadSection(Packet& packet, u32 version)
{
    if (!GameDetailsSection().Read(packet, *this, version))
        return "Invalid GameDetails start";
    return wxString();
}

namespace {

// Replay records of the players and of the game start.
constexpr u8 ReplayPlayerRecord = 0x16;
constexpr u8 ReplayGameStartRecord = 0x19;

wxString PlayerIdError(u32 pid)
{
    return wxString::Format("Replay format error: player id %u", unsigned(pid));
}

} // namespace

// Expects the cursor just past the record's id byte and reads the player id, the name and a
// length-prefixed block that is stepped over.
wxString GameDetails::ReadReplayPlayer(Packet& data)
{
    const u8 pid = data.ReadU8();
    // Ended data gives no error text here: the full form of ReadFromReplay finds it through
    // HasError, while with playerRecordOnly the caller has to check the packet.
    if (data.HasError())
        return wxString();
    if (pid >= MaxPlayers)
        return PlayerIdError(pid);
    PlayerRecord& player = mPlayers[pid];
    data.ReadTerminatedString(player.mName);
    player.mPresent = true;
    player.mJoinCounter = 0;
    std::fill(player.mAddress1, player.mAddress1 + PlayerRecord::AddressSize, 0);
    std::fill(player.mAddress2, player.mAddress2 + PlayerRecord::AddressSize, 0);
    data.Skip(data.ReadU8());
    return wxString();
}

wxString GameDetails::ReadFromReplay(Packet& data, bool playerRecordOnly)
{
    if (playerRecordOnly)
        return ReadReplayPlayer(data);

    // An id that cannot be read, because the data has ended, is none of them.
    u8 id = data.ReadU8();
    while (id == ReplayPlayerRecord && !data.HasError()) {
        const wxString error = ReadReplayPlayer(data);
        if (!error.empty())
            return error;
        data.Skip(4);
        id = data.ReadU8();
    }
    if (data.HasError() || id != ReplayGameStartRecord)
        return "Replay format error (A)";

    data.Skip(2);
    const u8 count = data.ReadU8();
    // Refused rather than clamped: reading 12 entries of a longer table would leave the cursor on
    // a slot entry, and the seed would be read from there.
    if (count > MaxSlots)
        return wxString::Format("Replay format error: %u slots", unsigned(count));
    mSlotCount = count;
    for (u32 i = 0; i < mSlotCount; ++i) {
        SlotRecord& slot = mSlots[i];
        slot.ReadSlotBytes(data);
        // Leaves before mPid is tested, so cut-off data ends as error (A) below and not as a false
        // player id error.
        if (data.HasError())
            break;
        slot.mPresent = 1;
        if (slot.mPid >= MaxPlayers)
            return PlayerIdError(slot.mPid);
        mPlayers[slot.mPid].mSlotIndex = i32(i);
    }
    ReadField(data, mRandomSeed);
    ReadField(data, mLayout);
    ReadField(data, mStartSpots);
    // Data that ends inside the game start record holds no game.
    if (data.HasError())
        return "Replay format error (A)";

    // The records read here carry no map check data, so these get the fixed value 1, while path
    // and CRC are left as they are.
    mMapCheckWord = 1;
    mMapSize = 1;
    mMapInfo = 1;
    std::fill(mHostAddress, mHostAddress + AddressSize, 0);
    mLocalPid = 1;
    // Needs the slots filled and mLocalPid already 1: the result is 1 if that id observes, else
    // the first observer, else 1 again as the fallback.
    mLocalPid = GetObserverPid();
    // Set last, so a load that fails above does not mark the record complete, though fields read
    // by then stay changed.
    mState = StateComplete;
    return wxString();
}

// The slot table of svSlotInfoJoin and svSlotInfo.
void GameDetails::WriteSlotTable(warPacket& packet) const
{
    const u32 count = GetTableSlotCount();
    // The 7 is one byte for the count, four for the seed and one each for layout and start spots;
    // it must change with the writes below.
    packet.WriteU16(u16(SlotRecord::WireSize * count + 7)); // length of the rest of the table
    packet.WriteU8(u8(count));
    for (u32 i = 0; i < count; ++i)
        mSlots[i].WriteSlotBytes(packet);
    packet.WriteU32(mRandomSeed);
    packet.WriteU8(mLayout);
    packet.WriteU8(mStartSpots);
}

i32 GameDetails::WritePacketBody(warPacket& packet, u32 type, u8 pid, const wxString& name) const
{
    switch (type) {
    case svSlotInfoJoin:
        WriteSlotTable(packet);
        packet.WriteU8(GetObserverPid());
        packet.Write(mHostAddress, AddressSize);
        return 0;
    case svSlotInfo:
        WriteSlotTable(packet);
        return 0;
    case svPlayerInfo: {
        // An id of 13 or more takes counter and name from record 0, but the id byte still goes out
        // as passed.
        const PlayerRecord& player = mPlayers[pid < MaxPlayers ? pid : 0];
        static const u8 zeros[32] = {};
        packet.WriteU32(player.mJoinCounter);
        packet.WriteU8(pid);
        packet.WriteString(name.empty() ? player.mName : name);
        packet.WriteU16(1);
        packet.Write(zeros, sizeof zeros);
        return 0;
    }
    case svMapCheck:
        packet.WriteU32(mMapCheckWord);
        packet.WriteString(mMapPath);
        packet.WriteU32(mMapSize);
        packet.WriteU32(mMapInfo);
        packet.WriteU32(mMapCrc);
        if (mHasMapSha1)
            packet.Write(mMapSha1, Sha1Size);
        return 0;
    case clReqJoin:
        return 0;
    default:
        return -2;
    }
}

namespace {

wxString FormatAddress(const u8* address)
{
    // Bytes 2 and 3 hold the port with the high byte first: 0x17 and 0xE0 give 23 * 256 + 224 =
    // 6112. The IPv4 address follows in bytes 4 to 7.
    const u32 port = (u32(address[2]) << 8) | address[3];
    return wxString::Format("%03d.%03d.%03d.%03d:%05d", int(address[4]), int(address[5]), int(address[6]),
                            int(address[7]), int(port));
}

} // namespace

wxString GameDetails::GetDumpText() const
{
    wxString text;
    for (u32 i = 0; i < MaxSlots; ++i) {
        const SlotRecord& slot = mSlots[i];
        const PlayerRecord& player = GetPlayerOfSlot(i);
        if (!slot.mPresent || slot.mSlotStatus == SlotRecord::StatusOpen ||
            slot.mSlotStatus == SlotRecord::StatusClosed) {
            text += wxString::Format("Slot%2d: %-15s", int(i), slot.GetStateText());
        } else if (slot.IsComputer()) {
            text += wxString::Format("Slot%2d: %-15s  team:%2d, race:%-10s, col:%2d, handicap:%3d", int(i),
                                     slot.GetStateText(), int(slot.mTeam), slot.GetRaceName(),
                                     int(slot.mColour), int(slot.mHandicap));
        } else if (slot.IsPlayer()) {
            text += wxString::Format(
                "Slot%2d: %-15s  id:%2d, team:%2d, race:%-8s, col:%2d, addr1:%s, addr2:%s, "
                "handicap:%3d",
                int(i), player.mName, int(slot.mPid), int(slot.mTeam), slot.GetRaceName(), int(slot.mColour),
                FormatAddress(player.mAddress1), FormatAddress(player.mAddress2), int(slot.mHandicap));
        } else if (slot.IsObserver()) {
            text +=
                wxString::Format("Slot%2d: %-15s  id:%2d, (Obs)  , race:%-8s, col:%2d, addr1:%s, addr2:%s",
                                 int(i), player.mName, int(slot.mPid), slot.GetRaceName(), int(slot.mColour),
                                 FormatAddress(player.mAddress1), FormatAddress(player.mAddress2));
        } else {
            text += "<error>";
        }
        text += "\n";
    }
    for (u32 pid = 1; pid < MaxPlayers; ++pid) {
        const PlayerRecord& player = mPlayers[pid];
        text += wxString::Format("Player%2d: %s, %-15s, slot:%2d, left:%9d\n", int(pid),
                                 player.mPresent ? "used" : "free", player.mName, player.mSlotIndex,
                                 player.mLeftTime);
    }
    return text;
}

namespace {

// Sides are the teams 0 to 11; 12 is the observers' team and a computer there,
// like any team above it, takes no part.
constexpr u32 SideTeams = 12;

bool IsSideMember(const SlotRecord& slot)
{
    return (slot.IsPlayer() || slot.IsComputer()) && slot.mTeam < SideTeams;
}

} // namespace

wxString GameDetails::GetTeamsText() const
{
    if (mState != StateComplete)
        return wxString();
    wxString teams[SideTeams];
    wxString observers;
    for (u32 i = 0; i < MaxSlots; ++i) {
        const SlotRecord& slot = mSlots[i];
        if (slot.IsObserver()) {
            observers += GetPlayerOfSlot(i).GetName() + ", ";
        } else if (!IsSideMember(slot)) {
            continue;
        } else if (slot.IsPlayer()) {
            teams[slot.mTeam] += GetPlayerOfSlot(i).GetName() + "(" + slot.GetRaceLetter() + ") + ";
        } else {
            teams[slot.mTeam] += slot.GetStateText() + " (" + slot.GetRaceLetter() + ") + ";
        }
    }
    wxString text;
    for (const wxString& team : teams) {
        if (team.empty())
            continue;
        if (!text.empty())
            text += " -vs- ";
        // Each member added a trailing " + " of three characters: "Alpha(H) + Beta(O) + " becomes
        // "Alpha(H) + Beta(O)". Empty teams are skipped above, so the length is at least 3.
        text += team.Left(team.length() - 3);
    }
    if (!observers.empty())
        text += "  Obs: " + observers.Left(observers.length() - 2);
    return text;
}

// Numbers the sides from 1 in order of appearance, and each side's members from 1, so that side 0
// means a slot that is not recoloured. Slots with teams 3, 0, 3 get sides 1, 2, 1 and positions 1,
// 1, 2; that makes three members with at most two on a side, so the second table applies and gives
// colours 5, 2 and 0.
void GameDetails::AssignSlotColours()
{
    u32 members[SideTeams] = {};
    u32 sideOfTeam[SideTeams] = {};
    u32 side[MaxSlots] = {};
    u32 position[MaxSlots] = {};
    u32 sides = 0;
    u32 total = 0;
    u32 largest = 0;
    for (u32 i = 0; i < MaxSlots; ++i) {
        const SlotRecord& slot = mSlots[i];
        if (!IsSideMember(slot))
            continue;
        u32 team = slot.mTeam;
        if (members[team]++ == 0)
            sideOfTeam[team] = ++sides;
        ++total;
        if (members[team] > largest)
            largest = members[team];
        side[i] = sideOfTeam[team];
        position[i] = members[team];
    }
    // Both colour tables have two rows, so a third side would index past them; such a game keeps
    // the colours it has.
    if (sides > 2)
        return;

    if (total <= 2 && largest <= 1) {
        // Colour 1 twice in the first list: it comes two times in three.
        static const u8 duelColours[2][3] = {{1, 2, 1}, {4, 5, 7}};
        // Each slot draws its own column, and the rows share no colour, so the two sides can't get
        // the same one.
        for (u32 i = 0; i < MaxSlots; ++i)
            if (side[i])
                mSlots[i].mColour = duelColours[side[i] - 1][u32(ProcessRandom()) % 3];
    } else if (total <= 6 && largest <= 3) {
        // Row by side, column by position: the limit of three a side keeps the column within 0 to
        // 2. A larger game, such as four against four, keeps its colours.
        static const u8 teamColours[2][3] = {{5, 0, 7}, {2, 1, 9}};
        for (u32 i = 0; i < MaxSlots; ++i)
            if (side[i])
                mSlots[i].mColour = teamColours[side[i] - 1][position[i] - 1];
    }
}
