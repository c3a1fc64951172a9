#include "app/zvkBrowser.h"
#include "resources/Resources.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"
#include "tests/support/gui/GuiMain.h"
#include "tests/support/gui/Screenshot.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <sys/stat.h>

#include <map>
#include <sstream>
#include <memory>

using namespace std::chrono_literals;
using Link = zvkBrowser::Link;

namespace {

constexpr auto kWait = 60s;

// Built-in pages of the test's own in front of the program's.
class TestPages
{
public:
    explicit TestPages(std::map<std::string, std::string> pages) : mPages(std::move(pages))
    {
        Resources::SetLookup([this](std::string_view name, std::string_view kind) {
            auto found = mPages.find(std::string(name));
            if (kind == "TEXT" && found != mPages.end())
                return Resources::Bytes(reinterpret_cast<const unsigned char*>(found->second.data()),
                                        found->second.size());
            return Resources::FindBuiltIn(name, kind);
        });
    }
    ~TestPages() { Resources::SetLookup(nullptr); }

private:
    std::map<std::string, std::string> mPages;
};

std::string BuiltIn(const char* name)
{
    Resources::Bytes bytes = Resources::FindBuiltIn(name, "TEXT");
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<wxString> LinesWith(const LogCapture& log, const wxString& part)
{
    std::vector<wxString> found;
    for (const wxString& text : log.Texts())
        if (text.Contains(part))
            found.push_back(text);
    return found;
}

} // namespace

// Tags are replaced first to last, each search from the start again; an
// unknown key, and a page already being expanded, is logged once and dropped.
TEST(BrowserTemplates, ExpandsTagsFromTheStartUntilNoneIsLeft)
{
    TestPages pages({
        {"OUTER.HTML", "a[<ZVKINSERT>memory:inner.html</ZVKINSERT>]"},
        {"INNER.HTML", "b<ZVKINSERT>clientversion</ZVKINSERT><ZVKINSERT>nothing</ZVKINSERT>"},
        {"SELF.HTML", "s<ZVKINSERT>memory:self.html</ZVKINSERT>!"},
        {"LOOP1.HTML", "1<ZVKINSERT>memory:LOOP2.HTML/</ZVKINSERT>"},
        {"LOOP2.HTML", "2<ZVKINSERT>memory:loop1.html</ZVKINSERT>"},
        {"HALF.HTML", "<ZVK"},
    });
    struct Case
    {
        const char* name;
        wxString text;
        wxString expanded;
        std::vector<wxString> unknown; // keys logged, in order
    };
    const Case cases[] = {
        {"version", "v<ZVKINSERT>clientversion</ZVKINSERT>.", "v0.97.01.", {}},
        {"style sheet", "<style><ZVKINSERT>memory:style.css</ZVKINSERT></style>",
         wxString::FromUTF8("<style>" + BuiltIn("STYLE.CSS") + "</style>"), {}},
        {"a page whose own tags are expanded first", "<ZVKINSERT>memory:OUTER.html/</ZVKINSERT>",
         "a[b0.97.01]", {"nothing"}},
        {"unknown key", "x<ZVKINSERT>nothing</ZVKINSERT>y", "xy", {"nothing"}},
        {"keys are case-sensitive", "<ZVKINSERT>CLIENTVERSION</ZVKINSERT>", "", {"CLIENTVERSION"}},
        {"first tag first", "<ZVKINSERT>one</ZVKINSERT>-<ZVKINSERT>two</ZVKINSERT>", "-", {"one", "two"}},
        {"a missing page is empty", "(<ZVKINSERT>memory:missing.html</ZVKINSERT>)", "()", {}},
        {"a page including itself", "<ZVKINSERT>memory:self.html</ZVKINSERT>", "s!", {"memory:self.html"}},
        {"pages including each other", "<ZVKINSERT>memory:loop1.html</ZVKINSERT>", "12",
         {"memory:loop1.html"}},
        {"a tag that a replacement completes",
         "<ZVKINSERT>memory:half.html</ZVKINSERT>INSERT>clientversion</ZVKINSERT>", "0.97.01", {}},
        {"no tag: a key with a bracket", "<ZVKINSERT>a<b</ZVKINSERT>", "<ZVKINSERT>a<b</ZVKINSERT>", {}},
        {"no tag: lower case", "<zvkinsert>clientversion</zvkinsert>", "<zvkinsert>clientversion</zvkinsert>",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(zvkBrowser::ExpandTemplates(c.text), c.expanded);
        std::vector<wxString> expected;
        for (const wxString& key : c.unknown)
            expected.push_back("Unknown browser template: " + key);
        EXPECT_EQ(LinesWith(log, "browser template"), expected);
    }
}

// Where each kind of address leads: only web pages load inside, built-in
// pages and link commands are the panel's, the browser gets only web
// addresses and the mail program no attachments.
TEST(BrowserLinks, EachAddressLeadsWhereThePolicySays)
{
    struct Case
    {
        wxString url;
        Link link;
        wxString target;
    };
    const Case cases[] = {
        {"http://www.zarvokast.example/", Link::Navigate, "http://www.zarvokast.example/"},
        {"HTTPS://e.invalid/a?b", Link::Navigate, "HTTPS://e.invalid/a?b"},
        {"about:blank", Link::Navigate, "about:blank"},
        {"about:config", Link::Refused, "about:config"},
        {"file:///etc/passwd", Link::Refused, "file:///etc/passwd"},
        {"ftp://e.invalid/x", Link::Refused, "ftp://e.invalid/x"},
        {"data:text/html,hi", Link::Refused, "data:text/html,hi"},
        {"javascript:alert(1)", Link::Refused, "javascript:alert(1)"},
        {"custom-scheme:thing", Link::Refused, "custom-scheme:thing"},
        {"not_externmemory:about.html", Link::Refused, "not_externmemory:about.html"},
        // The prefix comes off for the panel's own kinds; the view would load
        // the address as it stands, which is a web address.
        {"http://not_externfile:///etc/passwd", Link::Navigate, "http://not_externfile:///etc/passwd"},
        {"memory:about.html", Link::Page, "about.html"},
        {"memory:START.HTML", Link::Page, "START.HTML"},
        {"memory:start.html/", Link::Page, "start.html"},
        {"memory:start.html//", Link::Page, "start.html/"},
        {"http://not_externmemory:about.html", Link::Page, "about.html"},
        {"zvk:ext_browser/http://e.invalid/x", Link::Browser, "http://e.invalid/x"},
        {"zvk:ext_browser/https://e.invalid/x", Link::Browser, "https://e.invalid/x"},
        {"http://not_externzvk:ext_browser/http://e.invalid/", Link::Browser, "http://e.invalid/"},
        {"zvk:ext_browser/www.e.invalid/x", Link::Browser, "http://www.e.invalid/x"},
        {"zvk:ext_browser/e.invalid:8080/x", Link::Browser, "http://e.invalid:8080/x"},
        {"zvk:ext_browser/file:///etc/passwd", Link::Dropped, "file:///etc/passwd"},
        {"zvk:ext_browser/javascript:alert(1)", Link::Dropped, "javascript:alert(1)"},
        {"zvk:ext_browser/mailto:a@b.c", Link::Dropped, "mailto:a@b.c"},
        {"zvk:ext_browser/-x", Link::Browser, "http://-x"},
        {"zvk:ext_browser/", Link::Dropped, "http://"},
        {"zvk:ext_mail/a@b.c", Link::Mail, "mailto:a@b.c"},
        {"mailto:a@b.c", Link::Mail, "mailto:a@b.c"},
        {"http://not_externmailto:a@b.c", Link::Mail, "mailto:a@b.c"},
        {"mailto:a@b.c?attach=/etc/passwd", Link::Mail, "mailto:a@b.c"},
        {"mailto:a@b.c?subject=Hi&attachment=/x&body=Yo", Link::Mail, "mailto:a@b.c?subject=Hi&body=Yo"},
        {"mailto:a@b.c?ATTACH=/x&Attachment=/y", Link::Mail, "mailto:a@b.c"},
        {"mailto:a@b.c?att%61ch=/x&cc=d@e.f", Link::Mail, "mailto:a@b.c?cc=d@e.f"},
        {"zvk:ext_mail/a@b.c?attach=/x", Link::Mail, "mailto:a@b.c"},
        {"mailto:a@b.c?attached=yes", Link::Mail, "mailto:a@b.c?attached=yes"},
        {"zvk:foo", Link::Unknown, "foo"},
        {"zvk:", Link::Unknown, ""},
        {"zvk:ext_browser", Link::Unknown, "ext_browser"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.utf8_string());
        zvkBrowser::Decision decision = zvkBrowser::Decide(c.url);
        EXPECT_EQ(int(decision.link), int(c.link));
        EXPECT_EQ(decision.target, c.target);
    }
}

TEST(BrowserLinks, ThePanelIsKnownByItsClassName)
{
    wxObject* object = wxCreateDynamicObject("zvkBrowser");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf(wxCLASSINFO(wxPanel)));
    auto* browser = dynamic_cast<zvkBrowser*>(object);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->GetStartUrl(), "memory:start.html");
    delete object;
}

