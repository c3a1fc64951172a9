/*
 * Shows the settings held by ClientCore and puts changes back there at once. The constructor
 * builds the groups of controls, and RefreshControls fills them, first from the constructor and
 * later whenever a settings-changed notification arrives. In the other direction the controls
 * report to OnControlChanged, which tells them apart by id. The ids therefore do more than name a
 * control: array slots, prompt parts and analyser bits are computed from them. Nothing is saved to
 * the configuration here.
 */
#include "app/SettingsWindow.h"

#include "app/TextField.h"
#include "core/ClientCore.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/valtext.h>

#include <algorithm>

namespace {

// Rows of the prompt grid in the order shown; each row's three fields have
// consecutive ids from its first, and role is the chat role of mPrompt.
struct PromptRow
{
    const char* label;
    // The fields for prompt, prefix and postfix have the ids firstId, firstId + 1 and firstId + 2.
    int firstId;
    int role;
};
// The rows are not in id order, so a row is found by its range and not by its position. Id 1022
// lies in the row starting at 1021 and is its part 1, the prefix of role 1.
const PromptRow kPromptRows[] = {
    {"System:     ", 1015, 0},
    {"Observer Chat:    ", 1021, 1},
    {"IRC Chat: ", 1018, 2},
    {"Wizard: ", 1024, 3},
};
// Indexed by part: prompt, prefix, postfix.
const int kPromptWidths[3] = {50, 150, 50};

// The analyser boxes in the order shown.
struct AnalyzerBox
{
    // Decides both the box's slot in mAnalyzer and its bit in mAnalyzerFlags.
    int id;
    const char* label;
};
// The order here affects only the display. Each id from ID_ANALYZER_FIRST to ID_ANALYZER_LAST
// needs an entry, because RefreshControls uses the box of every one.
const AnalyzerBox kAnalyzerBoxes[] = {
    {1028, "Inform about hero skill training"},      {1029, "Inform about new buildings (slightly filtered)"},
    {1030, "Inform about unit training (filtered)"}, {1033, "Inform about researching of unit skills"},
    {1031, "Inform about shopping actions"},         {1032, "Inform about resource transfers and others"},
    {1027, "Show places as minimap pings"},
};

// The first id gives bit 1, value 2, the next one 4, then 8. Bit 0 belongs to none of the boxes,
// and this window leaves it as it is.
i32 AnalyzerBit(int id)
{
    return i32(1) << (id - SettingsWindow::ID_ANALYZER_FIRST + 1);
}

// GTK draws larger controls than the layout was made for: a width is a
// minimum, so no label is cut, and the height is the control's own.
template <typename Control> Control* AtLeast(Control* control, int width)
{
    // With a width of 100, a control whose best width is 80 gets 100 and one that needs 120 gets
    // 120.
    const wxSize best = control->GetBestSize();
    control->SetMinSize(wxSize(std::max(width, best.x), best.y));
    return control;
}

TextField* Field(wxWindow* parent, int id, const wxString& text, int width, long style,
                 const wxValidator& validator = wxDefaultValidator)
{
    TextField* field = new TextField(parent, id, text, wxDefaultPosition, wxSize(width, -1),
                                     style | wxBORDER_SUNKEN, validator);
    field->SetMinSize(wxSize(width, -1));
    return field;
}

// The field shows the text unless the user is editing it: what was typed
// is committed when editing ends.
void ShowText(TextField* field, const wxString& text)
{
    // Text that is already right is not set again, and ChangeValue sends no text event.
    if (field != wxWindow::FindFocus() && field->GetValue() != text)
        field->ChangeValue(text);
}

} // namespace

// A range entry catches every id between its two ends, so a control whose id lies inside one
// reaches OnControlChanged without an entry of its own.
wxBEGIN_EVENT_TABLE(SettingsWindow, wxScrolledWindow)
    EVT_COMMAND_RANGE(SettingsWindow::ID_PLAYER_CHAT, SettingsWindow::ID_CHANGE_PLAYER_NAMES, wxEVT_CHECKBOX,
                      SettingsWindow::OnControlChanged)
    EVT_CHECKBOX(SettingsWindow::ID_ECHO_OWN_IRC_CHAT, SettingsWindow::OnControlChanged)
    EVT_COMMAND_RANGE(SettingsWindow::ID_ANALYZER_FIRST, SettingsWindow::ID_ANALYZER_LAST, wxEVT_CHECKBOX,
                      SettingsWindow::OnControlChanged)
    EVT_RADIOBUTTON(SettingsWindow::ID_STREAM_TO, SettingsWindow::OnControlChanged)
    EVT_COMMAND_RANGE(SettingsWindow::ID_CUSTOM_ADDRESS, SettingsWindow::ID_IRC_NICK3, EVT_TEXTFIELD_COMMIT,
                      SettingsWindow::OnControlChanged)
    EVT_COMMAND_RANGE(SettingsWindow::ID_PROMPT_FIRST, SettingsWindow::ID_PROMPT_LAST, EVT_TEXTFIELD_COMMIT,
                      SettingsWindow::OnControlChanged)
    // Also a prompt field's id: the two entries differ by event type.
    EVT_NOTIFY_ID(NOTIFY_SETTINGS_CHANGED, SettingsWindow::RefreshControls)
