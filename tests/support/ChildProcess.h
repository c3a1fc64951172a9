#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A program started by a test in its own process group, with its standard
// output and error captured together. A wait that runs out of time kills it
// and its group; so does the end of the object (whatever way the test ends)
// and the end of the test process itself, which takes the program with it.
class ChildProcess
{
public:
    struct Options
    {
        std::vector<std::string> argv;
        std::string cwd;
        // Changes to the test's environment: a value sets, no value removes.
        std::vector<std::pair<std::string, std::optional<std::string>>> env;
    };
    struct Result
    {
        bool exited = false; // ended by itself within the time
        int exitCode = -1;   // its status when it exited normally
        int signal = 0;      // the signal that ended it, if any
        std::string output;  // standard output and error
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program cannot be started.
    bool Start(const Options& options);
    pid_t Pid() const { return mPid; }

    // Collects output until the process ends or the time is up; then it is
    // killed and the result says it did not exit.
    Result Wait(std::chrono::milliseconds timeout);

    // Collects output until the process ends (true) or the time is up
    // (false, the process goes on).
    bool WaitForEnd(std::chrono::milliseconds timeout);
    // Whether the process has ended, without waiting; its status then.
    bool HasExited(Result* result = nullptr);
    // Asks the process to end (SIGTERM) and waits that long for it, then
    // kills it.
    Result Terminate(std::chrono::milliseconds grace);

private:
    void Collect(int waitMs, bool wakeOnExit);
    void Kill();
    // The status of the ended process, without its output.
    Result Status() const;

    pid_t mPid = -1;
    // The wait status once the process has ended.
    int mStatus = 0;
    bool mEnded = false;
    pid_t mGroup = -1;
    int mOutput = -1;
    int mPidFd = -1;
    std::string mText;
};

// Starts a program and waits for it.
ChildProcess::Result RunProcess(const ChildProcess::Options& options, std::chrono::milliseconds timeout);

// This test binary's own path, for running it again in a child mode.
std::string SelfExecutable();