// Panels in a frame of their own; every request waits for the view's load.
class GuiBrowser : public testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_GUI();
        mFrame = new wxFrame(nullptr, wxID_ANY, "pages", wxPoint(20, 20), wxSize(640, 480));
        mFrame->Show();
        ASSERT_TRUE(RunEventLoopUntil([&] { return mFrame->IsShownOnScreen(); }, kWait));
    }
    void TearDown() override
    {
        if (mFrame)
            mFrame->Destroy();
        DeliverPendingEvents();
    }

    // A panel filling the frame; true once its start page has loaded.
    bool Open(const wxString& startUrl)
    {
        mBrowser = new zvkBrowser(mFrame, wxID_ANY, startUrl);
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(mBrowser, 1, wxEXPAND);
        mFrame->SetSizer(sizer);
        // The view comes up loading an empty document, whose end is not the
        // start page's: only a load that follows a navigation counts.
        mFrame->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& event) {
            mLoaded += mNavigated;
            mNavigated = false;
            event.Skip();
        });
        return Request([&] {
            mBrowser->Create();
            mFrame->Layout();
            mBrowser->GetControl()->Bind(wxEVT_WEBVIEW_NAVIGATING, [this](wxWebViewEvent& event) {
                mNavigated = true;
                event.Skip();
            });
            mBrowser->GetControl()->Bind(wxEVT_WEBVIEW_NEWWINDOW, [this](wxWebViewEvent& event) {
                mNewWindows++;
                event.Skip();
            });
        });
    }
    // Runs the request and waits until the view has loaded once more.
    bool Request(const std::function<void()>& request)
    {
        const int before = mLoaded;
        request();
        return RunEventLoopUntil([&] { return mLoaded > before; }, kWait);
    }
    wxString Script(const wxString& javascript)
    {
        wxString result;
        if (!mBrowser->GetControl()->RunScript(javascript, &result))
            return "(script failed)";
        return result;
    }
    wxString Text() { return Script("document.body.textContent.trim()"); }
    // Follows a link (or presses a button) from the page's own script.
    void Click(const wxString& id) { Script("document.getElementById('" + id + "').click(), 0"); }

    wxFrame* mFrame = nullptr;
    zvkBrowser* mBrowser = nullptr;
    int mLoaded = 0;
    bool mNavigated = false;
    int mNewWindows = 0;
};

