#include "app/LogPanel.h"
#include "app/MainFrame.h"
#include "core/ClientCore.h"
#include "tests/peers/FakeBroadcastServer.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FreePorts.h"
#include "tests/support/gui/GuiMain.h"
#include "tests/support/gui/Screenshot.h"

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Fake = FakeBroadcastServer;

// The main window's Log page in a working directory with a "log" directory,
// on a real core.
class GuiLogPage : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        SKIP_WITHOUT_GUI();
        ASSERT_TRUE(std::filesystem::create_directory(*mDir / "log"));
    }

    void TearDown() override
    {
        mFrame.reset();
        CoreFixture::TearDown();
    }

    ClientCore* StartFrame()
    {
        WriteIni("[Net]\nSessionPort=" + std::to_string(FreeTcpPort()) + "\n");
        ClientCore* core = StartCore();
        mFrame = std::make_unique<MainFrame>();
        return core;
    }

    // The page under the tab " Log ", and its list.
    wxListBox* LogList() const
    {
        wxNotebook* notebook = wxDynamicCast(mFrame->FindWindow("notebook"), wxNotebook);
        if (!notebook)
            return nullptr;
        for (size_t i = 0; i < notebook->GetPageCount(); i++) {
            if (notebook->GetPageText(i) != " Log ")
                continue;
            LogPanel* page = wxDynamicCast(notebook->GetPage(i), LogPanel);
            return page && page->GetName() == "panel" ? page->GetListBox() : nullptr;
        }
        return nullptr;
    }
    std::string Shown() const
    {
        std::string lines;
        for (const wxString& line : LogList()->GetStrings())
            lines += line.utf8_string() + "\n";
        return lines;
    }
    std::string Written() const
    {
        std::string bytes;
        for (const auto& entry : std::filesystem::directory_iterator(*mDir / "log"))
            bytes += ReadFile(entry.path().string());
        return bytes;
    }

    std::unique_ptr<MainFrame> mFrame;
};

// A login with a password in the address leaves it in neither the list nor
// the file, which show the connect with the host alone.
TEST_F(GuiLogPage, APasswordOfTheServerAddressIsNeitherShownNorWritten)
{
    Fake server;
    ASSERT_TRUE(server.IsListening()) << server.Error();
    ClientCore* core = StartFrame();
    ASSERT_NE(core, nullptr);
    wxListBox* list = LogList();
    ASSERT_NE(list, nullptr) << "no tab \" Log \" with the Log page";
    EXPECT_EQ(list->GetName(), "listBox");
    EXPECT_TRUE(list->HasFlag(wxLB_SINGLE));

    const std::string entry = server.Entry("bob", "secret");
    ASSERT_EQ(entry, "zvk://bob:secret@127.0.0.1:" + std::to_string(server.Port()));
    // Typed whole into the server field, as a user pastes an address.
    wxTextCtrl* field = wxDynamicCast(mFrame->FindWindow(MainFrame::ID_SERVER_TEXT), wxTextCtrl);
    ASSERT_NE(field, nullptr);
    field->ChangeValue(wxString::FromUTF8(entry));
    wxCommandEvent press(wxEVT_BUTTON, MainFrame::ID_CONNECT);
    press.SetEventObject(mFrame.get());
    mFrame->GetEventHandler()->ProcessEvent(press);
    const bool loggedIn = RunEventLoopUntil(
        [&] {
            return core->mConnectionState == ClientCore::STATE_LOGGED_IN &&
                   server.Count(Fake::clGameListRequest) >= 1;
        },
        20s);
    ASSERT_TRUE(loggedIn) << Shown();
    bool sent = false;
    for (const Fake::Received& message : server.Messages())
        sent = sent || (message.type == Fake::clLogin && message.password == "secret");
    EXPECT_TRUE(sent) << "the login did not carry the password";

    mFrame->SetSize(40, 40, 720, 420);
    wxNotebook* notebook = wxDynamicCast(mFrame->FindWindow("notebook"), wxNotebook);
    notebook->SetSelection(size_t(notebook->FindPage(list->GetParent())));
    mFrame->Show();
    ASSERT_TRUE(RunEventLoopUntil([&] { return list->IsShownOnScreen(); }, 10s));
    EXPECT_TRUE(WaitUntilDrawn(mFrame.get(), 10s)) << "the frame was not drawn";
    EXPECT_FALSE(SaveScreenshot(mFrame.get(), "log-page").empty()) << "no screenshot written";

    const std::string shown = Shown();
    const std::string written = Written();
    EXPECT_NE(shown.find("] [svr] Connecting to 127.0.0.1\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
    EXPECT_EQ(written, shown);
}

// The frame's target shows what is logged while the frame lives; once the
// frame goes, the target that was active before it is active again.
TEST_F(GuiLogPage, TheFrameHandsTheLogBackWhenItGoes)
{
    wxLog* before = wxLog::GetActiveTarget();
    StartFrame();
    ASSERT_NE(LogList(), nullptr);
    EXPECT_NE(wxLog::GetActiveTarget(), before);
    wxLogMessage("while the frame lives");
    EXPECT_NE(Shown().find("] while the frame lives\n"), std::string::npos) << Shown();
    mFrame.reset();
    EXPECT_EQ(wxLog::GetActiveTarget(), before);
}
