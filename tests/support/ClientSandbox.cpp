/*
 * Prepares the private home, ini file and environment a client runs with, and closes its window at
 * the end. The constructor picks the ports before its body runs, because WriteIni puts them into
 * each file it writes. Options builds on those of PrivateHome and only adds to the environment;
 * Start applies the entries in order, so a later one wins.
 */
#include "tests/support/ClientSandbox.h"

#include "tests/support/FreePorts.h"

#include <sys/stat.h>

#include <algorithm>

using namespace std::chrono_literals;

ClientSandbox::ClientSandbox() : datagramPort(FreeUdpPort()), sessionPort(FreeTcpPort())
{
    mkdir((dir / "wine").c_str(), 0700);
    WriteIni("");
}

void ClientSandbox::WriteIni(const std::string& text) const
{
    std::string ports = "DatagramPort=" + std::to_string(datagramPort) +
                        "\nSessionPort=" + std::to_string(sessionPort) + "\n";
    std::string ini = text;
    // Without this newline a closing "[Net]" would not be found below, and an appended group would
    // join the last line.
    if (!ini.empty() && ini.back() != '\n')
        ini += '\n';
    // The header counts only at the start of a line. In "A=1\n[Net]\n" the match is the newline at
    // 3, so the search from 4 finds the one at 9 and the ports go in at 10.
    size_t net = ini.rfind("[Net]\n", 0) == 0 ? 0 : ini.find("\n[Net]\n");
    if (net == std::string::npos)
        ini += "[Net]\n" + ports;
    else
        ini.insert(ini.find('\n', net + 1) + 1, ports);
    WriteFile(IniPath(), ini);
}

ChildProcess::Options ClientSandbox::Options(std::vector<std::string> argv) const
{
    ChildProcess::Options options = PrivateHome::Options(std::move(argv));
    // A bus address that leads nowhere: no desktop bus can be found or
    // started for it, whatever the machine has installed.
    options.env.push_back({"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/no-bus"});
    options.env.push_back({"NO_AT_BRIDGE", "1"});
    options.env.push_back({"WINEPREFIX", dir / "wine"});
    // The toolkit's URL class would send the version check to a proxy.
    options.env.push_back({"HTTP_PROXY", std::nullopt});
    return options;
}

ChildProcess::Result CloseUntilEnded(XSession& x, ChildProcess& child, unsigned long window,
                                     std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        x.RequestClose(window);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // The last stretch goes to Wait, which kills the process when it runs out; left may be
        // negative by now.
        if (left <= 1s)
            return child.Wait(std::max(left, 0ms));
        if (child.WaitForEnd(1s))
            return child.Wait(0ms);
    }
}
