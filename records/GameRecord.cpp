/*
 * Answers whether a game record is whole, names its file and swaps its data. The three parts are
 * owned pointers that may be null, so each test checks the pointer before it looks inside.
 */
#include "records/GameRecord.h"

#include "records/Utf8Text.h"

#include <wx/datetime.h>

GameRecord::GameRecord(u32 id) : mId(id) {}

GameRecord::~GameRecord()
{
    mGameData.reset();
    mGameDetails.reset();
    mGameInfo.reset();
    mResumeCursor.reset();
}

bool GameRecord::IsComplete() const
{
    return mGameInfo && mGameInfo->IsValid() && mGameDetails && mGameDetails->IsValid() && mGameData &&
           mGameData->mClosed;
}

wxString GameRecord::GetStartTimeText() const
{
    if (!mGameInfo || !mGameInfo->IsValid())
        return wxString();
    return wxDateTime(time_t(mStartTime)).Format("%Y-%m-%d %H:%M:%S");
}

wxString GameRecord::MakeFileName(const wxString& extension) const
{
    // An unnamed game is titled by its start time, whose colons the table below turns into dashes:
    // 12:30:05 becomes 12-30-05.
    wxString title = mName.empty() ? GetStartTimeText() : mName;
    static const struct
    {
        char from;
        char to;
    } replacements[] = {
        {':', '-'}, {'/', '_'}, {'\\', '_'}, {'<', '-'},  {'>', '-'},
        {'|', '_'}, {'?', '_'}, {'*', '_'},  {'"', '\''},
    };
    for (const auto& r : replacements)
        title.Replace(wxString(r.from), wxString(r.to));

    const wxString prefix = wxString::Format("[%08X]", mId);
    // The prefix takes 10 bytes, so with ".zvk" the title may fill 255 - 14 = 241. The title alone
    // is cut, which keeps id and extension whole.
    const size_t fixed = Utf8Size(prefix) + Utf8Size(extension);
    if (fixed < MaxFileNameBytes)
        title = CutToUtf8Size(title, MaxFileNameBytes - fixed);
    else
        title.clear();
    return prefix + title + extension;
}

void GameRecord::SetGameData(std::unique_ptr<GameData> data)
{
    mResumeCursor.reset();
    mGameData = std::move(data);
}
