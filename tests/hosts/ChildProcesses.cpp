/*
 * Starts the helper servers of the host tests as child processes. Each argv is wrapped with
 * setpriv so the kernel kills the child if the test process dies. JackServer and XvfbDisplay each
 * pick a name unique to this process, start the program, then poll with waitFor until a client can
 * connect or the child exits. A server counts as ready only if it is still running once the poll
 * ends, and its destructor stops it through stop(). When a program is not on PATH, the object is
 * left not ready and holds no process.
 */
#include "ChildProcesses.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>

namespace ChildProcesses
{
std::vector<std::string> boundToThisProcess (const std::vector<std::string>& argv)
{
    // setpriv sets the parent-death signal and then execs the program, so the
    // pid we hold is the program's own and SIGTERM reaches it directly.
    std::vector<std::string> bound { "/usr/bin/setpriv", "--pdeathsig", "KILL", "--" };
    bound.insert (bound.end(), argv.begin(), argv.end());
    return bound;
}

juce::File testFolder (const std::string& name)
{
    // The folder is emptied on every call, so files from an earlier run of the same test do not
    // survive.
    auto folder = juce::File (TONVEK_TEST_OUTPUT_DIR).getChildFile (juce::String (name));
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

std::string findProgram (const std::string& name)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    // An empty PATH entry is skipped rather than resolved against the working directory. The first
    // directory, in PATH order, that holds a file of that name wins.
    for (const auto& dir : juce::StringArray::fromTokens (path, ":", {}))
    {
        const auto candidate = juce::File (dir).getChildFile (juce::String (name));
        if (dir.isNotEmpty() && candidate.existsAsFile())
            return candidate.getFullPathName().toStdString();
    }
    return {};
}

int stop (Subprocess& process, int timeoutMs)
{
    process.signal (SIGTERM);
    return process.wait (timeoutMs);
}
} // namespace ChildProcesses

namespace
{
std::string uniqueName (const char* prefix)
{
    static std::atomic<int> counter { 0 };
    // The pid keeps names apart between parallel test processes, and the counter keeps them apart
    // between servers within one process, e.g. "tonvek-test-4242-0" and then "tonvek-test-4242-1".
    return std::string (prefix) + "-" + std::to_string (::getpid()) + "-" + std::to_string (counter++);
}

void quietJackErrors (const char*) {}

bool jackServerAnswers (const std::string& serverName)
{
    jack_status_t status {};
    // JackNoStartServer keeps this check from spawning a server of its own; JackServerName points
    // it at the named server.
    auto* client = jack_client_open ("tonvek-ready-check", static_cast<jack_options_t> (JackNoStartServer | JackServerName),
                                     &status, serverName.c_str());
    if (client == nullptr)
        return false;

    jack_client_close (client);
    return true;
}

/** A display number is taken while the server named in its lock file
    lives; a lock left by a killed server is Xvfb's to clean up. */
bool displayNumberInUse (int number)
{
    const auto lock = juce::File ("/tmp/.X" + juce::String (number) + "-lock");
    if (! lock.exists())
        return false;
    const auto owner = lock.loadFileAsString().trim().getIntValue();
    // A lock whose contents do not parse as a positive pid counts as taken. Signal 0 sends
    // nothing: kill succeeds only when that process exists and may be signalled.
    return owner <= 0 || ::kill (owner, 0) == 0;
}

template <typename Predicate>
bool waitFor (int timeoutMs, Predicate&& predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (predicate())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    // One last check after the deadline, so a condition met during the final sleep still counts.
    return predicate();
}
} // namespace

//==============================================================================
JackServer::JackServer (const juce::File& logFolder, int sampleRate, int periodFrames)
    : name (uniqueName ("tonvek-test"))
{
    const auto jackd = ChildProcesses::findProgram ("jackd");
    // Without jackd, process stays null, so the server is never ready and the destructor does
    // nothing.
    if (jackd.empty())
        return;

    const auto logs = logFolder.getChildFile ("jackd");
    logs.createDirectory();

    // -r: no real-time scheduling, which a container may refuse; the dummy
    // driver still runs the graph once per period in real time.
    process = std::make_unique<Subprocess> (
        ChildProcesses::boundToThisProcess ({ jackd, "-r", "-n", name, "-d", "dummy", "-r", std::to_string (sampleRate),
                                              "-p", std::to_string (periodFrames), "-C", "2", "-P", "2" }),
        clientEnvironment(), logs.getFullPathName().toStdString());

    if (! process->started())
        return;

    // Attempts before the server listens would print connection errors.
    jack_set_error_function (quietJackErrors);
    // The predicate also ends the wait when jackd exits early; the trailing isRunning check then
    // turns that early exit into not ready.
    ready = waitFor (10000, [this] { return ! process->isRunning() ? true : jackServerAnswers (name); })
            && process->isRunning();
    jack_set_error_function (nullptr);
}

JackServer::~JackServer()
{
    if (process != nullptr)
        ChildProcesses::stop (*process);
}

std::map<std::string, std::string> JackServer::clientEnvironment() const
{
    // JACK_NO_START_SERVER stops a client from spawning a default server when this one cannot be
    // reached.
    return { { "JACK_DEFAULT_SERVER", name }, { "JACK_NO_AUDIO_RESERVATION", "1" }, { "JACK_NO_START_SERVER", "1" } };
}

//==============================================================================
XvfbDisplay::XvfbDisplay (const juce::File& logFolder, const std::string& screen)
{
    const auto xvfb = ChildProcesses::findProgram ("Xvfb");
    if (xvfb.empty())
        return;

    const auto logs = logFolder.getChildFile ("xvfb");
    logs.createDirectory();

    for (int attempt = 0; attempt < 8 && ! ready; ++attempt)
    {
        // Numbers stay within 100–899. For example, pid 1000 gives 100 + 7000 % 800 = 700 on
        // attempt 0, and 100 + 7131 % 800 = 431 on attempt 1.
        const auto number = 100 + (::getpid() * 7 + attempt * 131) % 800;
        if (displayNumberInUse (number))
            continue;

        // Set before the wait, because the lambda below opens the display by this name.
        name = ":" + std::to_string (number);
        process = std::make_unique<Subprocess> (
            ChildProcesses::boundToThisProcess ({ xvfb, name, "-screen", "0", screen, "-nolisten", "tcp", "-noreset" }),
            std::map<std::string, std::string> {}, logs.getFullPathName().toStdString());

        ready = waitFor (10000, [this] {
                    if (! process->isRunning())
                        return true;

                    auto* display = XOpenDisplay (name.c_str());
                    if (display == nullptr)
                        return false;
                    XCloseDisplay (display);
                    return true;
                })
                && process->isRunning();

        // A failed attempt releases its Subprocess, so the next number starts from nothing; if all
        // eight attempts fail, process ends null.
        if (! ready)
            process = nullptr;
    }
}

XvfbDisplay::~XvfbDisplay()
{
    if (process != nullptr)
        ChildProcesses::stop (*process);
}
