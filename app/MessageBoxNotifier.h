#pragma once

#include "core/MessageNotifier.h"

// The server's errors and messages in a modal box titled "Message" with an
// OK button, centred on the screen, without a parent window.
class MessageBoxNotifier : public MessageNotifier
{
public:
    void ShowMessage(const wxString& text) override;
};
