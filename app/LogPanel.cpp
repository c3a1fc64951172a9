#include "app/LogPanel.h"

#include <wx/listbox.h>
#include <wx/sizer.h>

LogPanel::LogPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel")
{
    mListBox = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE,
                             wxDefaultValidator, "listBox");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(mListBox, 1, wxEXPAND | wxALL, 3);
    SetSizerAndFit(sizer);
}
