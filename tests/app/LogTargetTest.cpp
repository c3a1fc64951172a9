#include "app/LogPanel.h"
#include "app/LogTarget.h"
#include "records/Clock.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/UtcZone.h"
#include "tests/support/gui/GuiMain.h"
#include "tests/support/gui/ModalDialogRecorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/frame.h>
#include <wx/listbox.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// 2023-11-14 22:13:20 UTC.
constexpr i64 kFixedTime = 1700000000;

std::vector<std::string> SplitLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(bytes.substr(start, end - start));
    if (start < bytes.size())
        lines.push_back(bytes.substr(start) + " (no line feed)");
    return lines;
}

} // namespace

// A target on a Log page of its own, in a working directory of its own; the
// target it replaces records what reaches it.
class GuiLogTarget : public testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_GUI();
        mCwd.emplace(mDir.Path().string());
        mVerbose = wxLog::GetVerbose();
        mPrevious.emplace();
        mFrame = new wxFrame(nullptr, wxID_ANY, "log target", wxPoint(40, 40), wxSize(480, 320));
        mPage = new LogPanel(mFrame);
    }

    void TearDown() override
    {
        mTarget.reset();
        delete mFrame;
        mPrevious.reset();
        wxLog::SetVerbose(mVerbose);
        Clock::SetWallTimeSource({});
    }

    // A target on the page's list with the active one as previous, made active.
    void Install()
    {
        mTarget = std::make_unique<LogTarget>(List(), wxLog::GetActiveTarget());
        wxLog::SetActiveTarget(mTarget.get());
    }
    void FixClock(i64 seconds) { Clock::SetWallTimeSource([seconds] { return seconds; }); }
    static void MakeLogDirectory() { ASSERT_TRUE(std::filesystem::create_directory("log")); }

    wxListBox* List() const { return mPage->GetListBox(); }
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> lines;
        for (const wxString& line : List()->GetStrings())
            lines.push_back(line.utf8_string());
        return lines;
    }
    // The names in "log".
    static std::vector<std::string> LogFiles()
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("log", ec))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // The bytes of the one file in "log", empty when there is none.
    static std::string Written()
    {
        std::vector<std::string> names = LogFiles();
        EXPECT_LE(names.size(), 1u);
        return names.empty() ? std::string() : ReadFile("log/" + names[0]);
    }

    TempDir mDir;
    std::optional<WorkingDirectory> mCwd;
    bool mVerbose = false;
    std::optional<LogCapture> mPrevious;
    wxFrame* mFrame = nullptr;
    LogPanel* mPage = nullptr;
    std::unique_ptr<LogTarget> mTarget;
};

// What each level of the toolkit turns into: a line shown and written, or
// none; trace goes to the previous target unchanged.
TEST_F(GuiLogTarget, EachLevelIsShownAndWrittenAsItsRowSays)
{
    struct Case
    {
        const char* name;
        wxLogLevel level;
        bool verbose;
        const char* line; // after the time; null: none here
    };
    const Case cases[] = {
        {"error", wxLOG_Error, false, "[ERROR] x"},
        {"warning", wxLOG_Warning, false, "[WARNING] x"},
        {"message", wxLOG_Message, false, "x"},
        {"status", wxLOG_Status, false, "x"},
        {"info while verbose", wxLOG_Info, true, "x"},
        {"info while not verbose", wxLOG_Info, false, nullptr},
        {"debug while verbose", wxLOG_Debug, true, nullptr},
        {"trace", wxLOG_Trace, true, nullptr},
        {"progress", wxLOG_Progress, false, "x"},
        {"user level", wxLOG_User, false, "x"},
    };
    UtcZone utc;
    FixClock(kFixedTime);
    MakeLogDirectory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mPrevious->lines.clear();
        List()->Clear();
        wxLog::SetVerbose(c.verbose);
        Install();
        wxLogGeneric(c.level, "%s", "x");
        mTarget.reset();
        const std::vector<std::string> none;
        const std::vector<std::string> line = {std::string("[22:13:20] ") + (c.line ? c.line : "")};
        EXPECT_EQ(Shown(), c.line ? line : none);
        EXPECT_EQ(SplitLines(Written()), c.line ? line : none);
        if (c.level == wxLOG_Trace) {
            ASSERT_EQ(mPrevious->lines.size(), 1u);
            EXPECT_EQ(mPrevious->lines[0].level, wxLOG_Trace);
            EXPECT_EQ(mPrevious->lines[0].text, "x");
        } else {
            EXPECT_TRUE(mPrevious->lines.empty()) << "the previous target got the line";
        }
    }
}

