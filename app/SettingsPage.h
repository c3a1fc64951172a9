#pragma once

#include <wx/panel.h>

class SettingsWindow;
class wxButton;

// The Settings tab: the settings window and the button that writes its
// settings to the ini file.
class SettingsPage : public wxPanel
{
public:
    enum { ID_SAVE_SETTINGS = 1000 };

    explicit SettingsPage(wxWindow* parent);

    SettingsWindow* GetSettingsWindow() const { return mSettingsWindow; }

private:
    // Writes the 28 keys the page shows, group by group, and flushes the file.
    void OnSave(wxCommandEvent& event);

    SettingsWindow* mSettingsWindow = nullptr;
    wxButton* mSave = nullptr;

    wxDECLARE_EVENT_TABLE();
};
