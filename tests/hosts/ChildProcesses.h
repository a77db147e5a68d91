#pragma once

#include "support/Subprocess.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

/** The servers and programs the host tests start, each stopped when its
    owner goes out of scope and killed by the kernel if the test process
    dies first (a crash or a timeout leaves nothing running). */
namespace ChildProcesses
{
/** `argv` run so that the child gets SIGKILL when this process dies. */
std::vector<std::string> boundToThisProcess (const std::vector<std::string>& argv);

/** A folder for one test's logs and files, under the test output folder. */
juce::File testFolder (const std::string& name);

/** A path to an executable found on PATH, empty when there is none. */
std::string findProgram (const std::string& name);

/** Sends SIGTERM, waits up to timeoutMs, then kills; returns the exit code. */
int stop (Subprocess& process, int timeoutMs = 5000);
} // namespace ChildProcesses

/** A JACK server of this test's own: the dummy driver (no sound card, the
    real server and its real-time graph), under a server name no other test
    uses, so parallel tests never meet. */
class JackServer
{
public:
    JackServer (const juce::File& logFolder, int sampleRate = 44100, int periodFrames = 512);
    ~JackServer();

    JackServer (const JackServer&) = delete;
    JackServer& operator= (const JackServer&) = delete;

    /** True once a client could connect. */
    bool isReady() const noexcept { return ready; }
    bool isRunning() { return process != nullptr && process->isRunning(); }

    const std::string& getName() const noexcept { return name; }

    /** What a client program needs in its environment to find this server. */
    std::map<std::string, std::string> clientEnvironment() const;

private:
    std::string name;
    std::unique_ptr<Subprocess> process;
    bool ready = false;
};

/** A virtual X display (Xvfb) on a display number no other test uses. */
class XvfbDisplay
{
public:
    /** `screen` is Xvfb's WIDTHxHEIGHTxDEPTH; a window test that grows the
        editor to its largest size needs more than the default. */
    explicit XvfbDisplay (const juce::File& logFolder, const std::string& screen = "1280x800x24");
    ~XvfbDisplay();

    XvfbDisplay (const XvfbDisplay&) = delete;
    XvfbDisplay& operator= (const XvfbDisplay&) = delete;

    bool isReady() const noexcept { return ready; }

    /** The DISPLAY value, e.g. ":117". */
    const std::string& getName() const noexcept { return name; }

private:
    std::string name;
    std::unique_ptr<Subprocess> process;
    bool ready = false;
};
