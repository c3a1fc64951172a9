#include "app/PopupDialog.h"

#include "app/zvkBrowser.h"

#include <wx/display.h>
#include <wx/sizer.h>

#include <algorithm>

PopupDialog::PopupDialog(wxWindow* parent, const wxString& url, int width, int height)
    : wxDialog(parent, wxID_ANY, "Zarvokast", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog")
{
    // A server may ask for any size up to 65535 square; the dialog stays on
    // the screen of the main window, frame included.
    int display = wxDisplay::GetFromWindow(parent ? parent : this);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0 : unsigned(display)).GetClientArea();
    const wxSize frame = GetSize() - GetClientSize();
    width = std::clamp(width, 1, std::max(1, area.width - frame.x));
    height = std::clamp(height, 1, std::max(1, area.height - frame.y));

    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    mBrowser = new zvkBrowser(this, wxID_ANY, url, wxDefaultPosition, wxSize(width, height), wxTAB_TRAVERSAL);
    mBrowser->Create();
    sizer->Add(mBrowser, 1, wxEXPAND, 0);
    SetSizerAndFit(sizer);
    mBrowser->SetFocus();
}
