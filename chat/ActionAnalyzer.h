#pragma once

#include "chat/ActionNameTable.h"
#include "records/Types.h"

#include <wx/arrstr.h>

#include <vector>

class ClientConnection;
class GameDetails;
class wxString;

// The time increment of a time slot (the u16 at offset 4 of an svInGameData),
// 0 for any other message.
u16 GetActionTimeIncrement(const u8* bytes, u32 size);

// The action analyser of one ClientConnection, which owns it. Every message
// the connection replays passes it: it turns the recorded game into
// commentary lines, filters chat, drops the leaves that precede all other
// data and edits time slots in place, rewriting their length and checksum.
// GUI thread only.
class ActionAnalyzer
{
public:
    // What the caller does with the message and the lines.
    enum Result {
        ResultSend = 0,         // send the (edited) message, the lines as commentary
        ResultObserverChat = 1, // drop it; the lines are observers' chat
        ResultDrop = 2,         // drop it (a suppressed leave; no lines)
    };
    // The first block of a time slot, after its increment and checksum.
    static constexpr u32 kFirstBlock = 8;
    static constexpr u32 kBlockHeader = 3;
    // Shorter time slots hold no action and are passed as they are.
    static constexpr u32 kMinWalkedSlot = 11;
    // Player ids that have a name and a table.
    static constexpr u32 kPlayerIds = 13;

    explicit ActionAnalyzer(ClientConnection* owner);
    ActionAnalyzer(const ActionAnalyzer&) = delete;
    ActionAnalyzer& operator=(const ActionAnalyzer&) = delete;

    // Analyses and edits the message of size bytes at the start of buffer,
    // which holds capacity bytes: no edit goes past them or past what the
    // message's u16 length can say. Appends commentary to lines.
    int AnalyzeActionBlock(u8* buffer, u32& size, u32 capacity, wxArrayString& lines);

    // Gives the action of length bytes at action a block of its own with the
    // block's player id (up to two new block headers); action follows its
    // bytes. False, with nothing changed, when the slot has no room for that.
    bool IsolateAction(u8*& action, u32 length);
    // Removes the action from the slot. Afterwards action + length is where
    // the walk goes on: the end of the (now empty) block.
    void DeleteAction(u8*& action, u32& length);

    // What one action of a walked block yields: commentary, a ping to append,
    // the day clock held over a pause, an edit (through IsolateAction and
    // DeleteAction, which move action and may set length to 0). pid is the
    // block's, below 13; the action lies wholly inside its block.
    void AnalyzeAction(u8*& action, u32 pid, u32& length);

    // A run of bytes to append to the current time slot after its last block
    // (a whole action block); appended in the order added.
    void AddInsert(std::vector<u8> run);

private:
    // The walk over the blocks between mPacketStart and mPacketEnd.
    void AnalyzeTimeSlot();
    void WalkBlock();
    void AppendInserts();
    void AnalyzeOrder(const u8* action, u32 pid);
    void AnalyzeAllyOptions(const u8* action, u32 pid);
    void AnalyzeTransfer(const u8* action, u32 pid);
    void AnalyzeTriggerChat(const u8* action, u32 pid, u32 length);
    void AnalyzePing(u8*& action, u32 pid, u32 length);
    // The name of the player in the slot an action names; false for a slot
    // of 12 or more, which names no one.
    bool NameOfSlot(u32 slot, wxString& name) const;
    int AnalyzeChat(u8* buffer, u32 size, wxArrayString& lines);
    int AnalyzePlayerLeft(const u8* buffer, u32 size);
    void LogDump(const char* label, const u8* bytes, u32 size) const;
    // The name in the game's player record of the id; empty for an id of 13
    // or more, or a game without details.
    wxString PlayerName(u32 pid) const;
    bool IsObserver(u32 pid) const;
    const GameDetails* Details() const;
    bool Verbose() const;
    // Moves the bytes from at to the end of the packet up by 3, making room
    // for a block header at at.
    void OpenHeader(u8* at);

    // One per player id: each player's orders are counted apart.
    ActionNameTable mTables[kPlayerIds];
    ClientConnection* mOwner;
    std::vector<std::vector<u8>> mInserts;
    wxArrayString* mLines = nullptr;
    u8* mBlockStart = nullptr;
    u8* mBlockEnd = nullptr;
    u8* mPacketStart = nullptr;
    u8* mPacketEnd = nullptr;
    // The end of what the buffer can hold of this slot.
    u8* mPacketLimit = nullptr;

    friend class ActionAnalyzerTestAccess;
};
