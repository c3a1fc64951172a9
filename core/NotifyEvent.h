#pragma once

#include <wx/event.h>
#include <wx/string.h>

// Notification ids: the id of a NotifyEvent says what changed.
enum {
    NOTIFY_STATUS = 1000,           // connection state (value) and status line (text)
    NOTIFY_SESSIONS_CHANGED = 1001, // a LAN game host lost its last client
    NOTIFY_SERVER_PAGES = 1004,     // the server's news and pop-up pages
    NOTIFY_GAMES_CHANGED = 1010,    // the game store (value: added game's id, text: its name)
    NOTIFY_GAME_CHANGED = 1011,     // one game (value: game id)
    NOTIFY_GAME_PROGRESS = 1012,    // one game's download (value: game id)
    NOTIFY_SETTINGS_CHANGED = 1020, // settings changed outside the settings window
    NOTIFY_GAME_SELECTED = 1103,    // a row of the games list (value: game id)
};

// The program's own notification, posted by the core to the windows (and by a
// few windows to themselves). Delivered later, on the GUI thread.
class NotifyEvent : public wxEvent
{
public:
    NotifyEvent(int id = 0, int value = 0, const wxString& text = wxString());

    const wxString& GetText() const { return mText; }
    int GetValue() const { return mValue; }

    // The toolkit queues a clone for deferred delivery.
    wxEvent* Clone() const override;

private:
    wxString mText;
    int mValue;
};

// The event type, obtained from the toolkit once at start-up.
extern const wxEventTypeTag<NotifyEvent> EVT_NOTIFY;

typedef void (wxEvtHandler::*NotifyEventFunction)(NotifyEvent&);
#define NotifyEventHandler(func) wxEVENT_HANDLER_CAST(NotifyEventFunction, func)
// Event table entry for one notification id.
#define EVT_NOTIFY_ID(id, func) wx__DECLARE_EVT1(EVT_NOTIFY, id, NotifyEventHandler(func))

// Queues a notification for the target; nothing when there is no target.
void PostNotify(wxEvtHandler* target, int id, int value = 0, const wxString& text = wxString());
