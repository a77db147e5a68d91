#pragma once

#include <map>
#include <string>
#include <vector>

/** A child process started with its own environment, for tests that run the
    built programs (the standalone app, tonvek-cli) as a user would. */
class Subprocess
{
public:
    /** Starts `argv[0]` with the given arguments; `environment` entries
        replace or add variables, an empty value removes one. stdout and
        stderr go to files in `outputDir` when it is not empty; the child
        starts in `workingDir` when that is not empty. */
    Subprocess (const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {},
                const std::string& outputDir = {}, const std::string& workingDir = {});
    ~Subprocess();

    Subprocess (const Subprocess&) = delete;
    Subprocess& operator= (const Subprocess&) = delete;

    bool started() const noexcept { return pid > 0; }
    int getPid() const noexcept { return pid; }
    bool isRunning();

    /** Sends a signal (e.g. SIGTERM). */
    void signal (int sig);

    /** Waits up to timeoutMs for the exit; returns the exit code, or -1 on
        timeout (the process is then killed), or 128 + signal when killed. */
    int wait (int timeoutMs);

private:
    int pid = -1;
    int exitCode = -1;
    bool exited = false;
};
