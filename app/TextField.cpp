/*
 * Turns raw text editing into one commit event per finished change. Gaining focus records the text
 * as the baseline, and Enter or losing focus runs Commit, which trims, compares with that baseline
 * and sends the event when they differ.
 */
#include "app/TextField.h"

#include <wx/app.h>
#include <wx/toplevel.h>

wxDEFINE_EVENT(EVT_TEXTFIELD_COMMIT, wxCommandEvent);

wxBEGIN_EVENT_TABLE(TextField, wxTextCtrl)
    EVT_SET_FOCUS(TextField::OnSetFocus)
    EVT_KILL_FOCUS(TextField::OnKillFocus)
    EVT_TEXT_ENTER(wxID_ANY, TextField::OnTextEnter)
wxEND_EVENT_TABLE()

TextField::TextField(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                     const wxSize& size, long style, const wxValidator& validator)
    : wxTextCtrl(parent, id, value, pos, size, style & ~NO_TRIM, validator, "text"),
      mNoTrim((style & NO_TRIM) != 0)
{}

wxString TextField::TrimAscii(const wxString& text)
{
    auto isSpace = [](wxUniChar c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    size_t begin = 0;
    size_t end = text.length();
    while (begin < end && isSpace(text[begin]))
        begin++;
    while (end > begin && isSpace(text[end - 1]))
        end--;
    return text.substr(begin, end - begin);
}

void TextField::Commit()
{
    wxString text = GetValue();
    if (!mNoTrim) {
        const wxString trimmed = TrimAscii(text);
        if (trimmed != text) {
            // ChangeValue sends no text event of its own. With "a" committed, typing " a " puts
            // "a" back in the field and sends nothing.
            ChangeValue(trimmed);
            text = trimmed;
        }
    }
    if (text == mCommitted)
        return;
    wxCommandEvent event(EVT_TEXTFIELD_COMMIT, GetId());
    InitCommandEvent(event);
    event.SetString(text);
    HandleWindowEvent(event);
    mCommitted = text;
}

void TextField::OnSetFocus(wxFocusEvent& event)
{
    // Text the program set while the field had no focus becomes the baseline, so it is not
    // reported as an edit.
    mCommitted = GetValue();
    event.Skip();
}

void TextField::OnKillFocus(wxFocusEvent& event)
{
    // While the window goes, the handlers up the chain may be half destroyed
    // (a closed frame is hidden first and deleted when the loop is idle).
    wxWindow* top = wxGetTopLevelParent(this);
    const bool going =
        IsBeingDeleted() ||
        (top && (top->IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(top))));
    if (!going)
        Commit();
    // The native control needs its own focus handling, so the event is passed on whether or not
    // anything was committed.
    event.Skip();
}

void TextField::OnTextEnter(wxCommandEvent&)
{
    // Commit moves the baseline, so leaving the field afterwards does not send the same text
    // again.
    Commit();
}
