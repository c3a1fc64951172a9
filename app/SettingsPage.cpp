/*
 * Puts a Save button under the settings window and, on a click, writes the settings to the
 * configuration. The values come from ClientCore and not from the controls, because SettingsWindow
 * passes changes on to the core.
 */
#include "app/SettingsPage.h"

#include "app/SettingsWindow.h"
#include "core/ClientCore.h"

#include <wx/button.h>
#include <wx/confbase.h>
#include <wx/sizer.h>

wxBEGIN_EVENT_TABLE(SettingsPage, wxPanel)
    EVT_BUTTON(SettingsPage::ID_SAVE_SETTINGS, SettingsPage::OnSave)
wxEND_EVENT_TABLE()

SettingsPage::SettingsPage(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel")
{
    mSettingsWindow = new SettingsWindow(this);
    mSave = new wxButton(this, ID_SAVE_SETTINGS, "  Save Settings  ", wxDefaultPosition, wxDefaultSize, 0,
                         wxDefaultValidator, "button");
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(mSettingsWindow, 1, wxEXPAND | wxALL, 5);
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(150);
    // The button stretches between two fixed margins of 150 pixels.
    row->Add(mSave, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    row->AddSpacer(150);
    column->Add(row, 0, wxEXPAND);
    SetSizerAndFit(column);
}

void SettingsPage::OnSave(wxCommandEvent&)
{
    wxConfigBase* config = wxConfigBase::Get(false);
    ClientCore* core = ClientCore::Get();
    if (!config || !core)
        return;
    // Keys are relative to the path set last, so each SetPath has to come before the keys of its
    // group.
    auto integer = [config](const char* key, i32 value) { config->Write(key, long(value)); };
    config->SetPath("/Misc");
    integer("ChangeColors", core->mChangeColors);
    integer("ConnectAtStart", core->mConnectAtStart);
    integer("PlayerChat", core->mPlayerChat);
    integer("ObserverChat", core->mObserverChat);
    integer("QuickStart", core->mQuickStart);
    config->SetPath("/Net");
    integer("UseBroadcast", core->mUseBroadcast);
    integer("UseLocalhost", core->mUseLocalhost);
    config->Write("CustomAddress", core->mCustomAddress);
    config->SetPath("/Irc");
    config->Write("IRCNick1", core->mIRCNick1);
    config->Write("IRCNick2", core->mIRCNick2);
    config->Write("IRCNick3", core->mIRCNick3);
    integer("EchoOwnIRCChat", core->mEchoOwnIRCChat);
    config->SetPath("/Analyzer");
    integer("PlayerPing", core->mPlayerPing);
    integer("ObsPing", core->mObsPing);
    integer("AnalyzerFlags", core->mAnalyzerFlags);
    config->SetPath("/Chat");
    integer("ChangePlayerNames", core->mChangePlayerNames);
    const char* const roles[4] = {"Zvk", "Obs", "Irc", "Wiz"};
    const char* const parts[3] = {"", "Prefix", "Postfix"};
    // Writes twelve keys. Role 1 with part 2 gives "PromptObsPostfix", taken from mPrompt[2][1];
    // part 0 adds nothing, so the prompt itself is "PromptObs". The part is the first index of
    // mPrompt and the role the second.
    for (int role = 0; role < 4; role++)
        for (int part = 0; part < 3; part++)
            config->Write(wxString("Prompt") + roles[role] + parts[part], core->mPrompt[part][role]);
    // Writes the changes out now instead of leaving them in memory until the configuration object
    // is destroyed.
    config->Flush();
}
