#pragma once

#include "core/NotifyEvent.h"

#include <wx/scrolwin.h>

class TextField;
class wxCheckBox;
class wxRadioButton;

// The scrolled window of the Settings page, one control per setting. A
// change in a control goes into ClientCore at once; the ini file is written
// only by the page's Save button.
class SettingsWindow : public wxScrolledWindow
{
public:
    enum {
        ID_PLAYER_CHAT = 1001,
        ID_PLAYER_PING = 1002, // both boxes of the row
        ID_OBSERVER_CHAT = 1003,
        ID_OBSERVER_PING = 1004,
        ID_CHANGE_COLORS = 1005,
        ID_CONNECT_AT_START = 1006,
        ID_QUICK_START = 1007,
        ID_CHANGE_PLAYER_NAMES = 1008,
        ID_STREAM_TO = 1009, // the three radio buttons
        ID_CUSTOM_ADDRESS = 1010,
        ID_IRC_NICK1 = 1011,
        ID_IRC_NICK2 = 1012,
        ID_IRC_NICK3 = 1013,
        ID_ECHO_OWN_IRC_CHAT = 1014,
        ID_PROMPT_FIRST = 1015, // 1015 to 1026: prompt, prefix, postfix per row
        ID_PROMPT_LAST = 1026,
        ID_ANALYZER_FIRST = 1027, // 1027 to 1033: AnalyzerFlags 0x02 to 0x80
        ID_ANALYZER_LAST = 1033,
    };

    // The window scrolls below this height.
    static constexpr int kMinHeight = 100;

    explicit SettingsWindow(wxWindow* parent);
    ~SettingsWindow() override;

    // Copies the settings into the controls, sending no control events. The
    // prompt fields keep what they show, and so does the field being edited.
    void RefreshControls(NotifyEvent& event);

private:
    void OnControlChanged(wxCommandEvent& event);

    // [0] "Ping", [1] "Ping message"
    wxCheckBox* mPlayerChat = nullptr;
    wxCheckBox* mPlayerPing[2] = {};
    wxCheckBox* mObserverChat = nullptr;
    wxCheckBox* mObserverPing[2] = {};
    // By id, from ID_ANALYZER_FIRST.
    wxCheckBox* mAnalyzer[ID_ANALYZER_LAST - ID_ANALYZER_FIRST + 1] = {};
    wxCheckBox* mChangeColors = nullptr;
    wxCheckBox* mConnectAtStart = nullptr;
    wxCheckBox* mQuickStart = nullptr;
    wxCheckBox* mChangePlayerNames = nullptr;
    // By id, from ID_PROMPT_FIRST.
    TextField* mPrompts[ID_PROMPT_LAST - ID_PROMPT_FIRST + 1] = {};
    wxRadioButton* mLocalhost = nullptr;
    wxRadioButton* mBroadcast = nullptr;
    wxRadioButton* mCustom = nullptr;
    TextField* mCustomAddress = nullptr;
    TextField* mNicks[3] = {};
    wxCheckBox* mEchoOwnIrcChat = nullptr;

    wxDECLARE_EVENT_TABLE();
};
