#pragma once

#include "core/NotifyEvent.h"
#include "tests/support/LogCapture.h"

#include <tuple>
#include <vector>

// A notification target that records what reaches it.
class NotifyReceiver : public wxEvtHandler
{
public:
    using Received = std::tuple<int, int, wxString>; // id, value, text

    NotifyReceiver()
    {
        Bind(EVT_NOTIFY, [this](NotifyEvent& event) {
            got.emplace_back(event.GetId(), event.GetValue(), event.GetText());
        });
    }
    std::vector<Received> got;
};
