/*
 * Drives a real text field with typed keys, inserted text and focus changes, and checks which
 * commit events come out of it. The fixture builds a new frame for each case, parks the focus on a
 * second field and collects the commits that propagate up to the frame. Build has to run first
 * because it sets the pointers the other helpers use, and typing needs the focus to be in the
 * field under test already. A fatal assertion in a helper ends only that helper, so the tests look
 * at HasFatalFailure before they go on. The trimming is also tested directly, without a window.
 */
#include "app/TextField.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gui/Focus.h"
#include "tests/support/gui/GuiMain.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kFieldId = 4711;

struct Commit
{
    int id;
    // Kept only to compare its address with the field's; the field dies with its frame.
    wxObject* object;
    wxString text;
};

// What the keys leave in a field whose cursor is at the end.
wxString AfterKeys(wxString text, const std::string& keys)
{
    // With "abc" and the keys "\bd\bc" the text goes "ab", "abd", "ab", "abc". A backspace in an
    // empty text does nothing, and Enter adds no character.
    for (char c : keys) {
        if (c == '\b') {
            if (!text.empty())
                text.RemoveLast();
        } else if (c != '\r') {
            text += c;
        }
    }
    return text;
}

} // namespace

// A frame holding a panel with the field under test and a second field that
// takes the focus away; commits are caught on the frame, the field's
// grandparent.
class GuiTextField : public testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_GUI();
    }

    // The weak reference is null once the frame is destroyed, so this deletes only a frame that an
    // early return left behind.
    void TearDown() override { delete mFrame.get(); }

    void Build(long style)
    {
        mFrame = new wxFrame(nullptr, wxID_ANY, "fields", wxPoint(20, 20), wxSize(300, 120));
        wxPanel* panel = new wxPanel(mFrame);
        mField = new TextField(panel, kFieldId, wxString(), wxDefaultPosition, wxDefaultSize, style);
        mOther = new TextField(panel, wxID_ANY);
        wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
        column->Add(mField, 0, wxEXPAND | wxALL, 5);
        column->Add(mOther, 0, wxEXPAND | wxALL, 5);
        panel->SetSizer(column);
        mFrame->Bind(EVT_TEXTFIELD_COMMIT, [this](wxCommandEvent& event) {
            mCommits.push_back({event.GetId(), event.GetEventObject(), event.GetString()});
        });
        ASSERT_TRUE(ActivateWindow(mFrame.get())) << "the frame did not become active";
        // The focus starts on the other field, so a value can be set while the tested field is
        // without it, and FocusIn is a real focus change.
        ASSERT_TRUE(FocusAndWait(mOther));
    }

    void FocusIn()
    {
        ASSERT_TRUE(FocusAndWait(mField));
        // AfterKeys assumes typing at the end, wherever the cursor stood when the focus came.
        mField->SetInsertionPointEnd();
    }
    void FocusOut() { ASSERT_TRUE(FocusAndWait(mOther)); }

    // Types into the focused field and waits until the keys have arrived.
    void Type(const std::string& keys)
    {
        const wxString expected = AfterKeys(mField->GetValue(), keys);
        // Enter leaves the text as it is, so the text alone can't show that it arrived: for "x\r"
        // the value matches as soon as the x is in. Enters are counted by a handler the test must
        // bind; without it, keys holding '\r' run into the timeout.
        const size_t enters = size_t(std::count(keys.begin(), keys.end(), '\r'));
        mEnters = 0;
        TypeKeys(keys);
        ASSERT_TRUE(
            RunEventLoopUntil([&] { return mField->GetValue() == expected && mEnters >= enters; }, 5s))
            << "typed \"" << keys << "\", the field shows " << mField->GetValue().utf8_string();
    }

    wxWeakRef<wxFrame> mFrame;
    TextField* mField = nullptr;
    TextField* mOther = nullptr;
    std::vector<Commit> mCommits;
    size_t mEnters = 0;
};

