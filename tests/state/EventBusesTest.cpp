/*
 * Runs one set of subscribe, unsubscribe and publish scenarios against six event buses, then
 * checks payloads, allocations and use from several threads. For the scenarios, a BusKind creates
 * a probe, a Script drives it and turns handler calls into a string, and that string is compared
 * with the Scenario's expected trace. Four buses are static and keep their subscribers and id
 * counters between tests, so tests remove what they add there and compare ids relative to a first
 * one. The rule behind many expectations is that a publish walks the list as it was when that
 * publish began.
 */
#include "state/EventBuses.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // One bus behind a common face, so every behaviour row runs on all six.
    struct BusProbe
    {
        // Probes are owned through unique_ptr<BusProbe>, so the destructor must be virtual for
        // StaticProbe's clean-up to run.
        virtual ~BusProbe() = default;
        // The callback takes no arguments: each probe wraps it in a handler with its bus's own
        // signature and drops the payload, which lets the same scenarios fit every bus.
        virtual int subscribe (std::function<void()> onCall) = 0;
        virtual int subscribeEmpty() = 0;
        virtual void unsubscribe (int id) = 0;
        virtual void publish() = 0;
    };

    // Static buses outlive a test, so the probe removes what it added.
    template <typename Bus>
    struct StaticProbe : BusProbe
    {
        ~StaticProbe() override
        {
            // The list may hold ids that a scenario has already unsubscribed. Removing them again
            // is harmless because a repeated unsubscribe changes nothing and ids are not reused,
            // so no later subscriber can be hit.
            for (auto id : added)
                Bus::unsubscribe (id);
        }

        // Subscriptions on a static bus have to pass through here, empty handlers included; an id
        // that is not recorded would stay subscribed for the tests that follow.
        int remember (int id) { added.push_back (id); return id; }
        void unsubscribe (int id) override { Bus::unsubscribe (id); }

        std::vector<int> added;
    };

    struct PlayerProbe : StaticProbe<PlayerEvents>
    {
        int subscribe (std::function<void()> f) override { return remember (PlayerEvents::subscribe ([f] (PlayerEvent&) { f(); })); }
        int subscribeEmpty() override                    { return remember (PlayerEvents::subscribe ({})); }
        void publish() override                          { PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStart, 1, 0, 0, 0 }); }
    };

    struct MidiProbe : StaticProbe<MidiEvents>
    {
        int subscribe (std::function<void()> f) override { return remember (MidiEvents::subscribe ([f] (int, bool, int, int, int) { f(); })); }
        int subscribeEmpty() override                    { return remember (MidiEvents::subscribe ({})); }
        void publish() override                          { MidiEvents::publish (1, true, 60, 100, 1); }
    };

    struct PosInfoProbe : StaticProbe<PosInfoEvents>
    {
        int subscribe (std::function<void()> f) override
        {
            return remember (PosInfoEvents::subscribe ([f] (juce::AudioPlayHead::CurrentPositionInfo&) { f(); }));
        }
        int subscribeEmpty() override { return remember (PosInfoEvents::subscribe ({})); }
        void publish() override       { juce::AudioPlayHead::CurrentPositionInfo info; PosInfoEvents::publish (info); }
    };

    struct PosInfo2Probe : StaticProbe<PosInfoEvents2>
    {
        int subscribe (std::function<void()> f) override { return remember (PosInfoEvents2::subscribe ([f] (PosInfo&) { f(); })); }
        int subscribeEmpty() override                    { return remember (PosInfoEvents2::subscribe ({})); }
        void publish() override                          { PosInfo info { 2.5 }; PosInfoEvents2::publish (info); }
    };

    // The bus is a member, so its subscriptions end with the probe and no ids need to be
    // remembered.
    struct ModalProbe : BusProbe
    {
        int subscribe (std::function<void()> f) override { return bus.subscribe ([f] (ModalTypes, juce::var) { f(); }); }
        int subscribeEmpty() override                    { return bus.subscribe ({}); }
        void unsubscribe (int id) override               { bus.unsubscribe (id); }
        void publish() override                          { bus.next (ModalTypes::projectChanged, {}); }

        ModalEvents bus;
    };

    struct LaunchpadProbe : BusProbe
    {
        int subscribe (std::function<void()> f) override { return bus.subscribe ([f] (LaunchpadEvent&) { f(); }); }
        int subscribeEmpty() override                    { return bus.subscribe ({}); }
        void unsubscribe (int id) override               { bus.unsubscribe (id); }
        void publish() override                          { bus.publish (LaunchpadEvent { LaunchpadEvent::padPress, 3, 127, 0 }); }

        // Must stay declared before the bus: members are initialised in declaration order, and the
        // bus is constructed from this tree.
        juce::ValueTree settings { "settings" };
        LaunchpadInEvents bus { settings };
    };

    // Holds a factory instead of a probe, so each test starts with a new probe and no
    // subscriptions left from another scenario.
    struct BusKind
    {
        const char* name;
        std::function<std::unique_ptr<BusProbe>()> make;
    };

    // PublishingAllocatesNothing loops over this table too, so adding a bus here also changes the
    // number of calls expected there.
    const std::vector<BusKind> busKinds {
        { "PlayerEvents",      [] { return std::make_unique<PlayerProbe>(); } },
        { "MidiEvents",        [] { return std::make_unique<MidiProbe>(); } },
        { "PosInfoEvents",     [] { return std::make_unique<PosInfoProbe>(); } },
        { "PosInfoEvents2",    [] { return std::make_unique<PosInfo2Probe>(); } },
        { "ModalEvents",       [] { return std::make_unique<ModalProbe>(); } },
        { "LaunchpadInEvents", [] { return std::make_unique<LaunchpadProbe>(); } },
    };

    // GoogleTest finds this overload by argument-dependent lookup and prints the name in its
    // messages instead of the raw bytes of the struct.
    void PrintTo (const BusKind& kind, std::ostream* os) { *os << kind.name; }

    // A scenario records handler calls as letters and ids relative to the
    // scenario's first id, so static buses with earlier ids compare the same.
    struct Script
    {
        explicit Script (BusProbe& b) : bus (b) {}

        int add (char name, std::function<void()> extra = {})
        {
            // The handler captures this Script, and often locals of the scenario function through
            // extra, so nothing may publish on the bus once the scenario has returned.
            const int id = bus.subscribe ([this, name, extra]
            {
                // The letter is written before extra runs, so whatever a nested publish records
                // comes after the handler that started it, as in "A(AB)B".
                trace += name;
                if (extra)
                    extra();
            });
            // Scripts get the bus's real id back because unsubscribe needs it; only the recorded
            // text uses relative ids.
            return note (id);
        }

        int addEmpty() { return note (bus.subscribeEmpty()); }

        int note (int id)
        {
            // The first id becomes the base. If a static bus hands out 57 and then 58, the
            // recorded text is "0 1", the same as on a new member bus.
            if (base < 0)
                base = id;

            ids += (ids.empty() ? "" : " ") + std::to_string (id - base);
            return id;
        }

        void publish()
        {
            // The published flag keeps the separator right when an earlier publish called nobody:
            // two publishes without subscribers give "|", while a single one leaves the trace
            // empty.
            if (! trace.empty() || published)
                trace += '|';

            published = true;
            bus.publish();
        }

        void nested()
        {
            trace += '(';
            // Goes straight to the bus, because publish() above would put a '|' inside the
            // brackets.
            bus.publish();
            trace += ')';
        }

        BusProbe& bus;
        std::string trace, ids;
        int base = -1;
        bool published = false;
    };

    // Expected ids are relative to the scenario's first subscription. In expected calls each
    // letter is one handler call, and brackets enclose a nested publish.
    struct Scenario
    {
        const char* shows;
        std::function<void (Script&)> script;
        const char* expectedIds;
        const char* expectedCalls; // '|' between publishes
    };

    const std::vector<Scenario> scenarios {
        { "ids count up by one per subscription",
          [] (Script& r) { r.add ('A'); r.add ('B'); r.add ('C'); },
          "0 1 2", "" },

        { "an id is not reused after its subscriber leaves",
          [] (Script& r) { const int a = r.add ('A'); r.add ('B'); r.bus.unsubscribe (a); r.add ('C'); r.publish(); },
          "0 1 2", "BC" },

        { "handlers run in subscription order",
          [] (Script& r) { r.add ('A'); r.add ('B'); r.add ('C'); r.publish(); },
          "0 1 2", "ABC" },

        { "after an unsubscribe the others keep their order",
          [] (Script& r) { r.add ('A'); const int b = r.add ('B'); r.add ('C'); r.add ('D'); r.bus.unsubscribe (b); r.publish(); },
          "0 1 2 3", "ACD" },

        { "unsubscribing an unknown id, -1 or the same id twice changes nothing",
          [] (Script& r)
          {
              r.add ('A');
              const int b = r.add ('B');
              r.bus.unsubscribe (b);
              r.bus.unsubscribe (b);
              // No subscription in this scenario has an id this high, so it stands for an unknown
              // one. C getting id 2 afterwards shows that the failed removals did not move the
              // counter.
              r.bus.unsubscribe (b + 1000);
              r.bus.unsubscribe (-1);
              r.add ('C');
              r.publish();
          },
          "0 1 2", "AC" },

        { "an empty handler takes an id and is skipped",
          [] (Script& r) { r.add ('A'); r.addEmpty(); r.add ('B'); r.publish(); },
          "0 1 2", "AB" },

        { "a handler that removes a later one does not stop the running publish",
          [] (Script& r)
          {
              // Declared before A's handler because that handler captures it by reference; the
              // real id is stored before the first publish reads it. A removes C during the first
              // publish, yet C is still called there, giving "ABC" and then "AB".
              int c = -1;
              r.add ('A', [&r, &c] { r.bus.unsubscribe (c); });
              r.add ('B');
              c = r.add ('C');
              r.publish();
              r.publish();
          },
          "0 1 2", "ABC|AB" },

        { "a handler that removes itself finishes this publish and is gone in the next",
          [] (Script& r)
          {
              int a = -1;
              // The handler reads its own id through the reference, which works because it first
              // runs after subscribe has returned and the id has been assigned.
              a = r.add ('A', [&r, &a] { r.bus.unsubscribe (a); });
              r.add ('B');
              r.publish();
              r.publish();
          },
          "0 1", "AB|B" },

        { "a handler added during a publish is first called by the next publish",
          [] (Script& r)
          {
              // A runs in both publishes; without this flag it would subscribe a second D and the
              // ids would read "0 1 2 3".
              bool added = false;
              r.add ('A', [&r, &added] { if (! added) { added = true; r.add ('D'); } });
              r.add ('B');
              r.publish();
              r.publish();
          },
          "0 1 2", "AB|ABD" },

        { "a nested publish calls the whole list inside the outer handler",
          [] (Script& r)
          {
              // Only the outermost call of A sees depth 0 and publishes again. Without the counter
              // each nested publish would start another one without end.
              int depth = 0;
              r.add ('A', [&r, &depth] { if (depth++ == 0) r.nested(); });
              r.add ('B');
              r.publish();
          },
          "0 1", "A(AB)B" },

        { "a nested publish sees a subscription made just before it; the outer one does not",
          [] (Script& r)
          {
              int depth = 0;
              // B already has id 1 when this runs, so D gets id 2. The nested publish walks A, B,
              // D, while the outer one goes on with its older list of A and B.
              r.add ('A', [&r, &depth] { if (depth++ == 0) { r.add ('D'); r.nested(); } });
              r.add ('B');
              r.publish();
          },
          "0 1 2", "A(ABD)B" },

        { "publishing with no subscribers does nothing",
          [] (Script& r) { r.publish(); },
          "", "" },
    };

    void PrintTo (const Scenario& scenario, std::ostream* os) { *os << scenario.shows; }

    // Each parameter pairs one bus with one scenario, so six buses and twelve scenarios make 72
    // tests.
    class BusBehaviour : public testing::TestWithParam<std::tuple<BusKind, Scenario>> {};

    TEST_P (BusBehaviour, FollowsTheSubscriptionRules)
    {
        const auto& [kind, scenario] = GetParam();
        auto probe = kind.make();

        {
            // The inner block ends the Script before the probe goes away, since the Script holds a
            // reference to the probe. No publish may follow the block.
            Script run (*probe);
            scenario.script (run);

            EXPECT_EQ (run.ids, scenario.expectedIds) << kind.name << ": " << scenario.shows;
            EXPECT_EQ (run.trace, scenario.expectedCalls) << kind.name << ": " << scenario.shows;
        }
    }

    INSTANTIATE_TEST_SUITE_P (AllBuses, BusBehaviour,
                              testing::Combine (testing::ValuesIn (busKinds), testing::ValuesIn (scenarios)),
                              [] (const auto& test)
                              {
                                  // Test names must be unique, and each bus name occurs twelve
                                  // times, so the index is appended. The scenario varies fastest:
                                  // PosInfoEvents_26 is the third bus with the third scenario.
                                  return std::string (std::get<0> (test.param).name) + "_" + std::to_string (test.index);
                              });

    TEST (EventBuses, MemberBusesStartAtZeroAndEachCountsForItself)
    {
        juce::ValueTree settings ("settings");
        ModalEvents modalA, modalB;
        LaunchpadInEvents pads (settings);

        // Exact ids can be expected from these buses because they are new. The static buses below
        // may have served earlier tests, so they are checked against the id they hand out first.
        EXPECT_EQ (modalA.subscribe ({}), 0);
        EXPECT_EQ (modalA.subscribe ({}), 1);
        EXPECT_EQ (modalB.subscribe ({}), 0);
        EXPECT_EQ (pads.subscribe ({}), 0);
        EXPECT_EQ (modalA.subscribe ({}), 2);

        const int player = PlayerEvents::subscribe ({});
        const int midi = MidiEvents::subscribe ({});
        EXPECT_EQ (PlayerEvents::subscribe ({}), player + 1) << "a MidiEvents subscription must not advance PlayerEvents' counter";
        EXPECT_EQ (MidiEvents::subscribe ({}), midi + 1);

        // Empty handlers also occupy a place in the list, so they are removed from the static
        // buses like any other.
        for (int id : { player, player + 1 })
            PlayerEvents::unsubscribe (id);

        for (int id : { midi, midi + 1 })
            MidiEvents::unsubscribe (id);
    }

    // Each case does its own subscribing and publishing and returns what was seen as text, so
    // buses with different payload types fit one table.
    struct PayloadCase
    {
        const char* shows;
        std::function<std::string()> run;
        const char* expected;
    };

    const std::vector<PayloadCase> payloadCases {
        { "every PlayerEvents handler gets the same record, so a change is seen by the next",
          []
          {
              std::string seen;
              const int a = PlayerEvents::subscribe ([] (PlayerEvent& e) { e.value = 42; });
              const int b = PlayerEvents::subscribe ([&seen] (PlayerEvent& e)
              {
                  seen = std::to_string (e.type) + " " + std::to_string (e.group) + " " + std::to_string (e.index)
                         + " " + std::to_string (e.value) + " " + std::to_string (e.page);
              });
              // A named record is needed here: the first handler changes value from 0 to 42, and
              // the publisher reads it back after the call.
              PlayerEvent event { PlayerEvent::beatQueued, 3, 17, 0, 5 };
              PlayerEvents::publish (event);
              PlayerEvents::unsubscribe (a);
              PlayerEvents::unsubscribe (b);
              return seen + " / publisher sees " + std::to_string (event.value);
          },
          "6 3 17 42 5 / publisher sees 42" },

        { "MidiEvents hands over offset, note on, note, velocity and group in that order",
          []
          {
              std::string seen;
              const int id = MidiEvents::subscribe ([&seen] (int offset, bool on, int note, int velocity, int group)
              {
                  seen = std::to_string (offset) + (on ? " on " : " off ") + std::to_string (note) + " "
                         + std::to_string (velocity) + " " + std::to_string (group);
              });
              // The numbers all differ, so a swapped pair of arguments would show up in the text.
              MidiEvents::publish (1, false, 61, 90, 7);
              MidiEvents::unsubscribe (id);
              return seen;
          },
          "1 off 61 90 7" },

        { "each ModalEvents handler gets its own copy of a plain payload",
          []
          {
              ModalEvents bus;
              std::string seen;
              // The assignment replaces only this handler's copy, so the next handler still reads
              // "New Project".
              bus.subscribe ([] (ModalTypes, juce::var payload) { payload = "changed"; });
              bus.subscribe ([&seen] (ModalTypes type, juce::var payload)
              {
                  seen = std::to_string ((int) type) + " " + payload.toString().toStdString();
              });
              bus.next (ModalTypes::windowTitle, "New Project");
              return seen;
          },
          "34 New Project" },

        { "an object payload is shared by the ModalEvents handlers",
          []
          {
              ModalEvents bus;
              std::string seen;
              // Copying a var that holds an object copies a reference to it, so this write is
              // visible through the second handler's copy as well.
              bus.subscribe ([] (ModalTypes, juce::var payload) { payload.getDynamicObject()->setProperty ("msg", 3); });
              bus.subscribe ([&seen] (ModalTypes, juce::var payload) { seen = payload["msg"].toString().toStdString(); });
              auto* object = new juce::DynamicObject();
              object->setProperty ("msg", (int) EditMessage::editCopy);
              // The var takes a counted reference to the new object, and the object is deleted
              // when the last reference goes; nothing here may delete it by hand.
              bus.next (ModalTypes::editCommand, juce::var (object));
              return seen;
          },
          "3" },

        { "LaunchpadInEvents carries type, index, velocity and sample position, shared by all handlers",
          []
          {
              juce::ValueTree settings ("settings");
              LaunchpadInEvents bus (settings);
              std::string seen;
              bus.subscribe ([] (LaunchpadEvent& e) { e.velocity = 1; });
              bus.subscribe ([&seen] (LaunchpadEvent& e)
              {
                  seen = std::to_string (e.type) + " " + std::to_string (e.index) + " "
                         + std::to_string (e.velocity) + " " + std::to_string (e.samplePos);
              });
              bus.publish (LaunchpadEvent { LaunchpadEvent::sidePress, 4, 127, 96 });
              return seen;
          },
          "6 4 1 96" },

        { "PosInfoEvents hands the position record itself to the handler",
          []
          {
              juce::AudioPlayHead::CurrentPositionInfo info;
              info.bpm = 97.0;
              // The handler writes ppqPosition and the publisher reads it from its own record,
              // which works only if the bus passes that record by reference. The bpm of 97 shows
              // the other field arriving unchanged.
              const int id = PosInfoEvents::subscribe ([] (juce::AudioPlayHead::CurrentPositionInfo& p) { p.ppqPosition = 8.0; });
              PosInfoEvents::publish (info);
              PosInfoEvents::unsubscribe (id);
              return std::to_string ((int) info.bpm) + " " + std::to_string ((int) info.ppqPosition);
          },
          "97 8" },
    };

    TEST (EventBuses, PayloadsReachHandlersAsDescribed)
    {
        for (const auto& c : payloadCases)
            EXPECT_EQ (c.run(), c.expected) << c.shows;
    }

    // The audio thread publishes on PlayerEvents, LaunchpadInEvents,
    // PosInfoEvents and (one path) ModalEvents: the buses themselves must
    // not allocate there, however many handlers are subscribed.
    TEST (EventBuses, PublishingAllocatesNothing)
    {
        std::vector<std::unique_ptr<BusProbe>> probes;
        int calls = 0;

        for (const auto& kind : busKinds)
            probes.push_back (kind.make());

        // All subscribing happens before the measured part, so that only the publishes are
        // counted.
        for (auto& probe : probes)
            for (int i = 0; i < 16; ++i)
                probe->subscribe ([&calls] { ++calls; });

        const int allocations = velmor::test::allocationsDuring ([&]
        {
            for (auto& probe : probes)
                probe->publish();

            // Uses a named event, while the PlayerEvents probe publishes a temporary, so both ways
            // of calling publish are measured. The sixteen handlers of that probe run a second
            // time.
            PlayerEvent event { PlayerEvent::transportStart, 1, 0, 0, 0 };
            PlayerEvents::publish (event);
        });

        // A negative count means nothing was measured, so the test is skipped instead of comparing
        // a meaningless number with zero.
        if (allocations < 0)
            GTEST_SKIP() << "allocations are counted only in AddressSanitizer builds";

        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (calls, 7 * 16) << "six buses published once, PlayerEvents once more by reference";
    }

    // Publishing from one thread while another changes the list must never
    // touch a freed list (AddressSanitizer watches) and must call the handler
    // that stays subscribed exactly once per publish.
    TEST (EventBuses, PublishWhileAnotherThreadSubscribesAndUnsubscribes)
    {
        constexpr int publishes = 20000;
        constexpr int changes = 2000;

        ModalEvents bus;
        std::atomic<int> stayingCalls { 0 }, comingAndGoingCalls { 0 };
        // Subscribed before the threads start and never removed, so it has to be called for each
        // publish of both threads: 2 * 20000 = 40000.
        bus.subscribe ([&] (ModalTypes, juce::var) { stayingCalls.fetch_add (1, std::memory_order_relaxed); });

        auto publisher = [&bus]
        {
            for (int i = 0; i < publishes; ++i)
                bus.next (ModalTypes::projectRefresh, i);
        };

        std::thread first (publisher), second (publisher);

        std::thread writer ([&]
        {
            std::vector<int> ids;

            for (int i = 0; i < changes; ++i)
            {
                ids.push_back (bus.subscribe ([&] (ModalTypes, juce::var)
                {
                    comingAndGoingCalls.fetch_add (1, std::memory_order_relaxed);
                }));

                // Every third round removes the oldest temporary handler, so the list both grows
                // and shrinks during the publishes. Of 2000 handlers 666 leave here, and the loop
                // below removes the other 1334.
                if (i % 3 == 2)
                {
                    bus.unsubscribe (ids.front());
                    ids.erase (ids.begin());
                }
            }

            for (auto id : ids)
                bus.unsubscribe (id);
        });

        first.join();
        second.join();
        writer.join();

        // The joins above make the relaxed counts complete. This check has to come before the
        // extra publish below, which calls the staying handler once more.
        EXPECT_EQ (stayingCalls.load(), 2 * publishes);

        const int before = comingAndGoingCalls.load();
        bus.next (ModalTypes::projectRefresh, {});
        EXPECT_EQ (comingAndGoingCalls.load(), before) << "every temporary handler was removed";
    }

    TEST (EventBuses, StaticBusPublishedFromTheAudioSideWhileTheListChanges)
    {
        constexpr int publishes = 20000;
        constexpr int changes = 2000;

        std::atomic<int> calls { 0 };
        std::atomic<bool> done { false };

        std::thread audio ([&]
        {
            PlayerEvent event { PlayerEvent::transportStop, 1, 0, 0, 0 };

            // Publishes at least 20000 times and then carries on until the other thread is done,
            // so there is a running publisher for the whole series of changes.
            for (int i = 0; i < publishes || ! done.load(); ++i)
                PlayerEvents::publish (event);
        });

        for (int i = 0; i < changes; ++i)
        {
            // Adds the type instead of 1, so the total also says something about the contents of
            // the record each handler received.
            const int id = PlayerEvents::subscribe ([&calls] (PlayerEvent& e) { calls.fetch_add (e.type, std::memory_order_relaxed); });

            // Every second round gives up the time slice while the handler is subscribed, which
            // gives the publishing thread a better chance to call it.
            if (i % 2 == 1)
                std::this_thread::yield();

            PlayerEvents::unsubscribe (id);
        }

        // Has to come before the join, because the publishing loop does not end until it sees this
        // flag.
        done.store (true);
        audio.join();

        // How many calls happen depends on timing, so no exact total can be expected. Each intact
        // call adds transportStop, which makes any total a multiple of it.
        EXPECT_EQ (calls.load() % PlayerEvent::transportStop, 0) << "every handler saw the record intact";

        const int before = calls.load();
        PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1, 0, 0, 0 });
        EXPECT_EQ (calls.load(), before) << "every temporary handler was removed";
    }

    TEST (EventBuses, ReplacedListsAreFreedOnceNoPublishIsRunning)
    {
        EventBus<int> bus;
        std::vector<int> ids;

        // A handler that changes the list during a publish: the old list must survive the publish.
        ids.push_back (bus.subscribe ([&] (int depth)
        {
            if (depth == 0)
            {
                // The running publish still walks the list holding only id 0. Subscribing puts a
                // new list in its place, and the old one is retired instead of freed.
                ids.push_back (bus.subscribe ({}));
                EXPECT_GT (bus.getNumRetiredLists(), 0u) << "the list being walked is kept";
            }
        }));

        bus.publish (0);
        EXPECT_EQ (bus.getSubscriberIds(), (std::vector<int> { 0, 1 }));

        // The bus is local and new, so the handler added during the publish has id 1.
        bus.unsubscribe (1);
        EXPECT_EQ (bus.getNumRetiredLists(), 0u) << "a change made while no publish runs frees the kept lists";
    }

    // The owner of a subscription is destroyed right after unsubscribe, while another thread may
    // be publishing: unsubscribe must not return while the owner's handler still runs.
    TEST (EventBuses, UnsubscribeWaitsForAHandlerRunningOnAnotherThread)
    {
        struct Owner
        {
            std::atomic<int> writes { 0 };
            std::atomic<bool> running { false };
        };

        juce::ValueTree settings ("settings");
        LaunchpadInEvents bus (settings);

        // The outcome depends on thread timing, so the race is repeated with a new owner and
        // thread each round.
        for (int round = 0; round < 20; ++round)
        {
            auto owner = std::make_unique<Owner>();
            std::atomic<bool> entered { false };

            const int id = bus.subscribe ([o = owner.get(), &entered] (LaunchpadEvent&)
            {
                // Set before entered, so once the main thread sees entered, running is already
                // true and turns false only at the end of the handler.
                o->running.store (true);
                entered.store (true);
                // Keeps the handler busy long enough for the main thread to call unsubscribe while
                // it is still running.
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                o->writes.fetch_add (1); // freed memory here if unsubscribe returned early
                o->running.store (false);
            });

            std::thread audio ([&bus]
            {
                LaunchpadEvent press { LaunchpadEvent::padPress, 3, 127, 0 };
                bus.publish (press);
            });

            // Without this wait, unsubscribe could come before the publish reaches the handler,
            // and there would be nothing to wait for.
            while (! entered.load())
                std::this_thread::yield();

            bus.unsubscribe (id);
            EXPECT_FALSE (owner->running.load()) << "round " << round;
            // The owner is destroyed before the join on purpose. Joining first would let the
            // handler finish in any case and hide an unsubscribe that returned too early.
            owner.reset();
            audio.join();
        }
    }

    // A handler may unsubscribe itself, and others, on its own thread without waiting for itself.
    TEST (EventBuses, AHandlerUnsubscribingOnItsOwnThreadDoesNotWaitForItself)
    {
        EventBus<int> bus;
        // The handler reads both ids by reference; they are filled in before the first publish.
        int selfId = -1, otherId = -1, otherCalls = 0;

        selfId = bus.subscribe ([&] (int depth)
        {
            bus.unsubscribe (otherId);
            bus.unsubscribe (selfId);

            // The depth check limits the nesting to one level should the handler be reached again.
            if (depth == 0)
                bus.publish (1); // the nested publish already sees neither handler
        });
        otherId = bus.subscribe ([&] (int) { ++otherCalls; });

        bus.publish (0);

        EXPECT_TRUE (bus.getSubscriberIds().empty());
        // The single call comes from the outer publish; a count of 2 would mean the nested one
        // still reached the removed handler.
        EXPECT_EQ (otherCalls, 1) << "the outer publish keeps the snapshot it started with";
    }
}
