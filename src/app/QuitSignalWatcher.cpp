/*
 * Routes SIGTERM, SIGINT and SIGHUP to onQuit on the message thread through a pipe: the signal
 * handler writes one byte, and a JUCE event-loop callback on the read end drains it and calls
 * onQuit.
 */
#include "app/QuitSignalWatcher.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tonvek
{

namespace
{
    volatile std::sig_atomic_t writeFdForSignals = -1;
    constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };

    extern "C" void forwardSignalToPipe (int)
    {
        const char byte = 1;
        if (writeFdForSignals >= 0)
        {
            [[maybe_unused]] const auto written = ::write (writeFdForSignals, &byte, 1);
        }
    }
} // namespace

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitRequest)
    : onQuit (std::move (onQuitRequest))
{
    int fds[2];
    // If the pipe can't be made, readFd stays -1, no handler is installed and the destructor does
    // nothing.
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    readFd = fds[0];
    writeFdForSignals = fds[1];

    juce::LinuxEventLoop::registerFdCallback (readFd, [this] (int fd) {
        char buffer[16];
        // Every pending byte is drained, so signals that arrive together lead to one onQuit call.
        while (::read (fd, buffer, sizeof (buffer)) > 0)
        {
        }

        if (onQuit)
            onQuit();
    });

    struct sigaction action
    {
    };
    action.sa_handler = forwardSignalToPipe;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (auto sig : kSignals)
        ::sigaction (sig, &action, nullptr);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (readFd < 0)
        return;

    for (auto sig : kSignals)
        std::signal (sig, SIG_DFL);

    juce::LinuxEventLoop::unregisterFdCallback (readFd);
    const auto writeFd = static_cast<int> (writeFdForSignals);
    // Set to -1 before closing, so a handler still running writes nothing.
    writeFdForSignals = -1;
    ::close (writeFd);
    ::close (readFd);
}
} // namespace tonvek