TEST_F(GuiTextField, CommitsOncePerRealChangeWhenEditingEnds)
{
    struct Case
    {
        const char* name;
        long style;
        wxString setBefore;   // set by the program while the field has no focus
        std::string keys;     // typed while it has the focus
        wxString inserted;    // then put in at the cursor, as a paste does
        bool enterIsFocusOut; // Enter ends the editing, no focus loss follows
        // Texts expected on the frame, in order; empty when no commit may come.
        std::vector<wxString> commits;
        wxString shown;
    };
    const long enter = wxTE_PROCESS_ENTER;
    const Case cases[] = {
        {"focus in and out", 0, "", "", "", false, {}, ""},
        {"blanks around", 0, "", "  abc ", "", false, {"abc"}, "abc"},
        {"blanks kept", TextField::NO_TRIM, "", "  abc ", "", false, {"  abc "}, "  abc "},
        {"changed and changed back", 0, "abc", "\bd\bc", "", false, {}, "abc"},
        {"Enter, then focus loss", enter, "", "x\r", "", false, {"x"}, "x"},
        {"Enter twice", enter, "", "y\r\r", "", true, {"y"}, "y"},
        {"set by the program", 0, "set", "", "", false, {}, "set"},
        {"no-break space is no ASCII blank",
         0,
         "",
         "",
         wxString(L"\u00A0abc"),
         false,
         {wxString(L"\u00A0abc")},
         wxString(L"\u00A0abc")},
        {"tab and vertical tab", 0, "", "", "\tabc\v", false, {"abc"}, "abc"},
        {"every ASCII blank", 0, "", "", " \t\n\v\f\rq \t\n\v\f\r", false, {"q"}, "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mCommits.clear();
        Build(c.style);
        if (HasFatalFailure())
            return;
        // wxWidgets sends this event only with the style set. Skip passes it on to handlers bound
        // earlier, which would otherwise not see Enter.
        if (c.style & wxTE_PROCESS_ENTER)
            mField->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& event) {
                mEnters++;
                event.Skip();
            });
        // Set before the focus comes, so it is the value that later edits are measured against.
        if (!c.setBefore.empty())
            mField->ChangeValue(c.setBefore);
        FocusIn();
        Type(c.keys);
        if (!c.inserted.empty())
            mField->WriteText(c.inserted);
        // Without the focus loss, the commit expected for "y\r\r" can only stem from Enter.
        if (!c.enterIsFocusOut)
            FocusOut();
        if (HasFatalFailure())
            return;
        std::vector<wxString> texts;
        for (const Commit& commit : mCommits) {
            texts.push_back(commit.text);
            EXPECT_EQ(commit.id, kFieldId);
            EXPECT_EQ(commit.object, mField);
        }
        EXPECT_EQ(texts, c.commits);
        EXPECT_EQ(mField->GetValue(), c.shown);
        // The next Build overwrites the reference without deleting the old frame. The field goes
        // too, so its value has to be read before this.
        delete mFrame.get();
    }
}

// A frame closed, or deleted, while a field has the focus and holds a change:
// the focus loss comes while the frame goes (closing hides it first when
// another window is open) and must reach no handler, not even the field's
// own.
TEST_F(GuiTextField, AFrameThatGoesWhileAFieldHasTheFocusGetsNoCommit)
{
    enum How { CloseBesideAnother, CloseTheLast, Delete };
    const struct
    {
        const char* name;
        How how;
    } cases[] = {
        {"closed while another window is open", CloseBesideAnother},
        {"closed as the last window", CloseTheLast},
        {"deleted", Delete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mCommits.clear();
        std::unique_ptr<wxFrame> another;
        if (c.how == CloseBesideAnother) {
            another =
                std::make_unique<wxFrame>(nullptr, wxID_ANY, "another", wxPoint(400, 20), wxSize(100, 60));
            another->Show();
        }
        Build(0);
        if (HasFatalFailure())
            return;
        int onField = 0;
        // Counts commits at the field itself; Skip lets them travel on, so the frame's handler
        // would record them as well.
        mField->Bind(EVT_TEXTFIELD_COMMIT, [&onField](wxCommandEvent& event) {
            onField++;
            event.Skip();
        });
        FocusIn();
        Type("abc");
        if (HasFatalFailure())
            return;
        if (c.how == Delete) {
            delete mFrame.get();
        } else {
            mFrame->Close();
            // Closing only queues a top-level window for deletion, and idle processing empties
            // that queue. The weak reference turning null shows that the frame is really gone.
            ASSERT_TRUE(RunEventLoopUntil(
                [&] {
                    wxTheApp->ProcessIdle();
                    return !mFrame;
                },
                5s));
        }
        // Events still queued are handled before the counts are read, so a late commit would show
        // up.
        DeliverPendingEvents();
        EXPECT_EQ(onField, 0);
        EXPECT_TRUE(mCommits.empty()) << mCommits.size() << " commits on the frame";
    }
}

TEST(TextFieldTrim, StripsOnlyAsciiWhiteSpaceAtTheEnds)
{
    const struct
    {
        // Blanks inside the text stay, as in "a b", and so do the non-ASCII spaces U+00A0, U+2003
        // and U+3000 at the ends. A text of nothing but ASCII blanks becomes empty.
        wxString in, out;
    } cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"  a b  ", "a b"},
        {wxString(L"\u00A0a\u2003"), wxString(L"\u00A0a\u2003")},
        {wxString(L"\u3000 x"), wxString(L"\u3000 x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextField::TrimAscii(c.in), c.out) << c.in.utf8_string();
}
