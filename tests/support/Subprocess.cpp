/*
 * Starts a child with posix_spawn and tracks it by pid. The constructor builds the environment and
 * argument arrays and spawns. isRunning reaps the child without blocking and records its exit
 * code, and wait polls isRunning until exit or deadline. The destructor kills and reaps any child
 * not yet seen to exit.
 */
#include "support/Subprocess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

Subprocess::Subprocess (const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                        const std::string& outputDir, const std::string& workingDir)
{
    // Parent environment into a sorted map; an entry without '=' is dropped, and a repeated name
    // keeps its last value.
    std::map<std::string, std::string> env;
    for (auto** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const auto eq = entry.find ('=');
        if (eq != std::string::npos)
            env[entry.substr (0, eq)] = entry.substr (eq + 1);
    }
    for (const auto& [key, value] : environment)
    {
        if (value.empty())
            env.erase (key);
        else
            env[key] = value;
    }

    std::vector<std::string> envStrings;
    for (const auto& [key, value] : env)
        envStrings.push_back (key + "=" + value);

    // envp and args point into envStrings and argCopies, which must stay alive until posix_spawn
    // returns.
    std::vector<char*> envp, args;
    for (auto& s : envStrings)
        envp.push_back (s.data());
    envp.push_back (nullptr);

    std::vector<std::string> argCopies (argv);
    for (auto& s : argCopies)
        args.push_back (s.data());
    args.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (! workingDir.empty())
        posix_spawn_file_actions_addchdir_np (&actions, workingDir.c_str());
    if (! outputDir.empty())
    {
        const auto out = outputDir + "/stdout.txt";
        const auto err = outputDir + "/stderr.txt";
        posix_spawn_file_actions_addopen (&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }

    pid_t child = -1;
    // args[0] is taken as a path, with no PATH search; on failure pid stays -1 and started() is
    // false.
    if (posix_spawn (&child, args[0], &actions, nullptr, args.data(), envp.data()) == 0)
        pid = child;
    posix_spawn_file_actions_destroy (&actions);
}

Subprocess::~Subprocess()
{
    if (pid > 0 && ! exited)
    {
        ::kill (pid, SIGKILL);
        int status = 0;
        ::waitpid (pid, &status, 0);
    }
}

bool Subprocess::isRunning()
{
    if (pid <= 0 || exited)
        return false;

    int status = 0;
    const auto r = ::waitpid (pid, &status, WNOHANG);
    if (r == pid)
    {
        exited = true;
        // Exit status for a normal exit, otherwise 128 plus the signal number, so SIGKILL gives
        // 137.
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        return false;
    }
    return true;
}

void Subprocess::signal (int sig)
{
    if (pid > 0 && ! exited)
        ::kill (pid, sig);
}

int Subprocess::wait (int timeoutMs)
{
    // Polls every 20 ms; on timeout the child is killed and reaped, so it leaves no zombie, and -1
    // is returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (isRunning())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
            exited = true;
            exitCode = -1;
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return exitCode;
}
