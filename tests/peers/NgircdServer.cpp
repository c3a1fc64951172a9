/*
 * Launches ngircd on a free loopback port and keeps it under control until it is stopped. Start
 * first ends any earlier process, then on each try writes a configuration naming a fresh port,
 * launches the server and polls until the port answers. Port is nonzero only after such a success,
 * since Stop sets it back to 0. The server's output goes to a file in mDir, which Log reads and
 * the error texts quote.
 */
#include "tests/peers/NgircdServer.h"

#include "tests/support/FreePorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int kPortTries = 5;
constexpr auto kStartTimeout = 15s;
constexpr auto kStopGrace = 5s;

bool Accepts(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

std::string Program()
{
    return FileExists("/usr/sbin/ngircd") ? "/usr/sbin/ngircd" : "ngircd";
}

} // namespace

NgircdServer::NgircdServer() : NgircdServer(Options()) {}

NgircdServer::NgircdServer(Options options) : mOptions(options) {}

NgircdServer::~NgircdServer()
{
    // The child must be gone before mDir, which holds its configuration and log, is destroyed.
    Stop();
}

std::string NgircdServer::Config(uint16_t port) const
{
    std::string config = "[Global]\n"
                         "\tName = irc.test\n"
                         "\tListen = 127.0.0.1\n"
                         "\tPorts = " + std::to_string(port) + "\n";
    config += mOptions.motd ? "\tMotdPhrase = \"test\"\n" : "\tMotdFile =\n";
    // Zero lifts the limit per address, as every test client comes from 127.0.0.1. Without DNS and
    // Ident lookups a login does not wait for outside answers.
    config += "[Limits]\n"
              "\tMaxConnectionsIP = 0\n"
              "[Options]\n"
              "\tPAM = no\n"
              "\tDNS = no\n"
              "\tIdent = no\n";
    if (mOptions.requireAuthPing)
        config += "\tRequireAuthPing = yes\n";
    return config;
}

std::string NgircdServer::Log() const
{
    return FileExists(mDir / "ngircd.log") ? ReadFile(mDir / "ngircd.log") : std::string();
}

bool NgircdServer::Start()
{
    Stop();
    const std::string config = mDir / "ngircd.conf";
    const std::string log = mDir / "ngircd.log";
    for (int attempt = 0; attempt < kPortTries; ++attempt) {
        // Another program may take the port before ngircd does: it then exits.
        uint16_t port = FreeTcpPort();
        if (port == 0)
            continue;
        WriteFile(config, Config(port));
        // The log goes to a file: a pipe nobody reads would stop the server.
        mProcess = std::make_unique<ChildProcess>();
        ChildProcess::Options run;
        // The shell gets the paths as $0, $1 and $2, so blanks in them do no harm. Its exec puts
        // ngircd in the shell's place under the same pid, so Terminate reaches the server itself.
        run.argv = {"/bin/sh", "-c", "exec \"$0\" -n -f \"$1\" >\"$2\" 2>&1", Program(), config, log};
        if (!mProcess->Start(run)) {
            mError = "cannot start ngircd";
            mProcess.reset();
            return false;
        }
        auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            ChildProcess::Result ended;
            // Looked at before connecting, because another program holding the port would answer
            // too.
            if (mProcess->HasExited(&ended)) {
                mError = "ngircd exited with " + std::to_string(ended.exitCode) + ":\n" + Log();
                break;
            }
            if (Accepts(port)) {
                mPort = port;
                mError.clear();
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        // A server that exited gets another port, up to kPortTries in all; one that runs but stays
        // silent ends Start at once.
        if (!mProcess->HasExited()) {
            mError = "ngircd did not listen on port " + std::to_string(port) + " in time:\n" + Log();
            mProcess->Terminate(kStopGrace);
            mProcess.reset();
            return false;
        }
        mProcess.reset();
    }
    return false;
}

void NgircdServer::Stop()
{
    if (mProcess && !mProcess->HasExited())
        mProcess->Terminate(kStopGrace);
    mProcess.reset();
    mPort = 0;
}

bool NgircdServer::IsRunning()
{
    return mProcess && !mProcess->HasExited();
}
