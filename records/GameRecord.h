#pragma once

#include "records/GameData.h"
#include "records/GameDataCursor.h"
#include "records/GameDetails.h"
#include "records/GameInfo.h"
#include "records/GameStatus.h"
#include "records/Types.h"

#include <wx/string.h>

#include <memory>

// Download phase (GameRecord::mPhase).
enum GamePhase : u32 {
    PhaseListed = 0,
    PhaseDetails = 1,
    PhaseDelaying = 2,
    PhaseReceiving = 3,
    PhaseFinished = 4,
    PhaseBroken = 5,
};

// Subscription state (GameRecord::mSubscription).
enum SubscriptionState : u32 {
    SubscriptionNone = 0,
    SubscriptionDetailsRequested = 1,
    SubscriptionDetails = 2,
    SubscriptionDataRequested = 3,
    SubscriptionStarted = 4,
    SubscriptionFinished = 5,
};

// LAN offer state (GameRecord::mOffer).
enum OfferState : u32 {
    OfferNone = 0,
    OfferAuto = 1,
    OfferUserOn = 2,
    OfferUserOff = 3,
};

// Where a record came from (GameRecord::mSource).
enum GameSource : u32 {
    SourceFile = 1,
    SourceReplay = 2,
    SourceServer = 3,
};

// One game the client knows, listed by the server or loaded from a file; it
// owns the game's information, details and data.
class GameRecord
{
public:
    // Longest file name MakeFileName gives, in UTF-8 bytes.
    static constexpr size_t MaxFileNameBytes = 255;

    explicit GameRecord(u32 id);
    ~GameRecord();
    GameRecord(const GameRecord&) = delete;
    GameRecord& operator=(const GameRecord&) = delete;

    // Information valid, details complete and data closed.
    bool IsComplete() const;
    // mStartTime in local time, "%Y-%m-%d %H:%M:%S"; empty without valid information.
    wxString GetStartTimeText() const;
    // "[%08X]" id + title + extension, safe as a file name and at most 255 bytes.
    wxString MakeFileName(const wxString& extension) const;
    // Replaces the data; the resume cursor belonged to the old one and goes with it.
    void SetGameData(std::unique_ptr<GameData> data);

    // Writes the record's recorded-game file into the folder ("." when empty).
    // A file of that name is replaced only by a file written whole. False when
    // there is nothing to save (SaveBody) or the file could not be written.
    bool SaveToDirectory(const wxString& directory) const;
    // Appends the file body: the record's fields and its three sections. False,
    // with nothing written, unless all three parts exist and data has arrived.
    bool SaveBody(Packet& packet) const;
    // Fills this fresh record from a recorded-game file or a Warcraft III
    // replay (told by its magic); the error text, or empty.
    wxString LoadFile(const wxString& path);
    // Reads a plain body at the cursor; the error text, or empty.
    wxString LoadBody(Packet& body, u32 version);
    // Reads a Warcraft III replay into this fresh record; the error text, or empty.
    wxString LoadReplayFile(const wxString& path);
    // Builds the three parts and the record's fields from decompressed replay
    // data; the error text, or empty.
    wxString ParseReplayData(Packet& data, u32 patch, u32 product);

    u32 mId;
    wxString mName;
    wxString mComment = "None";
    // Seconds since 1970-01-01 UTC.
    u32 mStartTime = 0;
    wxString mStreamer;
    u32 mPhase = PhaseListed;
    u32 mStatus = StatusComingUp;
    // Streaming delay in seconds, and the wall-clock second at which it ends.
    u32 mStartDelay = 0;
    u32 mDelayEndTime = 0;
    // Length in milliseconds, and the wall-clock second it was taken.
    u32 mLength = 0;
    u32 mLengthTime = 0;
    wxString mGreeting;
    wxString mNotice;
    u32 mNoticeInterval = 0;
    // Reading position while a broken download is received again.
    std::unique_ptr<GameDataCursor> mResumeCursor;
    u32 mStale = 0;
    u32 mSubscription = SubscriptionNone;
    u32 mOffer = OfferNone;
    u32 mSource = 0;
    std::unique_ptr<GameInfo> mGameInfo;
    std::unique_ptr<GameDetails> mGameDetails;
    std::unique_ptr<GameData> mGameData;
};