// The About page with its template filled in and the style sheet in force,
// saved for the developers to look at.
TEST_F(GuiBrowser, TheAboutPageShowsTheVersionInItsStyle)
{
    ASSERT_TRUE(Open("memory:about.html"));
    EXPECT_EQ(Script("document.title"), "ZARVOKAST!");
    EXPECT_EQ(Script("document.querySelector('h1').textContent"), "Zarvokast - Client");
    EXPECT_EQ(Script("(function(){var c=[].slice.call(document.querySelectorAll('td'));for(var i=0;i<c.length;"
                     "i++)if(c[i].textContent=='Version:')return c[i].nextElementSibling.textContent;})()"),
              "0.97.01");
    EXPECT_TRUE(Script("getComputedStyle(document.body).fontFamily").Contains("Tahoma"));
    EXPECT_EQ(Script("getComputedStyle(document.querySelector('a')).color"), "rgb(51, 51, 187)");
    wxString source = mBrowser->GetControl()->GetPageSource();
    EXPECT_TRUE(source.Contains("Homepage:")) << source;
    EXPECT_FALSE(source.Contains("ZVKINSERT")) << source;
    // Every link is whole: a relative one would resolve against about:blank.
    EXPECT_EQ(Script("[].slice.call(document.querySelectorAll('a')).filter(function(a){return "
                     "!/^(zvk:ext_browser\\/https?:|zvk:ext_mail\\/)/.test(a.getAttribute('href'))}).length"),
              "0");
    WaitUntilDrawn(mBrowser->GetControl(), 10s);
    EXPECT_FALSE(SaveScreenshot(mFrame, "about-page").empty());
}

