#include "state/WakeSignal.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

#include <cstdint>

#if JUCE_LINUX || JUCE_BSD

// Lives as long as the message loop's copy of the callback: the counter is closed only once
// the loop no longer watches it (the loop may still hold that copy for a moment after the
// callback was unregistered).
struct WakeSignal::Shared
{
    explicit Shared (int counter) : fd (counter) {}
    ~Shared() { if (fd >= 0) ::close (fd); }

    // Without a counter (the process ran out of descriptors) the callback is polled instead:
    // each owner's callback only looks for work it was left, so a call without work is harmless.
    struct Poll : private juce::Timer
    {
        explicit Poll (Shared& s) : shared (s) { startTimer (30); }
        ~Poll() override { stopTimer(); }
        void timerCallback() override { if (shared.onWake != nullptr) shared.onWake(); }
        Shared& shared;
    };

    const int fd;
    bool registered = false;
    std::function<void()> onWake;
    std::unique_ptr<Poll> poll;
};

WakeSignal::WakeSignal (std::function<void()> onWake)
{
    fd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    shared = std::make_shared<Shared> (fd);
    shared->onWake = std::move (onWake);

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    if (fd < 0)
    {
        shared->poll = std::make_unique<Shared::Poll> (*shared);
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (fd, [s = shared] (int)
    {
        std::uint64_t count = 0;

        while (::read (s->fd, &count, sizeof (count)) > 0) {}

        if (s->onWake != nullptr)
            s->onWake();
    });

    shared->registered = true;
}

WakeSignal::~WakeSignal()
{
    shared->poll = nullptr;
    shared->onWake = nullptr;

    if (shared->registered && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::LinuxEventLoop::unregisterFdCallback (fd);
}

void WakeSignal::signal() noexcept
{
    if (fd < 0)
        return;

    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (fd, &one, sizeof (one));
}

#else

struct WakeSignal::Shared : private juce::AsyncUpdater
{
    explicit Shared (std::function<void()> callback) : onWake (std::move (callback)) {}
    ~Shared() override { cancelPendingUpdate(); }

    void trigger() { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { if (onWake != nullptr) onWake(); }

    std::function<void()> onWake;
};

WakeSignal::WakeSignal (std::function<void()> onWake)
    : shared (std::make_shared<Shared> (std::move (onWake)))
{
}

WakeSignal::~WakeSignal() = default;

void WakeSignal::signal() noexcept
{
    shared->trigger();
}

#endif
