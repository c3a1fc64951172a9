#include "core/NotifyEvent.h"

// Written out instead of wxDEFINE_EVENT: the toolkit has a function-like
// macro of the same name, which the brace initialiser does not invoke.
const wxEventTypeTag<NotifyEvent> EVT_NOTIFY{wxNewEventType()};

NotifyEvent::NotifyEvent(int id, int value, const wxString& text)
    : wxEvent(id, EVT_NOTIFY), mText(text), mValue(value)
{}

wxEvent* NotifyEvent::Clone() const
{
    return new NotifyEvent(*this);
}

void PostNotify(wxEvtHandler* target, int id, int value, const wxString& text)
{
    if (!target)
        return;
    NotifyEvent event(id, value, text);
    target->AddPendingEvent(event);
}
