#pragma once

#include <wx/panel.h>
#include <wx/string.h>

#include <set>

class wxWebView;
class wxWebViewEvent;

// The id of the HTML view inside every page panel.
constexpr int ID_BROWSER_CONTROL = 6000;

// A panel showing HTML pages in one embedded web view. It decides for every
// address the view is about to load whether the view may go there: web pages
// load inside, built-in pages ("memory:"), link commands ("zvk:") and mail
// addresses are handled here, anything else is refused. Built-in pages get
// their template tags expanded before they are shown. No link or script opens
// a new window.
class zvkBrowser : public wxPanel
{
public:
    // What an address leads to.
    enum class Link {
        Navigate, // the view loads it (target: the address as given)
        Page,     // a built-in page (target: its name)
        Browser,  // the user's web browser (target: the address to open)
        Mail,     // the mail program (target: the "mailto:" address)
        Unknown,  // a link command of no known kind: unknown.html
        Refused,  // the view may not load it (target: the address)
        Dropped,  // a browser address of another scheme: nothing opens
    };
    struct Decision
    {
        Link link;
        wxString target;
    };

    // Without a parent nothing is built: a window needs one here.
    zvkBrowser(wxWindow* parent = nullptr, wxWindowID id = wxID_ANY, const wxString& startUrl = wxString(),
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxTAB_TRAVERSAL);

    // Creates the view with the kept position, size and style and loads the
    // start page. Called once, right after construction.
    void Create();
    // A size other than the default becomes the panel's; an empty url loads
    // the start page.
    void LoadPage(const wxString& url, const wxSize& size = wxDefaultSize);
    // The link policy: true lets the view load the address; false when the
    // panel took care of it (or refused it) itself.
    virtual bool HandleUrl(wxString url);

    wxWebView* GetControl() const { return mControl; }
    const wxString& GetStartUrl() const { return mStartUrl; }

    // Where an address leads, without doing anything.
    static Decision Decide(const wxString& url);
    // The built-in page of that name (any case, one trailing "/" dropped)
    // with its templates expanded; empty when there is none.
    static wxString ExpandedPage(const wxString& name);
    // The text with every template tag replaced.
    static wxString ExpandTemplates(const wxString& text);

private:
    static wxString ExpandTemplates(const wxString& text, std::set<wxString>& open);
    static wxString ExpandedPage(const wxString& name, std::set<wxString>& open);
    void OnNavigating(wxWebViewEvent& event);
    void OnNewWindow(wxWebViewEvent& event);

    wxWebView* mControl = nullptr;
    wxString mStartUrl;
    wxPoint mPosition;
    wxSize mSize;
    long mStyle;

    wxDECLARE_DYNAMIC_CLASS(zvkBrowser);
};
