#include "app/MainFrame.h"

#include "app/LogPanel.h"
#include "app/LogTarget.h"
#include "app/PopupDialog.h"
#include "app/ResourceLoader.h"
#include "app/SettingsPage.h"
#include "app/zvkBrowser.h"
#include "core/ClientCore.h"
#include "core/NotifyEvent.h"
#include "lanhost/DatagramPoll.h"
#include "lanhost/SessionServer.h"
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

    if (ClientCore* core = ClientCore::Get()) {
        // Before any host, which announces the port it bound.
        mSessionServer = std::make_unique<SessionServer>();
        mDatagramPoll = std::make_unique<DatagramPoll>();
        core->SetMainFrame(this);
    }

    // After the Games page's place.
    mNotebook->AddPage(new SettingsPage(mNotebook), "      Settings     ");
    mNotebook->AddPage(logPage, " Log ");

    mNewsPage = nullptr;
    mAboutPage = new zvkBrowser(mNotebook, wxID_ANY, "memory:about.html", wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL);
    mAboutPage->Create();
    mNotebook->AddPage(mAboutPage, "       About       ", false);
    Bind(EVT_NOTIFY, &MainFrame::OnServerPages, this, NOTIFY_SERVER_PAGES);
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
    mDatagramPoll.reset();
    mSessionServer.reset();
    if (core)
        core->SetMainFrame(nullptr);
    mLogTarget.reset();
}

void MainFrame::SelectFirstPage()
{
    if (mNotebook->GetPageCount() > 0)
        mNotebook->SetSelection(0);
}

void MainFrame::OnServerPages(NotifyEvent&)
{
    ClientCore* core = ClientCore::Get();
    if (!core)
        return;
    if (core->mPageFlags & 1) {
        PopupDialog* popup = new PopupDialog(this, core->mPopupUrl, core->mPopupWidth, core->mPopupHeight);
        popup->Centre(wxBOTH);
        popup->ShowModal();
        popup->Destroy();
    }
    if ((core->mPageFlags & 2) && !mNewsPage) {
        mNewsPage = new zvkBrowser(mNotebook, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                   wxTAB_TRAVERSAL);
        mNewsPage->Create();
        mNotebook->InsertPage(0, mNewsPage, "       News       ", false);
    }
    if (mNewsPage && !core->mNewsUrl.empty())
        mNewsPage->LoadPage(core->mNewsUrl);
    if ((core->mPageFlags & 4) && mNewsPage)
        mNotebook->SetSelection(0);
}
