#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_core/juce_core.h>

/**
    The subscriber list shared by all of Velmor's buses.

    Publishing calls every subscriber synchronously, on the publishing thread,
    in subscription order. Ids start at 0 per bus, count up and are never
    reused.

    Threading rule: publishers never lock and never allocate. They read the
    current list as an immutable snapshot; subscribe and unsubscribe build a
    new list and swap it in atomically. So a publish keeps calling the
    handlers of the snapshot it started with, even when a handler (or another
    thread) subscribes or unsubscribes meanwhile, and a nested publish takes
    the snapshot current at that moment. Replaced lists are kept and freed by
    a later subscribe or unsubscribe, once no publish is in flight, so the
    audio thread never frees memory either. The writers share one mutex, which
    a publisher never takes.

    A handler that unsubscribes may still be running on another thread when
    unsubscribe returns; its owner must not rely on unsubscribe to wait for it.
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

        auto next = std::make_unique<List> (*current.load());
        const int id = lastSubscriberId++;
        next->push_back ({ id, callback });
        install (std::move (next));
        return id;
    }

    /** Removes every subscriber with this id; an unknown id changes nothing. */
    void unsubscribe (int id)
    {
        const std::lock_guard<std::mutex> writer (writeLock);

        const auto& live = *current.load();
        const auto matches = [id] (const Subscriber& s) { return s.id == id; };

        if (std::none_of (live.begin(), live.end(), matches))
            return;

        auto next = std::make_unique<List>();
        next->reserve (live.size());

        for (const auto& s : live)
            if (! matches (s))
                next->push_back (s);

        install (std::move (next));
    }

    /** Calls every set handler of the current snapshot, in order. */
    template <typename... CallArgs>
    void publish (CallArgs&&... args) const
    {
        const InFlight guard (publishesInFlight);

        for (const auto& s : *current.load())
            if (s.callback)
                s.callback (args...);
    }

    /** The ids currently subscribed, in order (message thread, for checks). */
    std::vector<int> getSubscriberIds() const
    {
        const std::lock_guard<std::mutex> writer (writeLock);
        std::vector<int> ids;

        for (const auto& s : *current.load())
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
    using List = std::vector<Subscriber>;

    struct InFlight
    {
        explicit InFlight (std::atomic<int>& c) : counter (c) { counter.fetch_add (1); }
        ~InFlight() { counter.fetch_sub (1); }
        std::atomic<int>& counter;
    };

    // Called with writeLock held. The exchange and the in-flight check are
    // both sequentially consistent: when the count reads 0 afterwards, every
    // later publish loads the new list, so all retired lists are unused.
    void install (std::unique_ptr<List> next)
    {
        retired.emplace_back (current.exchange (next.release()));

        if (publishesInFlight.load() == 0)
            retired.clear();
    }

    std::atomic<List*> current { new List() };
    mutable std::atomic<int> publishesInFlight { 0 };
    mutable std::mutex writeLock;
    std::vector<std::unique_ptr<List>> retired;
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