// The start page and the built-in pages by any of their names.
TEST_F(GuiBrowser, ShowsTheBuiltInPageThatAnAddressNames)
{
    ASSERT_TRUE(Open(wxString()));
    EXPECT_EQ(Text(), "Zarvokast welcome page...");
    EXPECT_EQ(Script("document.title"), "ZARVOKAST!");
    const wxString body = "document.body.textContent.trim()";
    const wxString heading = "document.querySelector('h1').textContent";
    struct Case
    {
        wxString url;
        wxString script; // what is read from the page
        wxString expected;
    };
    const Case cases[] = {
        {"zvk:foo", body, "Unknown page!"},
        {"memory:START.HTML", body, "Zarvokast welcome page..."},
        {"zvk:ext_nothing/x", body, "Unknown page!"},
        {"memory:start.html/", body, "Zarvokast welcome page..."},
        {"http://not_externmemory:about.html", heading, "Zarvokast - Client"},
        {"memory:unknown.html", body, "Unknown page!"},
        {"memory:missing.html", body, ""},
        {"", body, "Zarvokast welcome page..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.utf8_string());
        ASSERT_TRUE(Request([&] { mBrowser->LoadPage(c.url); }));
        EXPECT_EQ(Script(c.script), c.expected);
        EXPECT_FALSE(mBrowser->GetControl()->GetPageSource().Contains("ZVKINSERT"));
    }
}

// Links followed in a page, with an opener of the test's own first on the
// path that writes down what it is given.
class GuiBrowserLinks : public GuiBrowser
{
protected:
    void SetUp() override
    {
        GuiBrowser::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        mRecord = mDir / "opened";
        const std::string bin = mDir / "bin";
        mkdir(bin.c_str(), 0700);
        WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + mRecord + "'\n");
        chmod((bin + "/xdg-open").c_str(), 0700);
        mPath = std::make_unique<ScopedEnv>("PATH", (bin + ":" + getenv("PATH")).c_str());
        mSecret = mDir / "secret.txt";
        WriteFile(mSecret, "local secret");
    }

    // The lines the opener wrote, once there are that many.
    std::vector<std::string> Opened(size_t count)
    {
        std::vector<std::string> lines;
        RunEventLoopUntil(
            [&] {
                lines.clear();
                std::istringstream in(FileExists(mRecord) ? ReadFile(mRecord) : std::string());
                for (std::string line; std::getline(in, line);)
                    lines.push_back(line);
                return lines.size() >= count;
            },
            kWait);
        return lines;
    }

    // A page of links, and a mark in it that a new load would lose.
    bool OpenLinks(const std::string& links)
    {
        mPages = std::make_unique<TestPages>(std::map<std::string, std::string>{
            {"LINKS.HTML", "<html><head><title>links</title><style>a,button{display:block;margin:20px}</style>"
                           "</head><body>" + links + "</body></html>"}});
        if (!Open("memory:links.html"))
            return false;
        Script("window.mark = 'still here'");
        return Script("document.title") == "links";
    }
    bool Unchanged() { return Script("window.mark") == "still here" && Script("document.title") == "links"; }

    TempDir mDir;
    std::string mRecord;
    std::string mSecret;
    std::unique_ptr<ScopedEnv> mPath;
    std::unique_ptr<TestPages> mPages;
};

