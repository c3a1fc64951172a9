#pragma once

#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/validate.h>

// Sent by a TextField once per real change, when editing ends: id = the
// field's id, object = the field, string = the committed text.
wxDECLARE_EVENT(EVT_TEXTFIELD_COMMIT, wxCommandEvent);

// A single-line text control that strips ASCII white space from both ends of
// what was typed (unless created with NO_TRIM) and tells its parents about a
// change only when editing ends.
class TextField : public wxTextCtrl
{
public:
    // Taken off the style before the control is created: the toolkit gives
    // this bit a meaning of its own (wxWANTS_CHARS).
    static constexpr long NO_TRIM = 0x40000;

    TextField(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
              const wxValidator& validator = wxDefaultValidator);

    // Sends EVT_TEXTFIELD_COMMIT when the (trimmed) text differs from the
    // last committed one.
    void Commit();

    // The text without blank, tab, LF, VT, FF and CR at its ends; other
    // white space (a no-break space) stays.
    static wxString TrimAscii(const wxString& text);

private:
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnTextEnter(wxCommandEvent& event);

    wxString mCommitted;
    bool mNoTrim;

    wxDECLARE_EVENT_TABLE();
};
