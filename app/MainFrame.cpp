#include "app/MainFrame.h"

#include "app/GamesPanel.h"
#include "app/LogPanel.h"
#include "app/LogTarget.h"
#include "app/ResourceLoader.h"
#include "app/SettingsPage.h"
#include "core/ClientCore.h"
#include "platform/CredentialStore.h"

#include <wx/bitmap.h>
#include <wx/confbase.h>
#include <wx/icon.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

MainFrame::MainFrame()
    : wxFrame(nullptr, wxID_ANY, "Zarvokast", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~wxCLIP_CHILDREN, "frame")
{
    wxBitmap iconBitmap;
    if (LoadBitmapResource(iconBitmap, "zvkIcon", "ICON")) {
        wxIcon icon;
        icon.CopyFromBitmap(iconBitmap);
        SetIcon(icon);
    }

    wxPanel* panel =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    mNotebook = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(mNotebook, 1, wxEXPAND | wxALL, 5);
    panel->SetSizer(column);
    wxBoxSizer* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(frameSizer);

    // The Log page exists before its tab: every line from here on is on it.
    LogPanel* logPage = new LogPanel(mNotebook);
    mLogTarget = std::make_unique<LogTarget>(logPage->GetListBox(), wxLog::GetActiveTarget());
    wxLog::SetActiveTarget(mLogTarget.get());
    // What the credential store had to say at start-up waited for this target.
    CredentialStore::ReleaseLog();

    // The Games page binds the session server and polls the datagram socket.
    mNotebook->AddPage(new GamesPanel(mNotebook), "       Games       ", false);

    if (ClientCore* core = ClientCore::Get())
        core->SetMainFrame(this);

    // After the Games page's place.
    mNotebook->AddPage(new SettingsPage(mNotebook), "      Settings     ");
    mNotebook->AddPage(logPage, " Log ");
}

MainFrame::~MainFrame()
{
    ClientCore* core = ClientCore::Get();
    // A maximised, full-screen or minimised window keeps the last normal
    // geometry in the file.
    wxConfigBase* config = wxConfigBase::Get(false);
    if (config && !IsMaximized() && !IsFullScreen() && !IsIconized()) {
        wxPoint position = GetPosition();
        wxSize size = GetSize();
        config->SetPath("/GUI");
        config->Write("WindowPosX", long(position.x));
        config->Write("WindowPosY", long(position.y));
        config->Write("WindowWidth", long(size.x));
        config->Write("WindowHeight", long(size.y));
    }
    if (core)
        core->SetMainFrame(nullptr);
    mLogTarget.reset();
}

void MainFrame::SelectFirstPage()
{
    if (mNotebook->GetPageCount() > 0)
        mNotebook->SetSelection(0);
}
