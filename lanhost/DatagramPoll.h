#pragma once

#include "records/Types.h"

#include <wx/event.h>
#include <wx/timer.h>

// The 1000 ms poll of ClientCore's datagram socket: reads the LAN searches
// that reached it and hands each to the host of the game it names. Its owner
// (the Games page, until then the main window) creates it once ClientCore
// exists and deletes it before ClientCore goes. GUI thread only.
class DatagramPoll : public wxEvtHandler
{
public:
    enum { ID_DATAGRAM_TIMER = 1100 };
    static constexpr int kInterval = 1000; // ms
    // One poll reads at most this many; the rest waits for the next, so a
    // flood cannot hold the program here.
    static constexpr int kMaxDatagrams = 64;

    // Starts the timer unless told not to (tests then call Poll themselves).
    explicit DatagramPoll(bool start = true);
    ~DatagramPoll() override;
    DatagramPoll(const DatagramPoll&) = delete;
    DatagramPoll& operator=(const DatagramPoll&) = delete;

    // Reads what waits, up to kMaxDatagrams; returns how many were read.
    int Poll();

private:
    void OnDatagramTimer(wxTimerEvent& event);

    wxTimer mDatagramTimer;

    wxDECLARE_EVENT_TABLE();
};
