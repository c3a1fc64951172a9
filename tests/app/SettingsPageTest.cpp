// The Settings page on a real core, used as the user uses it: clicks on its
// controls and keys typed into its fields.
#include "app/SettingsPage.h"
#include "app/MainFrame.h"
#include "app/SettingsWindow.h"
#include "app/TextField.h"
#include "chat/CommandRegistry.h"
#include "core/ClientCore.h"
#include "lanhost/LanGameHost.h"
#include "records/GameRecord.h"
#include "tests/peers/FakeWarcraftLan.h"
#include "tests/support/DetailsBuilder.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FreePorts.h"
#include "tests/support/LanGames.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SessionFixture.h"
#include "tests/support/gui/Focus.h"
#include "tests/support/gui/GuiMain.h"
#include "tests/support/gui/Screenshot.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

using namespace std::chrono_literals;

namespace {

const wxString kNineBlanks(' ', 9);
const char kLocalhost[] = "Only this machine";
const char kBroadcast[] = "Every machine in local network";
const char kCustom[] = "Custom IP-Address: ";

// The first control of the kind with the id (any for wxID_ANY) and the label
// (any when empty) under the window.
template <typename Control> Control* Find(wxWindow* root, int id, const wxString& label = wxString())
{
    for (wxWindow* child : root->GetChildren()) {
        Control* control = dynamic_cast<Control*>(child);
        if (control && (id == wxID_ANY || child->GetId() == id) &&
            (label.empty() || child->GetLabel() == label))
            return control;
        if (Control* found = Find<Control>(child, id, label))
            return found;
    }
    return nullptr;
}

template <typename Control> void ForEach(wxWindow* root, const std::function<void(Control*)>& visit)
{
    for (wxWindow* child : root->GetChildren()) {
        if (Control* control = dynamic_cast<Control*>(child))
            visit(control);
        ForEach<Control>(child, visit);
    }
}

// Scrolls the settings window until the control is wholly in view.
bool ShowInView(wxScrolledWindow* view, wxWindow* control)
{
    auto inView = [&] {
        const wxPoint at = view->ScreenToClient(control->GetScreenPosition());
        return at.y >= 0 && at.y + control->GetSize().y <= view->GetClientSize().y;
    };
    if (inView())
        return true;
    int unitX = 0, unitY = 0, startX = 0, startY = 0;
    view->GetScrollPixelsPerUnit(&unitX, &unitY);
    view->GetViewStart(&startX, &startY);
    const int at = view->ScreenToClient(control->GetScreenPosition()).y;
    const int top = startY * unitY + at - (view->GetClientSize().y - control->GetSize().y) / 2;
    view->Scroll(-1, std::max(0, top / std::max(unitY, 1)));
    if (!RunEventLoopUntil(inView, 5s))
        return false;
    // The moved windows reach the X server before a simulated click does.
    gdk_display_sync(gdk_display_get_default());
    return true;
}

// The frame as GTK draws it, whatever the screen shows (a view scrolled by
// the program is not drawn again on Xvfb's screen).
wxImage Render(wxWindow* frame)
{
    GtkWidget* widget = frame->GetHandle();
    // A moved view is laid out in GTK's next frames; nothing asks for them
    // but this.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    if (!clock)
        return wxImage();
    const gint64 start = gdk_frame_clock_get_frame_counter(clock);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
    if (!RunEventLoopUntil([&] { return gdk_frame_clock_get_frame_counter(clock) >= start + 2; }, 5s))
        return wxImage();
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    wxImage image(width, height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
            image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        }
    cairo_surface_destroy(surface);
    return image;
}

// The values the page saves, as the ini file holds them, from the core.
std::map<std::string, std::string> SavedKeys(const ClientCore& core)
{
    auto n = [](i32 v) { return std::to_string(v); };
    auto s = [](const wxString& v) { return v.utf8_string(); };
    std::map<std::string, std::string> keys = {
        {"/Misc/ChangeColors", n(core.mChangeColors)},
        {"/Misc/ConnectAtStart", n(core.mConnectAtStart)},
        {"/Misc/PlayerChat", n(core.mPlayerChat)},
        {"/Misc/ObserverChat", n(core.mObserverChat)},
        {"/Misc/QuickStart", n(core.mQuickStart)},
        {"/Net/UseBroadcast", n(core.mUseBroadcast)},
        {"/Net/UseLocalhost", n(core.mUseLocalhost)},
        {"/Net/CustomAddress", s(core.mCustomAddress)},
        {"/Irc/IRCNick1", s(core.mIRCNick1)},
        {"/Irc/IRCNick2", s(core.mIRCNick2)},
        {"/Irc/IRCNick3", s(core.mIRCNick3)},
        {"/Irc/EchoOwnIRCChat", n(core.mEchoOwnIRCChat)},
        {"/Analyzer/PlayerPing", n(core.mPlayerPing)},
        {"/Analyzer/ObsPing", n(core.mObsPing)},
        {"/Analyzer/AnalyzerFlags", n(core.mAnalyzerFlags)},
        {"/Chat/ChangePlayerNames", n(core.mChangePlayerNames)},
    };
    const char* const roles[4] = {"Zvk", "Obs", "Irc", "Wiz"};
    const char* const parts[3] = {"", "Prefix", "Postfix"};
    for (int role = 0; role < 4; role++)
        for (int part = 0; part < 3; part++)
            keys[std::string("/Chat/Prompt") + roles[role] + parts[part]] = s(core.mPrompt[part][role]);
    return keys;
}

} // namespace