wxEND_EVENT_TABLE()

SettingsWindow::SettingsWindow(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxVSCROLL | wxBORDER_STATIC | wxTAB_TRAVERSAL, "panel")
{
    // A horizontal rate of 0 turns sideways scrolling off; vertically the page moves in steps of 5
    // pixels.
    SetScrollRate(0, 5);
    ClientCore* core = ClientCore::Get();

    wxStaticBoxSizer* show = new wxStaticBoxSizer(wxVERTICAL, this, " Show / Hide (immediate effect)");
    // The controls of a group are children of its static box; the variable moves on to the next
    // box with each group.
    wxWindow* box = show->GetStaticBox();
    wxFlexGridSizer* showGrid = new wxFlexGridSizer(4, 2, 10);
    // One row: its label, "Chat", "Ping" and "Ping message".
    auto showRow = [&](const char* label, int chatId, int pingId, wxCheckBox*& chat, wxCheckBox*(&ping)[2]) {
        showGrid->Add(new wxStaticText(box, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        chat = AtLeast(new wxCheckBox(box, chatId, "Chat"), 100);
        // Both ping boxes of a row share one id, so the event does not say which was clicked;
        // OnControlChanged reads both.
        ping[0] = AtLeast(new wxCheckBox(box, pingId, "Ping"), 100);
        ping[1] = AtLeast(new wxCheckBox(box, pingId, "Ping message"), 100);
        for (wxCheckBox* c : {chat, ping[0], ping[1]})
            showGrid->Add(c, 0, wxALIGN_CENTER_VERTICAL);
    };
    // The lambda holds box by reference, so both calls have to come before box is set to the next
    // group.
    showRow("Player: ", ID_PLAYER_CHAT, ID_PLAYER_PING, mPlayerChat, mPlayerPing);
    showRow("Observer: ", ID_OBSERVER_CHAT, ID_OBSERVER_PING, mObserverChat, mObserverPing);
    show->Add(showGrid, 0, wxALL, 5);

    wxStaticBoxSizer* analyzer =
        new wxStaticBoxSizer(wxVERTICAL, this, " Analyzing Wizard (immediate effect)");
    box = analyzer->GetStaticBox();
    for (const AnalyzerBox& a : kAnalyzerBoxes) {
        wxCheckBox* check = new wxCheckBox(box, a.id, a.label);
        // Stored by id and not by display order, so that the other methods can find a box from its
        // id alone.
        mAnalyzer[a.id - ID_ANALYZER_FIRST] = check;
        analyzer->Add(check, 0, wxALL, 2);
    }

    wxStaticBoxSizer* general = new wxStaticBoxSizer(wxVERTICAL, this, " General ");
    box = general->GetStaticBox();
    mChangeColors = new wxCheckBox(box, ID_CHANGE_COLORS, "Make player colors observer-friendly");
    mConnectAtStart = new wxCheckBox(box, ID_CONNECT_AT_START, "Connect to server at startup");
    mQuickStart = new wxCheckBox(box, ID_QUICK_START, "Auto start game after joining");
    mChangePlayerNames = new wxCheckBox(box, ID_CHANGE_PLAYER_NAMES,
                                        "Changes observer names for better chat message differentiation");
    for (wxCheckBox* c : {mChangeColors, mConnectAtStart, mQuickStart, mChangePlayerNames})
        general->Add(c, 0, wxALL, 2);

    wxStaticBoxSizer* prompts = new wxStaticBoxSizer(wxVERTICAL, this, " Message Prompts");
    box = prompts->GetStaticBox();
    wxFlexGridSizer* promptGrid = new wxFlexGridSizer(4, 2, 10);
    // Fills the corner above the row labels, so the headings stand over the fields.
    promptGrid->AddSpacer(0);
    for (const char* heading : {"Prompt", "Prefix", "Postfix"})
        promptGrid->Add(new wxStaticText(box, wxID_ANY, heading));
    for (const PromptRow& row : kPromptRows) {
        promptGrid->Add(new wxStaticText(box, wxID_ANY, row.label), 0, wxALIGN_CENTER_VERTICAL);
        for (int part = 0; part < 3; part++) {
            const int id = row.firstId + part;
            // The prompts get their text here and not in RefreshControls, which does not touch
            // these fields.
            const wxString text = core ? core->mPrompt[part][row.role] : wxString();
            mPrompts[id - ID_PROMPT_FIRST] = Field(box, id, text, kPromptWidths[part], TextField::NO_TRIM);
            promptGrid->Add(mPrompts[id - ID_PROMPT_FIRST], 0, wxALIGN_CENTER_VERTICAL);
        }
    }
    prompts->Add(promptGrid, 0, wxALL, 5);

    wxStaticBoxSizer* stream = new wxStaticBoxSizer(wxVERTICAL, this, " Stream To ");
    box = stream->GetStaticBox();
    // wxRB_GROUP starts a new group and the next two buttons join it, so choosing one clears the
    // others. All three share an id, and the handler looks at their values.
    mLocalhost = new wxRadioButton(box, ID_STREAM_TO, "Only this machine", wxDefaultPosition, wxDefaultSize,
                                   wxRB_GROUP);
    mBroadcast = new wxRadioButton(box, ID_STREAM_TO, "Every machine in local network");
    mCustom = new wxRadioButton(box, ID_STREAM_TO, "Custom IP-Address: ");
    mCustomAddress = Field(box, ID_CUSTOM_ADDRESS, wxString(), 100, 0, wxTextValidator(wxFILTER_NUMERIC));
    stream->Add(mLocalhost, 0, wxALL, 2);
    stream->Add(mBroadcast, 0, wxALL, 2);
    wxBoxSizer* customRow = new wxBoxSizer(wxHORIZONTAL);
    customRow->Add(mCustom, 0, wxALIGN_CENTER_VERTICAL);
    customRow->Add(mCustomAddress, 0, wxALIGN_CENTER_VERTICAL);
    stream->Add(customRow, 0, wxALL, 2);

    wxStaticBoxSizer* irc = new wxStaticBoxSizer(wxVERTICAL, this, " IRC ");
    box = irc->GetStaticBox();
    wxBoxSizer* nickRow = new wxBoxSizer(wxHORIZONTAL);
    nickRow->Add(new wxStaticText(box, wxID_ANY, "Nick names:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    const char* nickLabels[3] = {"1st: ", "     2nd: ", "     3rd: "};
    for (int i = 0; i < 3; i++) {
        nickRow->Add(new wxStaticText(box, wxID_ANY, nickLabels[i]), 0, wxALIGN_CENTER_VERTICAL);
        // The three ids have to be consecutive, as OnControlChanged has a case for each.
        mNicks[i] = Field(box, ID_IRC_NICK1 + i, wxString(), 100, 0);
        nickRow->Add(mNicks[i], 0, wxALIGN_CENTER_VERTICAL);
    }
    irc->Add(nickRow, 0, wxALL, 2);
    mEchoOwnIrcChat = new wxCheckBox(box, ID_ECHO_OWN_IRC_CHAT, "Echo own IRC chat messages");
    irc->Add(mEchoOwnIrcChat, 0, wxALL, 2);

    // The handler does not look at its event, so an empty one will do. Without a core the controls
    // keep their initial state.
    NotifyEvent first(0);
    RefreshControls(first);

    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    for (wxSizer* group : {show, analyzer, general, prompts, stream, irc})
        column->Add(group, 0, wxEXPAND | wxALL, 5);
    SetSizer(column);
    FitInside();
    // As wide as the settings, as nothing scrolls sideways; the height is
    // what scrolls, so the page does not ask for room for every setting.
    const int width =
        column->CalcMin().x + GetWindowBorderSize().x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    SetMinSize(wxSize(width, kMinHeight));

    // Registered last, when the controls exist that a refresh would touch.
    if (core)
        core->SetSettingsWindow(this);
}

// Takes back the pointer given to the core in the constructor, so the core does not hold on to a
// destroyed window.
SettingsWindow::~SettingsWindow()
{
    if (ClientCore* core = ClientCore::Get())
        core->SetSettingsWindow(nullptr);
}

// Setting a check box or radio button from code sends no event, so a refresh does not come back
// through OnControlChanged.
void SettingsWindow::RefreshControls(NotifyEvent&)
{
    ClientCore* core = ClientCore::Get();
    if (!core)
        return;
    ShowText(mCustomAddress, core->mCustomAddress);
    ShowText(mNicks[0], core->mIRCNick1);
    ShowText(mNicks[1], core->mIRCNick2);
    ShowText(mNicks[2], core->mIRCNick3);
    mEchoOwnIrcChat->SetValue(core->mEchoOwnIRCChat != 0);
    mPlayerChat->SetValue(core->mPlayerChat != 0);
    mObserverChat->SetValue(core->mObserverChat != 0);
    mChangeColors->SetValue(core->mChangeColors != 0);
    mConnectAtStart->SetValue(core->mConnectAtStart != 0);
    mQuickStart->SetValue(core->mQuickStart != 0);
    mChangePlayerNames->SetValue(core->mChangePlayerNames != 0);
    // Bit 2 is the ping and bit 1 the ping message: a value of 3 ticks both boxes, 2 only the
    // first. OnControlChanged puts the value together the same way.
    mPlayerPing[0]->SetValue((core->mPlayerPing & 2) != 0);
    mPlayerPing[1]->SetValue((core->mPlayerPing & 1) != 0);
    mObserverPing[0]->SetValue((core->mObsPing & 2) != 0);
    mObserverPing[1]->SetValue((core->mObsPing & 1) != 0);
    for (int id = ID_ANALYZER_FIRST; id <= ID_ANALYZER_LAST; id++)
        mAnalyzer[id - ID_ANALYZER_FIRST]->SetValue((core->mAnalyzerFlags & AnalyzerBit(id)) != 0);
    // Broadcast wins if both settings are on; with both off, the custom address is the choice.
    if (core->mUseBroadcast != 0)
        mBroadcast->SetValue(true);
    else if (core->mUseLocalhost != 0)
        mLocalhost->SetValue(true);
    else
        mCustom->SetValue(true);
}

// Check boxes and radio buttons are read from the controls themselves, text fields from the string
// in the event. Each case changes only the settings behind its own id.
void SettingsWindow::OnControlChanged(wxCommandEvent& event)
{
    ClientCore* core = ClientCore::Get();
    if (!core)
        return;
    const int id = event.GetId();
    auto on = [](wxCheckBox* box) { return box->IsChecked() ? 1 : 0; };
    switch (id) {
    case ID_PLAYER_CHAT:
        core->mPlayerChat = on(mPlayerChat);
        break;
    case ID_PLAYER_PING:
        // Built from both boxes: the ping ticked without the message gives 2, both together give
        // 3.
        core->mPlayerPing = 2 * on(mPlayerPing[0]) + on(mPlayerPing[1]);
        break;
    case ID_OBSERVER_CHAT:
        core->mObserverChat = on(mObserverChat);
        break;
    case ID_OBSERVER_PING:
        core->mObsPing = 2 * on(mObserverPing[0]) + on(mObserverPing[1]);
        break;
    case ID_CHANGE_COLORS:
        core->mChangeColors = on(mChangeColors);
        break;
    case ID_CONNECT_AT_START:
        core->mConnectAtStart = on(mConnectAtStart);
        break;
    case ID_QUICK_START:
        core->mQuickStart = on(mQuickStart);
        break;
    case ID_CHANGE_PLAYER_NAMES:
        core->mChangePlayerNames = on(mChangePlayerNames);
        break;
    case ID_STREAM_TO:
        // With the custom address chosen both values become 0, which is how RefreshControls
        // recognises that choice.
        core->mUseBroadcast = mBroadcast->GetValue() ? 1 : 0;
        core->mUseLocalhost = mLocalhost->GetValue() ? 1 : 0;
        break;
    case ID_CUSTOM_ADDRESS:
        core->mCustomAddress = event.GetString();
        break;
    case ID_IRC_NICK1:
        core->mIRCNick1 = event.GetString();
        break;
    case ID_IRC_NICK2:
        core->mIRCNick2 = event.GetString();
        break;
    case ID_IRC_NICK3:
        core->mIRCNick3 = event.GetString();
        break;
    case ID_ECHO_OWN_IRC_CHAT:
        core->mEchoOwnIRCChat = on(mEchoOwnIrcChat);
        break;
    default:
        if (id >= ID_PROMPT_FIRST && id <= ID_PROMPT_LAST) {
            // The rows' ranges do not overlap, so one row at most matches. Id 1019 gives part 1 of
            // role 2 and is stored in mPrompt[1][2].
            for (const PromptRow& row : kPromptRows)
                if (id >= row.firstId && id < row.firstId + 3)
                    core->mPrompt[id - row.firstId][row.role] = event.GetString();
        } else if (id >= ID_ANALYZER_FIRST && id <= ID_ANALYZER_LAST) {
            // Sets or clears this box's bit alone: with flags of 6, clearing the first box leaves
            // 4.
            if (on(mAnalyzer[id - ID_ANALYZER_FIRST]))
                core->mAnalyzerFlags |= AnalyzerBit(id);
            else
                core->mAnalyzerFlags &= ~AnalyzerBit(id);
        }
        break;
    }
}
