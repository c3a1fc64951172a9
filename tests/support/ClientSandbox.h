#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/XSession.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Where a GUI test runs the client: a private home with an empty Wine prefix,
// no session bus, and an ini file that gives the client its own free
// DatagramPort and SessionPort, so clients of tests running at the same time
// never meet on a port.
class ClientSandbox : public PrivateHome
{
public:
    ClientSandbox();

    std::string IniPath() const { return dir / "zvkClient.ini"; }
    // Writes the ini file: the groups and keys of the text, with the ports
    // in /Net.
    void WriteIni(const std::string& text) const;

    // Starts the client (or a test binary in its client mode) here, on the
    // display of the test.
    ChildProcess::Options Options(std::vector<std::string> argv) const;

    const uint16_t datagramPort;
    const uint16_t sessionPort;
};

// Closes the window as the user would, and asks again every second until the
// process has ended: a request that comes before the window can take it is
// lost. The process is killed when the time runs out.
ChildProcess::Result CloseUntilEnded(XSession& x, ChildProcess& child, unsigned long window,
                                     std::chrono::milliseconds timeout);