// A Settings page in a frame of its own, on a core of the test.
class GuiSettings : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        SKIP_WITHOUT_GUI();
    }

    void TearDown() override
    {
        CloseFrame();
        CoreFixture::TearDown();
    }

    // A core on the ini text and the page on it, shown and active.
    void Open(const std::string& ini)
    {
        CloseFrame();
        WriteIni(ini);
        core = StartCore();
        ASSERT_NE(core, nullptr);
        OpenPage();
    }
    void OpenPage()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "settings", wxPoint(0, 0), wxSize(640, 600));
        page = new SettingsPage(frame);
        window = page->GetSettingsWindow();
        ASSERT_TRUE(ActivateWindow(frame.get())) << "the frame did not become active";
        // The window scrolls to the control that has the focus: once it has
        // settled, it stays where a test scrolled it.
        ASSERT_TRUE(FocusAndWait(Box(SettingsWindow::ID_PLAYER_CHAT)));
    }
    void CloseFrame()
    {
        delete frame.get();
        page = nullptr;
        window = nullptr;
    }

    wxCheckBox* Box(int id, const wxString& label = wxString())
    {
        return Find<wxCheckBox>(window, id, label);
    }
    wxRadioButton* Radio(const wxString& label)
    {
        return Find<wxRadioButton>(window, SettingsWindow::ID_STREAM_TO, label);
    }
    TextField* Field(int id) { return Find<TextField>(window, id); }

    // A click in the middle of the control, scrolled into view first. A
    // control of the settings window gets the focus first, as the click
    // gives it: the window scrolls back to the focused control whenever the
    // toolkit reports the focus again (the pointer entering the frame does).
    void Click(wxWindow* control)
    {
        ASSERT_NE(control, nullptr);
        if (window->IsDescendant(control)) {
            ASSERT_TRUE(FocusAndWait(control));
            ASSERT_TRUE(ShowInView(window, control));
        }
        const wxRect area = control->GetScreenRect();
        wxUIActionSimulator simulator;
        simulator.MouseMove(area.GetPosition() + wxPoint(area.width / 2, area.height / 2));
        simulator.MouseClick();
    }
    void Toggle(wxCheckBox* box)
    {
        ASSERT_NE(box, nullptr);
        const bool was = box->IsChecked();
        Click(box);
        ASSERT_TRUE(RunEventLoopUntil([&] { return box->IsChecked() != was; }, 5s))
            << "the click did not reach " << box->GetLabel().utf8_string();
    }
    void Select(wxRadioButton* radio)
    {
        ASSERT_NE(radio, nullptr);
        Click(radio);
        ASSERT_TRUE(RunEventLoopUntil([&] { return radio->GetValue(); }, 5s))
            << "the click did not reach " << radio->GetLabel().utf8_string();
    }
    // Replaces what the field shows by typing the keys; editing goes on.
    void TypeInto(TextField* field, const std::string& keys)
    {
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(ShowInView(window, field));
        ASSERT_TRUE(FocusAndWait(field));
        field->SelectAll();
        TypeKeys(keys);
        ASSERT_TRUE(RunEventLoopUntil([&] { return field->GetValue() == wxString(keys); }, 5s))
            << "typed \"" << keys << "\", the field shows \"" << field->GetValue().utf8_string() << "\"";
    }
    // Ends the editing as a click elsewhere does.
    void LeaveField()
    {
        TextField* elsewhere = Field(SettingsWindow::ID_IRC_NICK3);
        ASSERT_NE(wxWindow::FindFocus(), elsewhere);
        ASSERT_TRUE(FocusAndWait(elsewhere));
    }

    ClientCore* core = nullptr;
    wxWeakRef<wxFrame> frame;
    SettingsPage* page = nullptr;
    SettingsWindow* window = nullptr;
};

