#pragma once

#include <wx/frame.h>

#include <memory>

class DatagramPoll;
class NotifyEvent;
class SessionServer;
class LogTarget;
class wxNotebook;
class zvkBrowser;

// The program's only top-level window. It saves its geometry under /GUI when
// it is destroyed; App::OnInit restores it.
class MainFrame : public wxFrame
{
public:
    MainFrame();
    ~MainFrame() override;

    // Shows the first page of the notebook, if it has one.
    void SelectFirstPage();

private:
    // The program's log target, active from the constructor on; it shows
    // every line on the Log page.
    std::unique_ptr<LogTarget> mLogTarget;
    wxNotebook* mNotebook = nullptr;
    // The session server and the LAN search poll; the Games page takes them
    // over once it exists.
    std::unique_ptr<SessionServer> mSessionServer;
    std::unique_ptr<DatagramPoll> mDatagramPoll;
    zvkBrowser* mAboutPage = nullptr;
    // Null until the server's information asks for it.
    zvkBrowser* mNewsPage = nullptr;

    // The server's pages after a login: the pop-up first, then the News page.
    void OnServerPages(NotifyEvent& event);
};
