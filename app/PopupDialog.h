#pragma once

#include <wx/dialog.h>

class zvkBrowser;

// The server's pop-up page in a dialog of its own, whose page area has the
// size the server asks for, within the screen the parent is on.
class PopupDialog : public wxDialog
{
public:
    PopupDialog(wxWindow* parent, const wxString& url, int width, int height);

    zvkBrowser* GetBrowser() const { return mBrowser; }

private:
    zvkBrowser* mBrowser = nullptr;
};
