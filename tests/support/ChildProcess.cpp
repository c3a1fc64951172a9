#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>

extern char** environ;

namespace {

std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (mPid > 0)
        Kill();
    // Daemons the program left behind in its group (a session bus, a keyring).
    if (mGroup > 0)
        kill(-mGroup, SIGTERM);
    if (mOutput >= 0)
        close(mOutput);
    if (mPidFd >= 0)
        close(mPidFd);
}

bool ChildProcess::Start(const Options& options)
{
    if (options.argv.empty() || mPid > 0)
        return false;

    // Everything the child needs is prepared here: after fork only
    // async-signal-safe calls are allowed.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : options.env) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env)
        envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = options.argv;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string program = FindProgram(options.argv[0]);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // A test process that dies (a crash, a time-out of the runner) takes
        // the program with it; it may have died before this line already.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(125);
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    setpgid(pid, pid);
    close(fds[1]);
    mOutput = fds[0];
    mPid = pid;
    mGroup = pid;
    mPidFd = int(syscall(SYS_pidfd_open, pid, 0));
    return true;
}

void ChildProcess::Collect(int waitMs, bool wakeOnExit)
{
    // Wakes for output or, when asked, for the end of the process.
    pollfd fds[2] = {{mOutput, POLLIN, 0}, {wakeOnExit ? mPidFd : -1, POLLIN, 0}};
    if (poll(fds, 2, waitMs) <= 0 || mOutput < 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
        return;
    char buffer[4096];
    ssize_t n = read(mOutput, buffer, sizeof buffer);
    if (n > 0) {
        mText.append(buffer, size_t(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(mOutput);
        mOutput = -1;
    }
}

bool ChildProcess::WaitForEnd(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (mPid > 0) {
        if (waitpid(mPid, &mStatus, WNOHANG) == mPid) {
            mPid = -1;
            mEnded = true;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        Collect(int(left.count()), true);
    }
    return mEnded;
}

ChildProcess::Result ChildProcess::Status() const
{
    Result result;
    if (mEnded) {
        result.exited = WIFEXITED(mStatus);
        result.exitCode = WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1;
        result.signal = WIFSIGNALED(mStatus) ? WTERMSIG(mStatus) : 0;
    }
    return result;
}

bool ChildProcess::HasExited(Result* result)
{
    if (mPid > 0 && waitpid(mPid, &mStatus, WNOHANG) == mPid) {
        mPid = -1;
        mEnded = true;
    }
    if (result)
        *result = Status();
    return mEnded;
}

ChildProcess::Result ChildProcess::Terminate(std::chrono::milliseconds grace)
{
    if (mPid > 0)
        kill(mPid, SIGTERM);
    return Wait(grace);
}

ChildProcess::Result ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    if (!WaitForEnd(timeout) && mPid > 0)
        Kill();
    Result result = Status();
    // Whatever the process wrote before it ended is still in the pipe; a
    // process it left behind may hold the pipe open, so this is bounded.
    auto drainUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (mOutput >= 0 && std::chrono::steady_clock::now() < drainUntil)
        Collect(50, false);
    result.output = mText;
    return result;
}

void ChildProcess::Kill()
{
    // By pid as well: a program that left its group is not reached by the
    // group's kill, and the wait below would never end.
    kill(mPid, SIGKILL);
    kill(-mPid, SIGKILL);
    int status;
    waitpid(mPid, &status, 0);
    mPid = -1;
}

ChildProcess::Result RunProcess(const ChildProcess::Options& options, std::chrono::milliseconds timeout)
{
    ChildProcess child;
    if (!child.Start(options))
        return {};
    return child.Wait(timeout);
}

std::string SelfExecutable()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}
