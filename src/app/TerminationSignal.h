#pragma once

#include <juce_events/juce_events.h>

#include <functional>

#include <signal.h>

/**
    Turns SIGTERM (a desktop logout, a service manager) into a call on the message thread, so the
    app ends as it does when its window closes: the state is written and the controller released.

    The signal handler only writes one byte into a pipe that JUCE's event loop watches, and puts
    the default action back, so a second SIGTERM still ends an app that hangs. One object at a
    time per process; built and destroyed on the message thread.
*/
class TerminationSignal
{
public:
    explicit TerminationSignal (std::function<void()> onTerminate);
    ~TerminationSignal();

private:
    static void handleSignal (int);
    void readPipe();

    std::function<void()> onTerminate;
    int readFd = -1, writeFd = -1;
    struct sigaction previousAction {};
    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TerminationSignal)
};