// The Ping boxes of a row are read together, whichever was clicked.
TEST_F(GuiSettings, ThePingBoxesOfARowMakeOneValue)
{
    ASSERT_NO_FATAL_FAILURE(Open("[Analyzer]\nPlayerPing=3\nObsPing=3\n"));
    const struct
    {
        const char* row;
        int id;
        i32 ClientCore::*setting;
        i32 ClientCore::*other;
    } rows[] = {
        {"player", SettingsWindow::ID_PLAYER_PING, &ClientCore::mPlayerPing, &ClientCore::mObsPing},
        {"observer", SettingsWindow::ID_OBSERVER_PING, &ClientCore::mObsPing, &ClientCore::mPlayerPing},
    };
    const struct
    {
        bool ping, message;
        i32 value;
    } cases[] = {{false, false, 0}, {true, false, 2}, {false, true, 1}, {true, true, 3}, {false, false, 0}};
    for (const auto& row : rows) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(row.row) + (c.ping ? " Ping" : "") + (c.message ? " Ping message" : ""));
            const i32 other = core->*row.other;
            wxCheckBox* ping = Box(row.id, "Ping");
            wxCheckBox* message = Box(row.id, "Ping message");
            ASSERT_TRUE(ping && message);
            if (ping->IsChecked() != c.ping) {
                ASSERT_NO_FATAL_FAILURE(Toggle(ping));
            }
            if (message->IsChecked() != c.message) {
                ASSERT_NO_FATAL_FAILURE(Toggle(message));
            }
            EXPECT_EQ(core->*row.setting, c.value);
            EXPECT_EQ(core->*row.other, other);
        }
    }
}

// Each plain box switches its setting, or its analyser bit, and nothing else.
TEST_F(GuiSettings, EachBoxSwitchesItsOwnSetting)
{
    ASSERT_NO_FATAL_FAILURE(Open("[Misc]\nConnectAtStart=1\n"));
    using Read = std::function<i32(const ClientCore&)>;
    auto member = [](i32 ClientCore::*m) { return Read([m](const ClientCore& c) { return c.*m; }); };
    auto bit = [](i32 mask) { return Read([mask](const ClientCore& c) { return c.mAnalyzerFlags & mask; }); };
    const struct
    {
        int id;
        const char* label;
        Read value;
        i32 on;
    } cases[] = {
        {1001, "Chat", member(&ClientCore::mPlayerChat), 1},
        {1003, "Chat", member(&ClientCore::mObserverChat), 1},
        {1005, "Make player colors observer-friendly", member(&ClientCore::mChangeColors), 1},
        {1006, "Connect to server at startup", member(&ClientCore::mConnectAtStart), 1},
        {1007, "Auto start game after joining", member(&ClientCore::mQuickStart), 1},
        {1008, "Changes observer names for better chat message differentiation",
         member(&ClientCore::mChangePlayerNames), 1},
        {1014, "Echo own IRC chat messages", member(&ClientCore::mEchoOwnIRCChat), 1},
        {1027, "Show places as minimap pings", bit(0x02), 0x02},
        {1028, "Inform about hero skill training", bit(0x04), 0x04},
        {1029, "Inform about new buildings (slightly filtered)", bit(0x08), 0x08},
        {1030, "Inform about unit training (filtered)", bit(0x10), 0x10},
        {1031, "Inform about shopping actions", bit(0x20), 0x20},
        {1032, "Inform about resource transfers and others", bit(0x40), 0x40},
        {1033, "Inform about researching of unit skills", bit(0x80), 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        wxCheckBox* box = Box(c.id, c.label);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->IsChecked()) << "every switch starts on";
        const std::map<std::string, std::string> before = SavedKeys(*core);
        const i32 flags = core->mAnalyzerFlags;
        ASSERT_NO_FATAL_FAILURE(Toggle(box));
        EXPECT_EQ(c.value(*core), 0);
        if (c.id >= SettingsWindow::ID_ANALYZER_FIRST) {
            EXPECT_EQ(core->mAnalyzerFlags, flags & ~c.on);
        }
        std::map<std::string, std::string> after = SavedKeys(*core);
        size_t changed = 0;
        for (const auto& [key, value] : before)
            changed += after[key] != value;
        EXPECT_EQ(changed, 1u);
        ASSERT_NO_FATAL_FAILURE(Toggle(box));
        EXPECT_EQ(c.value(*core), c.on);
        EXPECT_EQ(SavedKeys(*core), before);
    }
}