// The toolkit ends the program on a fatal error before any target sees it;
// a target would have written the line to the file the child shares.
TEST_F(GuiLogTarget, AFatalErrorEndsTheProgramBeforeTheTargetSeesIt)
{
    MakeLogDirectory();
    Install();
    EXPECT_DEATH(
        {
            ModalDialogRecorder answers;
            wxLogFatalError("%s", "fatal x");
        },
        "");
    wxLogMessage("after");
    mTarget.reset();
    const std::vector<std::string> lines = SplitLines(Written());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("] after"), std::string::npos) << lines[0];
}

// The line is the time of day in brackets, a blank and the text; the file is
// named after the local time at which the target was made.
TEST_F(GuiLogTarget, StampsLinesAndNamesTheFileWithTheLocalTime)
{
    MakeLogDirectory();
    Install();
    wxLogError("%s", "x");
    ASSERT_EQ(Shown().size(), 1u);
    const std::regex line(R"(^\[\d\d:\d\d:\d\d\] \[ERROR\] x$)");
    EXPECT_TRUE(std::regex_match(Shown()[0], line)) << Shown()[0];
    EXPECT_EQ(Written(), Shown()[0] + "\n");
    ASSERT_EQ(LogFiles().size(), 1u);
    EXPECT_TRUE(std::regex_match(LogFiles()[0], std::regex(R"(^zvk\d{6}-\d{6}\.log$)"))) << LogFiles()[0];
    mTarget.reset();
    std::filesystem::remove_all("log");

    // Two hours east of UTC the fixed moment is already the next day.
    LocalZone east("XST-2");
    FixClock(kFixedTime);
    MakeLogDirectory();
    List()->Clear();
    Install();
    wxLogMessage("%s", "y");
    EXPECT_EQ(Shown(), std::vector<std::string>{"[00:13:20] y"});
    EXPECT_EQ(LogFiles(), std::vector<std::string>{"zvk231115-001320.log"});
}

// The file is made readable and writable by everyone, as far as the umask
// lets it.
TEST_F(GuiLogTarget, TheFileIsOpenToEveryoneTheUmaskAllows)
{
    using std::filesystem::perms;
    const struct
    {
        mode_t mask;
        perms expected;
    } cases[] = {
        {0, perms(0666)},
        {022, perms(0644)},
        {077, perms(0600)},
    };
    MakeLogDirectory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        const mode_t previous = umask(c.mask);
        Install();
        umask(previous);
        mTarget.reset();
        ASSERT_EQ(LogFiles().size(), 1u);
        EXPECT_EQ(std::filesystem::status("log/" + LogFiles()[0]).permissions(), c.expected);
        std::filesystem::remove("log/" + LogFiles()[0]);
    }
}

// The list is emptied in one step once it holds more than 10000 lines; the
// file keeps every line.
TEST_F(GuiLogTarget, TheListStartsAgainAfter10001LinesAndTheFileKeepsThemAll)
{
    MakeLogDirectory();
    Install();
    const int limit = int(LogTarget::kListLimit) + 1;
    for (int i = 1; i <= limit; i++)
        wxLogMessage("line %d", i);
    EXPECT_EQ(List()->GetCount(), unsigned(limit));
    wxLogMessage("line %d", limit + 1);
    ASSERT_EQ(List()->GetCount(), 1u);
    EXPECT_TRUE(List()->GetString(0).EndsWith("] line 10002")) << List()->GetString(0);

    const std::string bytes = Written();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\n');
    const std::vector<std::string> lines = SplitLines(bytes);
    ASSERT_EQ(lines.size(), size_t(limit + 1));
    for (int i : {0, 9999, limit})
        EXPECT_NE(lines[size_t(i)].find("] line " + std::to_string(i + 1)), std::string::npos) << lines[size_t(i)];
}

