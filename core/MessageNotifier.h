#pragma once

#include <wx/string.h>

// Shows the broadcast server's errors and messages to the user. The engine has
// no windows: the application installs a modal box, tests a recorder. Showing
// may run a nested event loop.
class MessageNotifier
{
public:
    virtual ~MessageNotifier() = default;
    virtual void ShowMessage(const wxString& text) = 0;
};