TEST_F(GuiBrowserLinks, OpensWebAndMailAddressesOutsideAndLeavesThePage)
{
    const std::string file = "file://" + mSecret;
    ASSERT_TRUE(OpenLinks("<a id='file' href='zvk:ext_browser/" + file + "'>f</a> "
                          "<a id='web' href='zvk:ext_browser/http://e.invalid/x'>w</a> "
                          "<a id='mail' href='zvk:ext_mail/a@b.c'>m</a> "
                          "<a id='mailto' href='mailto:a@b.c'>t</a> "
                          "<a id='attach' href='mailto:a@b.c?subject=s&amp;attach=" + mSecret + "'>a</a>"));
    LogCapture log;
    // Those that open nothing come first: anything they started would be on
    // the record before the others.
    Click("file");
    ASSERT_TRUE(RunEventLoopUntil([&] { return log.Contains("Refused to open"); }, kWait));
    EXPECT_TRUE(Unchanged());
    Click("web");
    EXPECT_EQ(Opened(1), std::vector<std::string>({"http://e.invalid/x"}));
    EXPECT_TRUE(Unchanged()) << "the page was left or reloaded";
    // One at a time: a link followed replaces a navigation still pending.
    size_t count = 1;
    for (const char* id : {"mail", "mailto", "attach"}) {
        Click(id);
        Opened(++count);
    }
    EXPECT_EQ(Opened(4), std::vector<std::string>(
                             {"http://e.invalid/x", "mailto:a@b.c", "mailto:a@b.c", "mailto:a@b.c?subject=s"}));
    EXPECT_TRUE(Unchanged());
    EXPECT_EQ(LinesWith(log, "Refused"),
              std::vector<wxString>(
                  {"Refused to open " + file + ": only http and https addresses go to the web browser"}));

    // Asked for directly (the view itself would show it), a local file is
    // refused.
    mBrowser->LoadPage(file);
    EXPECT_EQ(LinesWith(log, "Refused to load"),
              std::vector<wxString>({"Refused to load " + file + ": only http and https pages open here"}));
    EXPECT_TRUE(Unchanged());
    EXPECT_FALSE(mBrowser->GetControl()->GetPageSource().Contains("local secret"));
}

// A link into a new window and a script opening one: no window comes up and
// the program lives on.
TEST_F(GuiBrowserLinks, NoLinkOrScriptOpensAWindow)
{
    ASSERT_TRUE(OpenLinks("<a id='blank' target='_blank' href='http://e.invalid/'>new</a> "
                          "<button id='open' onclick=\"window.opened = String(window.open('http://e.invalid/') "
                          "=== null)\">open</button>"));
    // Scripts may ask for windows without a click of the user's.
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(static_cast<WebKitWebView*>(mBrowser->GetControl()->GetNativeBackend())),
        true);
    auto toplevels = [] {
        GList* list = gtk_window_list_toplevels();
        guint count = g_list_length(list);
        g_list_free(list);
        return count;
    };
    const guint before = toplevels();
    Click("blank");
    ASSERT_TRUE(RunEventLoopUntil([&] { return mNewWindows > 0; }, kWait));
    Click("open");
    ASSERT_TRUE(RunEventLoopUntil([&] { return Script("window.opened") != "undefined"; }, kWait));
    EXPECT_EQ(Script("window.opened"), "true");
    EXPECT_EQ(toplevels(), before);
    EXPECT_TRUE(Unchanged());
    EXPECT_EQ(Opened(0), std::vector<std::string>());
}