// Without a usable "log" directory there is no file and no word about it;
// the page shows every line.
TEST_F(GuiLogTarget, WithoutAUsableLogDirectoryOnlyThePageHasTheLines)
{
    struct Case
    {
        const char* name;
        void (*prepare)();
        bool (*unchanged)(); // what was there is as it was
    };
    const Case cases[] = {
        {"no log directory", [] {}, [] { return !std::filesystem::exists("log"); }},
        {"log is a file", [] { WriteFile("log", "not a directory"); },
         [] { return ReadFile("log") == "not a directory"; }},
        {"the file's name is taken by a directory",
         [] { std::filesystem::create_directories("log/zvk231114-221320.log"); },
         [] { return LogFiles().size() == 1 && std::filesystem::is_empty("log/zvk231114-221320.log"); }},
    };
    UtcZone utc;
    FixClock(kFixedTime);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("log");
        c.prepare();
        List()->Clear();
        Install();
        wxLogMessage("%s", "x");
        mTarget.reset();
        EXPECT_EQ(Shown(), std::vector<std::string>{"[22:13:20] x"});
        EXPECT_TRUE(mPrevious->lines.empty()) << mPrevious->lines[0].text;
        EXPECT_TRUE(c.unchanged());
        EXPECT_EQ(mDir.List().size(), std::filesystem::exists("log") ? 1u : 0u);
    }
}

// Lines reach the file as UTF-8; one that has no UTF-8 form is shown only.
TEST_F(GuiLogTarget, WritesUtf8AndShowsALineThatHasNoUtf8Form)
{
    MakeLogDirectory();
    Install();
    wxLogMessage("%s", wxString::FromUTF8("caf\xC3\xA9"));
    std::vector<wxString> broken;
    for (wxUint32 code : {0xD800u, 0xDFFFu}) {
        broken.push_back("no form ");
        broken.back() += wxUniChar(code);
        wxLogMessage("%s", broken.back());
    }
    wxLogMessage("%s", "after");
    mTarget.reset();
    ASSERT_EQ(List()->GetCount(), 4u);
    for (size_t i = 0; i < broken.size(); i++)
        EXPECT_TRUE(List()->GetString(unsigned(i + 1)).EndsWith(broken[i])) << i;
    const std::vector<std::string> lines = SplitLines(Written());
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0].substr(11), "caf\xC3\xA9");
    EXPECT_EQ(lines[1].substr(11), "after");
}

// A second target made within the same second replaces the first one's file.
TEST_F(GuiLogTarget, ASecondTargetInTheSameSecondReplacesTheFile)
{
    FixClock(kFixedTime);
    MakeLogDirectory();
    Install();
    wxLogMessage("first run, a longer line than the next");
    mTarget.reset();
    Install();
    wxLogMessage("second run");
    mTarget.reset();
    ASSERT_EQ(LogFiles().size(), 1u);
    const std::vector<std::string> lines = SplitLines(Written());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(11), "second run");
}

// Once the target goes, the one it replaced is active again and gets the lines.
TEST_F(GuiLogTarget, ThePreviousTargetIsActiveAgainAfterTheTarget)
{
    LogCapture* previous = &*mPrevious;
    Install();
    ASSERT_EQ(wxLog::GetActiveTarget(), mTarget.get());
    wxLogMessage("to the page");
    mTarget.reset();
    EXPECT_EQ(wxLog::GetActiveTarget(), previous);
    wxLogMessage("to the previous one");
    EXPECT_EQ(List()->GetCount(), 1u);
    ASSERT_EQ(previous->lines.size(), 1u);
    EXPECT_EQ(previous->lines[0].text, "to the previous one");
}

// The list follows its last line on screen.
TEST_F(GuiLogTarget, TheListShowsItsLastLine)
{
    mFrame->Show();
    ASSERT_TRUE(RunEventLoopUntil([&] { return mFrame->IsShownOnScreen(); }, 10s));
    Install();
    const unsigned count = 500;
    for (unsigned i = 0; i < count; i++)
        wxLogMessage("line %u", i);
    bool last = RunEventLoopUntil(
        [&] {
            const int top = List()->GetTopItem();
            const int page = List()->GetCountPerPage();
            return page > 0 && top > 0 && unsigned(top + page) >= count;
        },
        10s);
    EXPECT_TRUE(last) << "top " << List()->GetTopItem() << ", " << List()->GetCountPerPage() << " per page";
}
