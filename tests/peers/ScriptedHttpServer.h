#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP server on a free loopback port that answers every request with the
// bytes it is given, delivered in one of a few ways, from threads of its own
// (the code under test may block on it). It records each request line and
// counts connections and requests. Everything is bounded in time: a
// connection is dropped after kConnectionLimit, and the server closes every
// connection when it goes.
class ScriptedHttpServer
{
public:
    using Millis = std::chrono::milliseconds;

    enum class Delivery {
        Whole,      // all bytes at once
        ByteByByte, // one byte every kTrickleInterval
        Never,      // nothing; the connection stays open
        Close,      // the connection is closed without a byte
    };
    struct Reply
    {
        std::string bytes;
        Delivery delivery = Delivery::Whole;
        // Waited after the request has arrived; ReleaseDelays ends it early.
        Millis delay{0};
    };

    static constexpr Millis kTrickleInterval{500};
    static constexpr std::chrono::seconds kConnectionLimit{60};

    ScriptedHttpServer() = default;
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    // Listens on 127.0.0.1 at a free port; false with the reason in Error.
    bool Start(const Reply& reply);
    // The reply for the requests that arrive from now on.
    void SetReply(const Reply& reply);
    // Ends the delays of the replies waiting now and of those to come.
    void ReleaseDelays();
    // Closes every connection and stops listening; the destructor does it too.
    void Stop();

    uint16_t Port() const { return mPort; }
    // "127.0.0.1:port", as a URL's host part.
    std::string HostAndPort() const;
    const std::string& Error() const { return mError; }

    size_t ConnectionCount() const;
    // The client's port of each connection, in arrival order.
    std::vector<uint16_t> PeerPorts() const;
    size_t RequestCount() const;
    // The first line of each request, without its line end, in arrival order.
    std::vector<std::string> RequestLines() const;
    bool WaitForRequests(size_t count, Millis timeout) const;
    bool WaitForConnections(size_t count, Millis timeout) const;

    // A whole HTTP/1.0 response with a Content-Length; headers are extra
    // lines, each ended by CRLF.
    static std::string Response(int status, const std::string& reason, const std::string& body,
                                const std::string& headers = "");

private:
    void Accept();
    void Serve(int fd);
    // The request's head; false when the peer went or the time ran out.
    bool ReadRequest(int fd, std::chrono::steady_clock::time_point until);
    bool SendAll(int fd, const char* bytes, size_t size, std::chrono::steady_clock::time_point until);
    // Waits until the time, or until stopped (false), or released when asked.
    bool Pause(std::chrono::steady_clock::time_point until, bool endOnRelease);

    int mListener = -1;
    uint16_t mPort = 0;
    std::string mError;
    std::thread mAcceptor;
    std::vector<std::thread> mConnections;

    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    std::atomic<bool> mStopping{false};
    bool mReleased = false;
    Reply mReply;
    std::vector<uint16_t> mPeerPorts;
    std::vector<std::string> mRequestLines;
};
