#include "app/LogPanel.h"

#include <wx/listbox.h>
#include <wx/sizer.h>

LogPanel::LogPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel")
{
    // GTK's empty list at its natural size has no room for its scroll bars,
    // which it reports when the page is first shown, before it is laid out.
    mListBox = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(120, 100), 0, nullptr, wxLB_SINGLE,
                             wxDefaultValidator, "listBox");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(mListBox, 1, wxEXPAND | wxALL, 3);
    SetSizerAndFit(sizer);
}