TEST_F(GuiSettings, TheRadioButtonsChooseTheLanTarget)
{
    // No game is offered: choosing broadcast sends nothing anywhere.
    ASSERT_NO_FATAL_FAILURE(Open("[Net]\nUseBroadcast=0\nUseLocalhost=1\n"));
    ASSERT_TRUE(core->mSessions.empty());
    const struct
    {
        const char* label;
        i32 broadcast, localhost;
    } cases[] = {
        {kCustom, 0, 0}, {kBroadcast, 1, 0}, {kLocalhost, 0, 1}, {kBroadcast, 1, 0}, {kCustom, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NO_FATAL_FAILURE(Select(Radio(c.label)));
        EXPECT_EQ(core->mUseBroadcast, c.broadcast);
        EXPECT_EQ(core->mUseLocalhost, c.localhost);
    }
}

// The page shows the file's values; any UseBroadcast but 0 means broadcast.
TEST_F(GuiSettings, TheFilesTargetIsSelected)
{
    const struct
    {
        const char* ini;
        const char* selected;
    } cases[] = {
        {"UseBroadcast=5\nUseLocalhost=1\n", kBroadcast},
        {"UseBroadcast=-1\nUseLocalhost=0\n", kBroadcast},
        {"UseBroadcast=0\nUseLocalhost=1\n", kLocalhost},
        {"UseBroadcast=0\nUseLocalhost=7\n", kLocalhost},
        {"UseBroadcast=0\nUseLocalhost=0\nCustomAddress=10.1.2.3\n", kCustom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        ASSERT_NO_FATAL_FAILURE(Open(std::string("[Net]\n") + c.ini));
        for (const char* label : {kLocalhost, kBroadcast, kCustom})
            EXPECT_EQ(Radio(label)->GetValue(), label == c.selected) << label;
        EXPECT_EQ(Field(SettingsWindow::ID_CUSTOM_ADDRESS)->GetValue(), core->mCustomAddress);
    }
}

// Prompt fields keep the blanks typed; the other fields lose them.
TEST_F(GuiSettings, PromptFieldsKeepTheirBlanksTheOthersAreTrimmed)
{
    ASSERT_NO_FATAL_FAILURE(Open(""));
    const struct
    {
        int id;
        std::string typed;
        wxString stored;
        std::function<wxString(const ClientCore&)> setting;
    } cases[] = {
        {1016, "         ", kNineBlanks, [](const ClientCore& c) { return c.mPrompt[1][0]; }},
        {1023, " ] ", " ] ", [](const ClientCore& c) { return c.mPrompt[2][1]; }},
        {1018, "  irc", "  irc", [](const ClientCore& c) { return c.mPrompt[0][2]; }},
        {1026, "-- ", "-- ", [](const ClientCore& c) { return c.mPrompt[2][3]; }},
        // Also the id of the settings notification: told apart by event type.
        {1020, " ; ", " ; ", [](const ClientCore& c) { return c.mPrompt[2][2]; }},
        {1011, "  bob ", "bob", [](const ClientCore& c) { return c.mIRCNick1; }},
        {1013, " carol", "carol", [](const ClientCore& c) { return c.mIRCNick3; }},
        {1010, "10.0.0.9", "10.0.0.9", [](const ClientCore& c) { return c.mCustomAddress; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TextField* field = Field(c.id);
        ASSERT_NO_FATAL_FAILURE(TypeInto(field, c.typed));
        EXPECT_NE(c.setting(*core), c.stored) << "stored before editing ended";
        if (c.id == SettingsWindow::ID_IRC_NICK3) {
            ASSERT_TRUE(FocusAndWait(Field(SettingsWindow::ID_IRC_NICK1)));
        } else {
            ASSERT_NO_FATAL_FAILURE(LeaveField());
        }
        EXPECT_EQ(c.setting(*core), c.stored);
        EXPECT_EQ(field->GetValue(), c.stored);
    }
}

// Only digits and . , e E + - can be typed into the custom address.
TEST_F(GuiSettings, TheCustomAddressTakesOnlyNumericCharacters)
{
    ASSERT_NO_FATAL_FAILURE(Open(""));
    TextField* field = Field(SettingsWindow::ID_CUSTOM_ADDRESS);
    ASSERT_NO_FATAL_FAILURE(TypeInto(field, "1.2"));
    TypeKeys("ab:3");
    ASSERT_TRUE(RunEventLoopUntil([&] { return field->GetValue().EndsWith("3"); }, 5s)) << field->GetValue();
    EXPECT_EQ(field->GetValue(), "1.23");
}

// Pressing Save writes the 28 keys with what the page shows, and nothing
// else of the file changes.
TEST_F(GuiSettings, SaveWritesThePagesKeysAndNoOthers)
{
    ASSERT_NO_FATAL_FAILURE(Open("[Misc]\nVerbose=3\nGamesPath=games\nSyncReactionTime=4\n"
                                 "[Net]\nAutoReconnect=5\nfile1=zvk://tester@example.org:10383\n"
                                 "[Irc]\nIRCNick2=a.b\n"
                                 "[Chat]\nPromptObs=Watcher\n"
                                 "[GUI]\nWindowPosX=12\n"));
    const std::optional<std::map<std::string, std::string>> before = IniEntries();
    ASSERT_TRUE(before.has_value());
    ASSERT_NO_FATAL_FAILURE(Toggle(Box(SettingsWindow::ID_PLAYER_CHAT)));
    ASSERT_NO_FATAL_FAILURE(Toggle(Box(1031)));
    ASSERT_NO_FATAL_FAILURE(Select(Radio(kCustom)));
    ASSERT_NO_FATAL_FAILURE(TypeInto(Field(SettingsWindow::ID_IRC_NICK1), "  bob "));
    ASSERT_NO_FATAL_FAILURE(TypeInto(Field(1016), "         "));
    // The click on Save ends the editing first.
    wxButton* save = Find<wxButton>(page, SettingsPage::ID_SAVE_SETTINGS);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->GetLabel(), "  Save Settings  ");
    Click(save);
    std::optional<std::map<std::string, std::string>> after;
    ASSERT_TRUE(RunEventLoopUntil(
        [&] {
            after = IniEntries();
            return after && (*after)["/Irc/IRCNick1"] == "bob";
        },
        5s));

    const std::map<std::string, std::string> shown = SavedKeys(*core);
    EXPECT_EQ(shown.size(), 28u);
    std::set<std::string> keys;
    for (const auto& [key, value] : *before)
        keys.insert(key);
    for (const auto& [key, value] : *after)
        keys.insert(key);
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        const auto was = before->find(key);
        const auto is = after->find(key);
        if (shown.count(key)) {
            ASSERT_NE(is, after->end());
            EXPECT_EQ(is->second, shown.at(key));
        } else {
            ASSERT_TRUE(was != before->end() && is != after->end());
            EXPECT_EQ(is->second, was->second);
        }
    }
    const std::map<std::string, std::string> changed = {
        {"/Misc/PlayerChat", "0"},      {"/Analyzer/AnalyzerFlags", "223"},
        {"/Net/UseLocalhost", "0"},     {"/Irc/IRCNick1", "bob"},
        {"/Irc/IRCNick2", "a_b"},       {"/Chat/PromptZvkPrefix", kNineBlanks.utf8_string()},
        {"/Chat/PromptObs", "Watcher"},
    };
    for (const auto& [key, value] : changed)
        EXPECT_EQ((*after)[key], value) << key;
    EXPECT_EQ(Box(SettingsWindow::ID_PLAYER_CHAT)->IsChecked(), false);
    EXPECT_EQ(Field(SettingsWindow::ID_IRC_NICK1)->GetValue(), "bob");
}

// What GTK draws is larger than the layout was made for: no label is cut and
// every field is at least as wide as planned. Screenshots of the page's top
// and bottom for the developers.
TEST_F(GuiSettings, NoLabelIsCutAndThePageIsSaved)
{
    ASSERT_NO_FATAL_FAILURE(Open(""));
    ForEach<wxControl>(page, [&](wxControl* control) {
        if (!dynamic_cast<wxTextCtrl*>(control)) {
            EXPECT_GE(control->GetSize().x, control->GetBestSize().x) << control->GetLabel().utf8_string();
        }
    });
    const std::map<int, int> widths = {{1015, 50}, {1016, 150}, {1017, 50}, {1010, 100}, {1011, 100}};
    for (const auto& [id, width] : widths)
        EXPECT_GE(Field(id)->GetSize().x, width) << id;
    size_t sunken = 0;
    ForEach<TextField>(page, [&](TextField* field) { sunken += field->HasFlag(wxBORDER_SUNKEN); });
    EXPECT_EQ(sunken, 16u);

    const struct
    {
        int id;
        const char* name;
    } views[] = {{SettingsWindow::ID_PLAYER_CHAT, "settings-top"},
                 {SettingsWindow::ID_ECHO_OWN_IRC_CHAT, "settings-bottom"}};
    for (const auto& view : views) {
        ASSERT_TRUE(ShowInView(window, Box(view.id)));
        const wxImage shot = Render(frame.get());
        ASSERT_TRUE(shot.IsOk());
        // The box is drawn where the view shows it: its middle row is more
        // than background.
        const wxRect box = Box(view.id)->GetScreenRect();
        const int y = box.y + box.height / 2 - frame->GetScreenPosition().y;
        ASSERT_TRUE(y >= 0 && y < shot.GetHeight());
        std::set<unsigned long> colours;
        for (int x = box.x - frame->GetScreenPosition().x; x < box.GetRight() && x < shot.GetWidth(); x++)
            colours.insert((unsigned long)(shot.GetRed(x, y)) << 16 | shot.GetGreen(x, y) << 8 |
                           shot.GetBlue(x, y));
        EXPECT_GT(colours.size(), 2u) << view.name;
        EXPECT_FALSE(SaveScreenshot(shot, view.name).empty());
    }
}

// The main window has the tab, and its settings window is the core's target
// while it lives.
TEST_F(GuiSettings, TheMainWindowHasTheSettingsTab)
{
    WriteIni("[Net]\nSessionPort=" + std::to_string(FreeTcpPort()) + "\n");
    core = StartCore();
    ASSERT_NE(core, nullptr);
    auto* main = new MainFrame();
    wxWeakRef<wxFrame> kept(main);
    wxNotebook* notebook = Find<wxNotebook>(main, wxID_ANY);
    ASSERT_NE(notebook, nullptr);
    SettingsPage* settings = nullptr;
    for (size_t i = 0; i < notebook->GetPageCount(); i++)
        if (notebook->GetPageText(i) == "      Settings     ")
            settings = dynamic_cast<SettingsPage*>(notebook->GetPage(i));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(ClientCoreTestAccess::SettingsWindow(*core), settings->GetSettingsWindow());
    delete main;
    EXPECT_FALSE(kept);
    EXPECT_EQ(ClientCoreTestAccess::SettingsWindow(*core), nullptr);
}

// The custom address typed and chosen is where the next announcement goes.
// This suite takes the lock of the Warcraft III port.
class GuiLanSettings : public GuiSettings
{};

TEST_F(GuiLanSettings, TheNextAnnouncementGoesToTheCustomAddress)
{
    FakeWarcraftLan lan;
    if (!lan.Open(DatagramAddress(127, 0, 0, 7, FakeWarcraftLan::kLanPort)))
        GTEST_SKIP() << lan.Error();
    lan.SetPump([] { RunEventLoopUntil([] { return false; }, 2ms); });
    UseSystemDatagramSockets();
    ASSERT_NO_FATAL_FAILURE(
        Open("[Net]\nDatagramPort=0\nSessionIdleTime=200\nUseBroadcast=0\nUseLocalhost=1\n"));
    GameRecord* game = LanGames::Add(*core, 0x5E77, "Announced", StatusLive, 1000);
    ASSERT_NE(game, nullptr);
    game->mOffer = OfferUserOn;
    core->UpdateSessions(false);
    ASSERT_NE(core->FindSession(0x5E77), nullptr);

    ASSERT_NO_FATAL_FAILURE(TypeInto(Field(SettingsWindow::ID_CUSTOM_ADDRESS), "127.0.0.7"));
    lan.ListenFor(400ms);
    EXPECT_EQ(lan.CountMessages(FakeWarcraftLan::kCreateGame), 0u) << "sent before the choice";
    // The click on the radio button ends the editing of the field too.
    ASSERT_NO_FATAL_FAILURE(Select(Radio(kCustom)));
    EXPECT_EQ(core->mCustomAddress, "127.0.0.7");
    EXPECT_EQ(core->mUseLocalhost, 0);
    ASSERT_TRUE(lan.WaitForMessages(FakeWarcraftLan::kCreateGame, 1, 5s));
    const auto games = lan.CreateGames();
    ASSERT_FALSE(games.empty());
    EXPECT_EQ(games[0].gameId, 0x5E77u);
    EXPECT_EQ(games[0].origin.from.GetPort(), ClientCoreTestAccess::DatagramAddressOf(*core).GetPort());
}

// A slash command changes settings in the core; the page follows without a
// click and leaves the field being typed in alone.
class GuiSettingsFromGame : public SessionFixture
{
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        SKIP_WITHOUT_GUI();
        RegisterCommands();
        fake.SetAutoPong(true);
    }
    void TearDown() override
    {
        delete frame.get();
        SessionFixture::TearDown();
    }

    wxWeakRef<wxFrame> frame;
};

TEST_F(GuiSettingsFromGame, ASlashCommandUpdatesTheBoxesButNotTheFieldBeingTyped)
{
    DetailsBuilder details;
    details.Player(1, "Alpha", 0).Observer(2, "Viewer").Player(3, "Beta", 1);
    ASSERT_NE(Offer(0x0C4A7, "Chat", details.LocalPid(2).Build(), false), nullptr);
    ASSERT_TRUE(JoinLobby(0x0C4A7));

    frame = new wxFrame(nullptr, wxID_ANY, "settings", wxPoint(0, 0), wxSize(640, 600));
    SettingsPage* page = new SettingsPage(frame);
    SettingsWindow* window = page->GetSettingsWindow();
    ASSERT_TRUE(ActivateWindow(frame.get()));
    wxCheckBox* playerChat = Find<wxCheckBox>(window, SettingsWindow::ID_PLAYER_CHAT);
    wxCheckBox* observerChat = Find<wxCheckBox>(window, SettingsWindow::ID_OBSERVER_CHAT);
    TextField* nick1 = Find<TextField>(window, SettingsWindow::ID_IRC_NICK1);
    TextField* nick2 = Find<TextField>(window, SettingsWindow::ID_IRC_NICK2);
    TextField* prompt = Find<TextField>(window, 1015);
    ASSERT_TRUE(playerChat && observerChat && nick1 && nick2 && prompt);
    ASSERT_TRUE(playerChat->IsChecked() && observerChat->IsChecked());

    ASSERT_TRUE(FocusAndWait(nick1));
    nick1->SetInsertionPointEnd();
    TypeKeys("xyz");
    ASSERT_TRUE(RunEventLoopUntil([&] { return nick1->GetValue() == "testerxyz"; }, 5s)) << nick1->GetValue();
    // Changed by the program too: the unfocused field shows it, the prompt
    // keeps what it was created with.
    core->mIRCNick2 = "other";
    core->mPrompt[0][0] = "Changed";

    ASSERT_TRUE(fake.Send(FakeWarcraftSession::ChatToHost(0x10, "/chat 0 0")));
    ASSERT_TRUE(RunEventLoopUntil([&] { return !playerChat->IsChecked() && !observerChat->IsChecked(); }, 5s))
        << "the boxes did not follow the command";
    EXPECT_EQ(core->mPlayerChat, 0);
    EXPECT_EQ(nick1->GetValue(), "testerxyz");
    EXPECT_EQ(core->mIRCNick1, "tester");
    EXPECT_EQ(nick2->GetValue(), "other");
    EXPECT_EQ(prompt->GetValue(), "ZVK");

    ASSERT_TRUE(FocusAndWait(nick2));
    EXPECT_EQ(core->mIRCNick1, "testerxyz");
    EXPECT_EQ(core->mIRCNick2, "other") << "taking the focus is no change";
}
