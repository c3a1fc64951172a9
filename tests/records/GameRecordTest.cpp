/*
 * Checks the record kept for one game, together with the status, version and UTF-8 helpers. A
 * GameRecord starts with an id and without its parts; the tests attach information, details and
 * data, then ask whether it is complete, which start time it shows and which file name it gets.
 * Time text and the file name of a nameless game both depend on the attached information being
 * valid. Tests that expect a fixed time hold a UtcZone while they run, so the result does not
 * depend on the machine's time zone.
 */
#include "records/GameRecord.h"
#include "records/GameStatus.h"
#include "records/Utf8Text.h"
#include "records/Version.h"
#include "tests/support/UtcZone.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::unique_ptr<GameInfo> ValidInfo()
{
    auto info = std::make_unique<GameInfo>("g", 0);
    // Setting the flag directly saves reading a packet, which is what otherwise makes the
    // information valid.
    info->mValid = true;
    return info;
}

} // namespace

TEST(GameRecord, NewRecord)
{
    GameRecord r(42);
    EXPECT_EQ(r.mId, 42u);
    EXPECT_EQ(r.mComment, "None");
    EXPECT_TRUE(r.mName.empty());
    EXPECT_TRUE(r.mStreamer.empty());
    EXPECT_EQ(r.mPhase, 0u);
    EXPECT_EQ(r.mStatus, 0u);
    EXPECT_EQ(r.mOffer, 0u);
    EXPECT_EQ(r.mSource, 0u);
    EXPECT_EQ(r.mSubscription, 0u);
    EXPECT_EQ(r.mStartTime, 0u);
    // The parts are owned pointers that stay null until attached, so code using a record has to
    // test them first.
    EXPECT_FALSE(r.mGameInfo || r.mGameDetails || r.mGameData || r.mResumeCursor);
    EXPECT_FALSE(r.IsComplete());
}

