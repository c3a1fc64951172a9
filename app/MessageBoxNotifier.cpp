/*
 * ShowMessage returns only once the user has closed the box.
 */
#include "app/MessageBoxNotifier.h"

#include <wx/msgdlg.h>

void MessageBoxNotifier::ShowMessage(const wxString& text)
{
    wxMessageBox(text, "Message", wxOK | wxCENTRE, nullptr);
}
