#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

namespace velmor::detail
{
/** The subscriber lists this thread is publishing right now, innermost last. unsubscribe() reads
    it so that it never waits for a publish on its own call stack. Plain data: a publish on a new
    thread never allocates for it. */
struct PublishStack
{
    static constexpr int capacity = 64;
    const void* lists[capacity];
    int depth = 0;

    int count (const void* list) const noexcept
    {
        return (int) std::count (lists, lists + std::min (depth, capacity), list);
    }
};

inline thread_local PublishStack publishStack;
} // namespace velmor::detail

/**
    The subscriber list shared by all of Velmor's buses.

    Publishing calls every subscriber synchronously, on the publishing thread,
    in subscription order. Ids start at 0 per bus, count up and are never
    reused.

    Threading rules:
    - Publishers never lock, never wait and never allocate. They read the
      current list as an immutable snapshot; subscribe and unsubscribe build a
      new list and swap it in atomically. A publish keeps calling the handlers
      of the snapshot it started with, even when a handler (or another thread)
      subscribes or unsubscribes meanwhile; a nested publish takes the snapshot
      current at that moment.
    - unsubscribe() returns only once no publish on another thread can still
      be running the removed handler, so its owner may be destroyed right
      after. A publish on the calling thread's own stack (a handler that
      unsubscribes itself) is not waited for. Never call unsubscribe while
      holding a lock that a handler of this bus may take.
    - Replaced lists are freed by a later subscribe or unsubscribe once no
      publish is in flight, so the audio thread never frees memory.
*/
template <typename... Args>
class EventBus
{
public:
    using Callback = std::function<void (Args...)>;

    struct Subscriber
    {
        int id = 0;
        Callback callback;
    };

    EventBus() = default;

    ~EventBus()
    {
        jassert (publishesInFlight.load() == 0);
        delete current.load();
    }

    /** Adds the handler at the end of the list; returns its id. */
    int subscribe (const Callback& callback)
    {
        const std::lock_guard<std::mutex> writer (writeLock);

        auto next = std::make_unique<List> (current.load()->subscribers);
        const int id = lastSubscriberId++;
        next->subscribers.push_back ({ id, callback });
        install (std::move (next));
        return id;
    }

    /** Removes every subscriber with this id; an unknown id changes nothing. Returns once no
        publish on another thread is still running a handler of the list it replaced. */
    void unsubscribe (int id)
    {
        const List* replaced = nullptr;

        {
            const std::lock_guard<std::mutex> writer (writeLock);

            const auto& live = current.load()->subscribers;
            const auto matches = [id] (const Subscriber& s) { return s.id == id; };

            if (std::none_of (live.begin(), live.end(), matches))
                return;

            auto next = std::make_unique<List>();
            next->subscribers.reserve (live.size());

            for (const auto& s : live)
                if (! matches (s))
                    next->subscribers.push_back (s);

            ++waitingUnsubscribers; // keeps the replaced list alive while we wait on it
            replaced = install (std::move (next));
        }

        waitForReaders (*replaced);

        const std::lock_guard<std::mutex> writer (writeLock);
        --waitingUnsubscribers;
        freeRetiredLists();
    }

    /** Calls every set handler of the current snapshot, in order. */
    template <typename... CallArgs>
    void publish (CallArgs&&... args) const
    {
        const Reading reading (*this);

        for (const auto& s : reading.list->subscribers)
            if (s.callback)
                s.callback (args...);
    }

    /** The ids currently subscribed, in order (message thread, for checks). */
    std::vector<int> getSubscriberIds() const
    {
        const std::lock_guard<std::mutex> writer (writeLock);
        std::vector<int> ids;

        for (const auto& s : current.load()->subscribers)
            ids.push_back (s.id);

        return ids;
    }

    /** Lists replaced but not yet freed (for tests). */
    size_t getNumRetiredLists() const
    {
        const std::lock_guard<std::mutex> writer (writeLock);
        return retired.size();
    }

private:
    struct List
    {
        List() = default;
        explicit List (const std::vector<Subscriber>& s) : subscribers (s) {}

        std::vector<Subscriber> subscribers;
        mutable std::atomic<int> readers { 0 }; // publishes walking this list
    };

    // One publish: counted in flight (which keeps every list it may load alive), then registered
    // as a reader of the list that is current once it is counted. All atomics are sequentially
    // consistent: a reader whose second load still sees `list` was counted before any swap away
    // from it, so the swapping unsubscriber sees it and waits.
    struct Reading
    {
        explicit Reading (const EventBus& b) : bus (b)
        {
            bus.publishesInFlight.fetch_add (1);

            for (;;)
            {
                list = bus.current.load();
                list->readers.fetch_add (1);

                if (bus.current.load() == list)
                    break;

                list->readers.fetch_sub (1);
            }

            auto& stack = velmor::detail::publishStack;
            jassert (stack.depth < stack.capacity);

            if (stack.depth < stack.capacity)
                stack.lists[stack.depth] = list;

            ++stack.depth;
        }

        ~Reading()
        {
            --velmor::detail::publishStack.depth;
            list->readers.fetch_sub (1);
            bus.publishesInFlight.fetch_sub (1);
        }

        const EventBus& bus;
        const List* list = nullptr;
    };

    // Waits until the only publishes still walking `list` are this thread's own.
    static void waitForReaders (const List& list)
    {
        const int own = velmor::detail::publishStack.count (&list);

        for (int spins = 0; list.readers.load() > own; ++spins)
        {
            if (spins < 64)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    }

    // Called with writeLock held; returns the replaced list, which stays alive at least until
    // the next call of freeRetiredLists that finds no publish in flight and no one waiting.
    const List* install (std::unique_ptr<List> next)
    {
        const auto* replaced = current.exchange (next.release());
        retired.emplace_back (replaced);
        freeRetiredLists();
        return replaced;
    }

    // Called with writeLock held. When the in-flight count reads 0 after a swap, every later
    // publish loads the current list, so no retired list can be in use.
    void freeRetiredLists()
    {
        if (waitingUnsubscribers == 0 && publishesInFlight.load() == 0)
            retired.clear();
    }

    std::atomic<List*> current { new List() };
    mutable std::atomic<int> publishesInFlight { 0 };
    mutable std::mutex writeLock;
    std::vector<std::unique_ptr<const List>> retired;
    int waitingUnsubscribers = 0;
    int lastSubscriberId = 0;

    JUCE_DECLARE_NON_COPYABLE (EventBus)
};

/**
    The one bus behind a static bus class such as PlayerEvents: built on first
    use, so it outlives every subscriber built after it. `Owner` keeps buses
    with the same handler signature apart.
*/
template <typename Owner, typename... Args>
EventBus<Args...>& staticEventBus()
{
    static EventBus<Args...> bus;
    return bus;
}
