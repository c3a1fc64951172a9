#pragma once

#include "tests/peers/IrcLine.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One end of an IRC connection on loopback, run by a thread of its own so
// the test thread can run the client's event loop: it either connects to a
// server or listens and accepts one connection after another (a new one
// replaces the open one), records every line that arrives and sends what the
// test queues. Every wait it does is bounded.
class IrcPeer
{
public:
    using Millis = std::chrono::milliseconds;

    struct Received
    {
        int connection = 0; // 1 for the first
        IrcLine line;
    };

    virtual ~IrcPeer();
    IrcPeer(const IrcPeer&) = delete;
    IrcPeer& operator=(const IrcPeer&) = delete;

    // Queues a line and its CR LF for the open connection.
    void Send(const std::string& line);
    // Queues bytes as they are (dropped when no connection is open).
    void SendRaw(const std::string& bytes);
    // Closes the open connection once what is queued has gone out.
    void Close();
    // While paused nothing is read, so the other side's writes back up.
    void PauseReading(bool paused);

    std::vector<Received> Lines() const;
    // The lines of that command (in any letter case: commands match so).
    std::vector<IrcLine> Lines(const std::string& command) const;
    size_t Count(const std::string& command) const;
    // Whether any line holds the text.
    bool Saw(const std::string& text) const;
    bool IsConnected() const;
    int Connections() const;
    // Connections the other side closed.
    int ClosedByOther() const;
    void ClearLines();
    const std::string& Error() const { return mError; }

protected:
    IrcPeer() = default;
    // The thread starts; false with Error set when the socket cannot be made.
    bool StartConnecting(uint16_t port);
    // A receive buffer size (bytes, 0 the system's) for the connections it
    // accepts.
    bool StartListening(int receiveBuffer = 0);
    uint16_t ListeningPort() const { return mPort; }
    // Ends the thread; derived classes call it first in their destructor.
    void Stop();
    // On the thread, with the lock held, for each line that arrives; what it
    // queues goes out in order after what waits.
    virtual void OnLine(const IrcLine& line) {}
    virtual void OnConnected() {}
    void QueueLocked(const std::string& bytes);

    mutable std::recursive_mutex mMutex;

private:
    void Run();
    void Accept();
    void ReadOpen();
    void WriteOpen();
    void CloseOpen(bool byOther);
    void Wake();
    // Changes the state under the lock, then wakes the thread to act on it.
    template <typename Change> void Locked(Change change)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(mMutex);
            change();
        }
        Wake();
    }

    std::string mError;
    int mListener = -1;
    int mWake[2] = {-1, -1};
    uint16_t mPort = 0;
    std::thread mThread;
    bool mStop = false;
    int mOpen = -1;
    int mConnectionCount = 0;
    int mClosedByOther = 0;
    std::string mIn;
    std::string mOut;
    bool mCloseWhenSent = false;
    bool mPaused = false;
    std::vector<Received> mReceived;
};
