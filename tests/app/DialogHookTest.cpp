#include "tests/support/LogCapture.h"
#include "tests/support/gui/GuiMain.h"
#include "tests/support/gui/ModalDialogRecorder.h"

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

// The stand-in for the user that the GUI tests rely on: a box gets the chosen
// answer and is recorded; a file dialog gets the queued path, or Cancel.
TEST(GuiDialogHook, AnswersBoxesAndFileDialogsInTheUsersPlace)
{
    SKIP_WITHOUT_GUI();
    ModalDialogRecorder hook;
    hook.AnswerWith(wxID_NO);
    EXPECT_EQ(wxMessageBox("Keep it?", "Question", wxYES_NO), wxNO);

    hook.QueueFilePath("/tmp/games/final.zvk");
    wxFileDialog open(nullptr, "Open a game", "", "", "*.*", wxFD_OPEN);
    EXPECT_EQ(open.ShowModal(), wxID_OK);
    EXPECT_EQ(open.GetDirectory(), "/tmp/games");
    EXPECT_EQ(open.GetFilename(), "final.zvk");
    wxFileDialog again(nullptr, "Open another", "", "", "*.*", wxFD_OPEN);
    EXPECT_EQ(again.ShowModal(), wxID_CANCEL) << "no path is left";

    ASSERT_EQ(hook.Records().size(), 3u);
    EXPECT_EQ(hook.Records()[0].title, "Question");
    EXPECT_EQ(hook.Records()[0].text, "Keep it?");
    EXPECT_FALSE(hook.Records()[0].isFileDialog);
    EXPECT_EQ(hook.Records()[1].title, "Open a game");
    EXPECT_TRUE(hook.Records()[1].isFileDialog);
    EXPECT_EQ(hook.Records()[1].pathGiven, "/tmp/games/final.zvk");
    EXPECT_TRUE(hook.Records()[2].pathGiven.empty());
}
