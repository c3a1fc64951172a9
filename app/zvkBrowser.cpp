/*
 * Shows built-in and web pages in an embedded WebKit view and decides where each address goes.
 * Decide only classifies an address; HandleUrl acts on the result and returns true just when the
 * view itself should load it. LoadPage and the view's navigation event both go through HandleUrl,
 * so links in a page follow the same rules as calls from the program. Built-in pages come from the
 * resources and have their insert tags expanded before they are shown. The view exists only after
 * Create, which needs a parent window.
 */
#include "app/zvkBrowser.h"

#include "platform/DesktopLauncher.h"
#include "records/Version.h"
#include "resources/Resources.h"

#include <wx/log.h>
#include <wx/regex.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <webkit2/webkit2.h>

wxIMPLEMENT_DYNAMIC_CLASS(zvkBrowser, wxPanel);

namespace {

const char kNotExtern[] = "http://not_extern";

bool IsWebAddress(const wxString& url)
{
    const wxString lower = url.Lower();
    return lower.StartsWith("http://") || lower.StartsWith("https://");
}

// "name:" in front, as a URL's scheme; "host:8080" is a host and port.
bool HasScheme(const wxString& address)
{
    static const wxRegEx scheme("^[A-Za-z][-A-Za-z0-9+.]*:([^0-9]|$)");
    return scheme.Matches(address);
}

wxString WithoutTrailingSlash(const wxString& name)
{
    return name.EndsWith("/") ? name.Left(name.length() - 1) : name;
}

// A parameter's name with its %XX escapes decoded, in lower case.
wxString ParameterName(const wxString& parameter)
{
    const wxString raw = parameter.BeforeFirst('=');
    wxString name;
    for (size_t i = 0; i < raw.length(); i++) {
        unsigned long code = 0;
        // A % that lacks two characters after it, or whose two do not parse as hex, stays as it
        // is. "%41ttach=x" gives "attach", so an escaped spelling is recognised too.
        if (raw[i] == '%' && i + 2 < raw.length() && raw.Mid(i + 1, 2).ToULong(&code, 16)) {
            name += wxUniChar(code);
            i += 2;
        } else {
            name += raw[i];
        }
    }
    return name.Lower();
}

// A mail address may not hand the mail program a file to attach.
wxString WithoutAttachments(const wxString& mailto)
{
    const wxString address = mailto.BeforeFirst('?');
    wxString query;
    if (!mailto.Contains("?"))
        return mailto;
    for (const wxString& parameter : wxSplit(mailto.AfterFirst('?'), '&', '\0')) {
        const wxString name = ParameterName(parameter);
        if (name == "attach" || name == "attachment")
            continue;
        query += (query.empty() ? "" : "&") + parameter;
    }
    return query.empty() ? address : address + "?" + query;
}

zvkBrowser::Decision BrowserDecision(const wxString& address)
{
    const wxString url = HasScheme(address) ? address : "http://" + address;
    if (!IsWebAddress(url) || url.AfterFirst(':').Mid(2).empty())
        return {zvkBrowser::Link::Dropped, url};
    return {zvkBrowser::Link::Browser, url};
}

} // namespace

zvkBrowser::zvkBrowser(wxWindow* parent, wxWindowID id, const wxString& startUrl, const wxPoint& pos,
                       const wxSize& size, long style)
    : mStartUrl(startUrl.empty() ? wxString("memory:start.html") : startUrl), mPosition(pos), mSize(size),
      mStyle(style)
{
    if (parent)
        wxPanel::Create(parent, id, pos, size, style, "panel");
}

void zvkBrowser::Create()
{
    if (!GetParent() || mControl)
        return;
    mControl = wxWebView::New(this, ID_BROWSER_CONTROL, wxString(), mPosition, mSize, wxWebViewBackendDefault,
                              mStyle, "panel");
    if (!mControl)
        return;
    // The disconnect below matches both the signal and mControl as its data, so other handlers of
    // "create" stay. The cache model is a property of the web context and holds for each view that
    // shares it.
    WebKitWebView* view = static_cast<WebKitWebView*>(mControl->GetNativeBackend());
    if (view) {
        // The toolkit answers window.open() with this same view, which WebKit
        // aborts on; without the handler the script gets null.
        g_signal_handlers_disconnect_matched(view, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                             g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW), 0, nullptr,
                                             nullptr, mControl);
        // Every load asks the server again.
        webkit_web_context_set_cache_model(webkit_web_view_get_context(view), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    }
    mControl->EnableContextMenu(false);
    // Bound before the first LoadPage, so that the start address already passes through
    // OnNavigating.
    Bind(wxEVT_WEBVIEW_NAVIGATING, &zvkBrowser::OnNavigating, this, ID_BROWSER_CONTROL);
    Bind(wxEVT_WEBVIEW_NEWWINDOW, &zvkBrowser::OnNewWindow, this, ID_BROWSER_CONTROL);

    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(mControl, 1, wxEXPAND, 0);
    SetSizerAndFit(sizer);
    LoadPage(wxString());
}

