#pragma once

#include <wx/panel.h>

class wxListBox;

// The Log page: one list box that the log target fills.
class LogPanel : public wxPanel
{
public:
    explicit LogPanel(wxWindow* parent);

    wxListBox* GetListBox() const { return mListBox; }

private:
    wxListBox* mListBox;
};