// A record is complete when its information is valid, its details have state 15 and its data is
// closed. Each row after the first breaks one of these, and that alone makes the answer false.
TEST(GameRecord, IsComplete)
{
    struct Case
    {
        const char* name;
        bool info;
        bool infoValid;
        bool details;
        u32 state;
        bool data;
        bool closed;
        bool complete;
    };
    const Case cases[] = {
        {"everything", true, true, true, 15, true, true, true},
        {"data still open", true, true, true, 15, true, false, false},
        {"no data", true, true, true, 15, false, false, false},
        {"details not complete", true, true, true, 7, true, true, false},
        {"no details", true, true, false, 15, true, true, false},
        {"information not valid", true, false, true, 15, true, true, false},
        {"no information", false, false, true, 15, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRecord r(1);
        if (c.info) {
            r.mGameInfo = std::make_unique<GameInfo>();
            r.mGameInfo->mValid = c.infoValid;
        }
        if (c.details) {
            r.mGameDetails = std::make_unique<GameDetails>();
            r.mGameDetails->mState = c.state;
        }
        if (c.data) {
            r.mGameData = std::make_unique<GameData>();
            const u8 b[] = {1};
            // Holding a byte is not enough: until Close is called the data counts as still
            // growing.
            r.mGameData->Append(0, 1, b);
            if (c.closed)
                r.mGameData->Close();
        }
        EXPECT_EQ(r.IsComplete(), c.complete);
    }
}

TEST(GameRecord, StartTimeText)
{
    UtcZone utc;
    GameRecord r(1);
    r.mStartTime = 1700000000;
    // The start time is set from the beginning, yet the text stays empty until information is
    // attached and marked valid.
    EXPECT_EQ(r.GetStartTimeText(), "");
    r.mGameInfo = std::make_unique<GameInfo>();
    EXPECT_EQ(r.GetStartTimeText(), "");
    r.mGameInfo->mValid = true;
    EXPECT_EQ(r.GetStartTimeText(), "2023-11-14 22:13:20");
}

// The name starts with the id as eight upper-case hex digits, so 42 gives [0000002A]. A nameless
// game with valid information uses its start time, where the colons become dashes as they do in a
// title.
TEST(GameRecord, FileName)
{
    UtcZone utc;
    struct Case
    {
        const char* name;
        wxString title;
        bool validInfo;
        wxString fileName;
    };
    const Case cases[] = {
        {"nameless without information", "", false, "[0000002A].zvk"},
        {"nameless with information", "", true, "[0000002A]2023-11-14 22-13-20.zvk"},
        {"every replaced character", "a:b/c\\d<e>f|g?h*i\"j", false, "[0000002A]a-b_c_d-e-f_g_h_i'j.zvk"},
        {"plain", "Final", false, "[0000002A]Final.zvk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRecord r(42);
        r.mName = c.title;
        r.mStartTime = 1700000000;
        if (c.validInfo)
            r.mGameInfo = ValidInfo();
        EXPECT_EQ(r.MakeFileName(".zvk"), c.fileName);
    }
    GameRecord upper(0xDEADBEEF);
    upper.mName = "x";
    EXPECT_EQ(upper.MakeFileName(".zvk"), "[DEADBEEF]x.zvk");
}

TEST(GameRecord, LongFileNameIsCutToWholeCharacters)
{
    // "[%08X]" and ".zvk" take 14 of the 255 bytes, leaving 241 for the title.
    struct Case
    {
        const char* name;
        wxString title;
        wxString kept;
    };
    // Character counts and byte counts differ here. Of 241 bytes, 2-, 3- and 4-byte characters can
    // each use 240, which keeps 120, 80 and 60 of them.
    const wxString twoByte(wxUniChar(0xE9), 200);     // 400 bytes
    const wxString threeByte(wxUniChar(0x20AC), 100); // 300 bytes
    const wxString fourByte(wxUniChar(0x1F600), 70);  // 280 bytes
    // The 239 letters leave 2 bytes, too few for the next 3-byte character, so the name ends up
    // shorter than the limit.
    const wxString mixed = wxString(wxUniChar('a'), 239) + wxString(wxUniChar(0x20AC), 3);
    const Case cases[] = {
        {"2-byte", twoByte, twoByte.Left(120)},
        {"3-byte", threeByte, threeByte.Left(80)},
        {"4-byte", fourByte, fourByte.Left(60)},
        {"cut before a 3-byte character", mixed, mixed.Left(239)},
        {"replaced characters stay replaced", "?" + wxString(wxUniChar(0xE9), 300),
         "_" + wxString(wxUniChar(0xE9), 120)},
        {"exactly at the limit", wxString(wxUniChar('b'), 241), wxString(wxUniChar('b'), 241)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRecord r(7);
        r.mName = c.title;
        const wxString fileName = r.MakeFileName(".zvk");
        // The limit applies to the UTF-8 form of the whole name, with id and extension included.
        EXPECT_LE(fileName.utf8_str().length(), 255u);
        EXPECT_EQ(fileName, "[00000007]" + c.kept + ".zvk");
    }
}

TEST(GameRecord, ReplacingTheDataReleasesTheResumeCursor)
{
    GameRecord r(1);
    r.mGameData = std::make_unique<GameData>();
    r.mResumeCursor = std::make_unique<GameDataCursor>();
    // SetGameData drops the resume cursor along with the data it replaces. Assigning mGameData
    // directly, as above, does not go through that step, and would leave a cursor made for other
    // data.
    r.SetGameData(std::make_unique<GameData>());
    EXPECT_NE(r.mGameData, nullptr);
    EXPECT_EQ(r.mResumeCursor, nullptr);
}

TEST(GameStatus, NamesColoursAndLiveness)
{
    struct Case
    {
        const char* name;
        StatusColour colour;
        bool live;
    };
    // The rows are in the order of the status numbers, which index StatusNames and StatusColours.
    // A new or moved status needs the same change in all three tables and in IsLiveStatus; now 0
    // to 3 are live.
    const Case cases[StatusCount] = {
        {"Coming up next", {200, 200, 10}, true},
        {"About to start", {200, 200, 10}, true},
        {"Started, delaying...", {10, 180, 10}, true},
        {"Live!", {10, 180, 10}, true},
        {"Completed", {0, 0, 0}, false},
        {"Broken", {200, 10, 10}, false},
        {"Local", {3, 3, 3}, false},
    };
    for (u32 i = 0; i < StatusCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(StatusNames[i], cases[i].name);
        EXPECT_EQ(StatusColours[i], cases[i].colour);
        EXPECT_EQ(IsLiveStatus(i), cases[i].live);
    }
    // A number past the table counts as not live.
    EXPECT_FALSE(IsLiveStatus(200));
}

TEST(Version, TextAndAcceptance)
{
    struct Text
    {
        u32 version;
        const char* text;
    };
    // The top byte is the first number, the middle 16 bits the second and the low byte the third.
    // So 0x10300 has 0 on top and 0x103, or 259, in the middle.
    const Text texts[] = {
        {ClientVersion, "0.97.01"},
        {LogonProtocolVersion, "1.03.00"},
        {RelayProtocolVersion, "1.05.00"},
        {UploadProtocolVersion, "1.06.01"},
        {0x400, "0.04.00"},
        {0x10300, "0.259.00"},
        {0x01000507, "1.05.07"},
    };
    for (const Text& t : texts)
        EXPECT_EQ(VersionToText(t.version), t.text) << std::hex << t.version;

    struct Acceptance
    {
        u32 received;
        u32 expected;
        bool accepted;
    };
    // The low byte is ignored and the upper 24 bits must match exactly. A higher version is
    // refused as well: 0x01000600 does not pass for an expected 1.05.
    const Acceptance cases[] = {
        {0x01000500, RelayProtocolVersion, true},  {0x01000507, RelayProtocolVersion, true},
        {0x010005FF, RelayProtocolVersion, true},  {0x01000600, RelayProtocolVersion, false},
        {0x02000500, RelayProtocolVersion, false}, {0x01010500, RelayProtocolVersion, false},
        {0x010003AB, LogonProtocolVersion, true},  {0x00000000, LogonProtocolVersion, false},
        {0x01000600, UploadProtocolVersion, true},
    };
    for (const Acceptance& c : cases)
        EXPECT_EQ(IsVersionAccepted(c.received, c.expected), c.accepted) << std::hex << c.received;
}

TEST(Utf8Text, SizeAndCut)
{
    const wxString s = wxString::FromUTF8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"); // 1 + 2 + 3 + 4 bytes
    EXPECT_EQ(Utf8Size(s), 10u);
    EXPECT_EQ(Utf8Size(s), s.utf8_str().length());
    const size_t sizes[] = {0, 1, 2, 3, 5, 6, 9, 10, 11};
    // The number of whole characters that fit each size above. Size 5 keeps two characters of 3
    // bytes together, because the third needs 3 more and fits only from size 6.
    const size_t kept[] = {0, 1, 1, 2, 2, 3, 3, 4, 4};
    for (size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(CutToUtf8Size(s, sizes[i]), s.Left(kept[i])) << sizes[i];
}
