#pragma once

#include <functional>

namespace tonvek
{

/** Turns SIGTERM, SIGINT and SIGHUP into a call on the message thread, so a
    service manager or a terminal can ask the app to quit the same way the
    window's close button does (state saved, devices closed).

    The handler only writes one byte into a pipe; the message loop watches
    the pipe's read end. One instance at a time.
*/
class QuitSignalWatcher
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitRequest);
    ~QuitSignalWatcher();

    QuitSignalWatcher (const QuitSignalWatcher&) = delete;
    QuitSignalWatcher& operator= (const QuitSignalWatcher&) = delete;

private:
    std::function<void()> onQuit;
    int readFd = -1;
};
} // namespace tonvek
