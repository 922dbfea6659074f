/*
 * Carries SIGTERM from the signal handler to a callback through a non-blocking pipe. The handler
 * is static, so it finds the pipe through one process-wide atomic; the event loop then runs
 * readPipe(), which drains the pipe and calls back.
 */
#include "app/TerminationSignal.h"

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// The write end of the current object's pipe, read by the signal handler.
std::atomic<int> signalPipe { -1 };
} // namespace

TerminationSignal::TerminationSignal (std::function<void()> callback) : onTerminate (std::move (callback))
{
    // If the pipe fails, both descriptors stay -1 and SIGTERM keeps its former action.
    int fds[2];

    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    readFd = fds[0];
    writeFd = fds[1];
    // Set before sigaction(), so the first signal already finds the pipe.
    signalPipe = writeFd;

    juce::LinuxEventLoop::registerFdCallback (readFd, [this] (int) { readPipe(); });

    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = static_cast<int> (SA_RESTART | SA_RESETHAND);   // glibc defines SA_RESETHAND unsigned
    installed = ::sigaction (SIGTERM, &action, &previousAction) == 0;
}

TerminationSignal::~TerminationSignal()
{
    // The old action returns before the pipe closes, so no new signal reaches the handler.
    if (installed)
        ::sigaction (SIGTERM, &previousAction, nullptr);

    signalPipe = -1;

    if (readFd >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (readFd);
        ::close (readFd);
        ::close (writeFd);
    }
}

void TerminationSignal::handleSignal (int)
{
    // Only async-signal-safe calls here; SA_RESETHAND has put the default action back.
    if (const auto fd = signalPipe.load(); fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }
}

void TerminationSignal::readPipe()
{
    char bytes[16];
    bool signalled = false;

    // Several bytes still give one callback; the non-blocking read ends the loop once the pipe is
    // empty.
    while (::read (readFd, bytes, sizeof (bytes)) > 0)
        signalled = true;

    if (signalled && onTerminate != nullptr)
        onTerminate();
}