void zvkBrowser::LoadPage(const wxString& url, const wxSize& size)
{
    // The new size is kept even when the address is then refused or handed to another program.
    if (size != wxDefaultSize) {
        mSize = size;
        SetSize(size);
    }
    const wxString target = url.empty() ? mStartUrl : url;
    if (HandleUrl(target) && mControl)
        mControl->LoadURL(target);
}

zvkBrowser::Decision zvkBrowser::Decide(const wxString& url)
{
    wxString rest = url;
    rest.StartsWith(kNotExtern, &rest);
    wxString tail;
    if (rest.StartsWith("zvk:", &tail)) {
        wxString address;
        if (tail.StartsWith("ext_browser/", &address))
            return BrowserDecision(address);
        if (tail.StartsWith("ext_mail/", &address))
            return {Link::Mail, WithoutAttachments("mailto:" + address)};
        // Any other command ends here: "zvk:foo" gives Unknown with the target "foo".
        return {Link::Unknown, tail};
    }
    if (rest.StartsWith("memory:", &tail))
        return {Link::Page, WithoutTrailingSlash(tail)};
    if (rest.StartsWith("mailto:"))
        return {Link::Mail, WithoutAttachments(rest)};
    // What the view would load is the address as given, prefix included.
    if (url == "about:blank" || IsWebAddress(url))
        return {Link::Navigate, url};
    return {Link::Refused, url};
}

bool zvkBrowser::HandleUrl(wxString url)
{
    const Decision decision = Decide(url);
    // This path must stay free of side effects: an address that LoadPage loads comes through here
    // twice, first from LoadPage and then from the navigation event that LoadURL causes.
    if (decision.link == Link::Navigate)
        return true;
    if (decision.link == Link::Refused) {
        wxLogMessage("Refused to load %s: only http and https pages open here", decision.target);
        return false;
    }
    // A load still under way could otherwise replace the page set below. A refused address has
    // returned before this, so it leaves a running load alone.
    if (mControl)
        mControl->Stop();
    switch (decision.link) {
    case Link::Page:
        if (mControl)
            mControl->SetPage(ExpandedPage(decision.target), wxString());
        break;
    case Link::Browser:
    case Link::Mail:
        // The page stays as it was: the view never left it.
        if (!OpenWithDesktop(decision.target.utf8_string()))
            wxLogMessage("Could not start xdg-open for %s", decision.target);
        break;
    case Link::Dropped:
        wxLogMessage("Refused to open %s: only http and https addresses go to the web browser", decision.target);
        break;
    case Link::Unknown:
        // Goes one level deep only, since a "memory:" address is decided as Page.
        LoadPage("memory:unknown.html");
        break;
    case Link::Navigate:
    case Link::Refused:
        break;
    }
    return false;
}

wxString zvkBrowser::ExpandedPage(const wxString& name)
{
    std::set<wxString> open;
    return ExpandedPage(name, open);
}

wxString zvkBrowser::ExpandTemplates(const wxString& text)
{
    std::set<wxString> open;
    return ExpandTemplates(text, open);
}

wxString zvkBrowser::ExpandedPage(const wxString& name, std::set<wxString>& open)
{
    // The same form of the name is tested in ExpandTemplates, so "Start.html/" and "start.html"
    // count as one page when a cycle is looked for.
    const wxString key = WithoutTrailingSlash(name).Upper();
    Resources::Bytes bytes = Resources::Find(key.utf8_string(), "TEXT");
    const wxString text = wxString::FromUTF8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    open.insert(key);
    wxString expanded = ExpandTemplates(text, open);
    // Only pages on the current path of nesting are blocked. A page may insert another one twice
    // side by side, but if A inserts B and B inserts A, the inner A is left out.
    open.erase(key);
    return expanded;
}

wxString zvkBrowser::ExpandTemplates(const wxString& text, std::set<wxString>& open)
{
    static const wxRegEx tag("<ZVKINSERT>([^<]*)</ZVKINSERT>");
    wxString result = text;
    while (tag.Matches(result)) {
        size_t start = 0;
        size_t length = 0;
        // The expression is static and shared with the nested calls, which overwrite its last
        // match. Position, length and key must therefore be copied out before ExpandedPage runs.
        tag.GetMatch(&start, &length, 0);
        const wxString key = tag.GetMatch(result, 1);
        // Stays empty for an unknown key or a cycle, so the tag is still removed; left in place,
        // it would match again on each pass and the loop would not end.
        wxString replacement;
        wxString name;
        if (key == "clientversion") {
            replacement = VersionToText(ClientVersion);
        } else if (key.StartsWith("memory:", &name) && !open.count(WithoutTrailingSlash(name).Upper())) {
            replacement = ExpandedPage(name, open);
        } else {
            // A page that is already being expanded would never end.
            wxLogMessage("Unknown browser template: %s", key);
        }
        result.replace(start, length, replacement);
    }
    return result;
}

void zvkBrowser::OnNavigating(wxWebViewEvent& event)
{
    // After a false result HandleUrl has already dealt with the address, so the view must not load
    // it as well.
    if (event.GetURL() != "about:blank" && !HandleUrl(event.GetURL()))
        event.Veto();
}

void zvkBrowser::OnNewWindow(wxWebViewEvent&)
{
    // Nothing opens: the toolkit has already turned the request down.
}
