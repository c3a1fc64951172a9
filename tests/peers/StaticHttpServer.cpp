/*
 * Starts Python's file server as a child process and reports it ready once a connection succeeds.
 * Start picks a free port, launches the child on it and then tries to connect until the timeout,
 * and mProcess keeps the child for the object's life.
 */
#include "tests/peers/StaticHttpServer.h"

#include "tests/support/FreePorts.h"
#include "tests/support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

bool AcceptsConnections(uint16_t port)
{
    // The probe connection is closed at once without sending a request.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address = LoopbackAddress(port);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

bool StaticHttpServer::Start(const std::string& folder, std::chrono::milliseconds timeout)
{
    mPort = FreeTcpPort();
    if (mPort == 0) {
        mError = "no free port";
        return false;
    }
    mProcess = std::make_unique<ChildProcess>();
    ChildProcess::Options options;
    options.argv = {"python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder,
                    std::to_string(mPort)};
    if (!mProcess->Start(options)) {
        mError = "cannot start python3";
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (AcceptsConnections(mPort))
            return true;
        // Keeps the retries from spinning while Python is still loading.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A zero wait collects the child's output for the error text without delaying further.
    mError = "python3 -m http.server does not listen on port " + std::to_string(mPort) + ": " +
             mProcess->Wait(std::chrono::milliseconds(0)).output;
    return false;
}
