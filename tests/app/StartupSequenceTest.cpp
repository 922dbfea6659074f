/*
 * Exercises the processor's start-up: it waits for an audio device, counts the wait down on a
 * spinner, then loads the samples or asks the user what to do. The fixture replaces the
 * processor's hooks for delayed calls, questions and the settings dialog with recorders, and
 * listens to its modal and launchpad events. Tests of the countdown move a fake clock by hand, so
 * thirty seconds pass at once and exact attempt counts can be compared. Others hand timing back to
 * real timers and pump the message loop until the expected state appears.
 */
#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "support/MessagePump.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** A clock of the test's own: delayed calls wait in a list until the test moves time on. */
struct FakeClock
{
    int now = 0;
    // Keyed by the time a call falls due. Calls due at the same moment keep the order in which
    // they were added, as std::multimap guarantees for emplace.
    std::multimap<int, std::function<void()>> pending;

    // The returned function holds a pointer to this clock, so the clock must stay in place for as
    // long as the processor may schedule calls.
    std::function<void (int, std::function<void()>)> scheduler()
    {
        return [this] (int delayMs, std::function<void()> call) { pending.emplace (now + delayMs, std::move (call)); };
    }

    /** Moves time on, running every call that falls due, in order. */
    void advance (int ms)
    {
        const int end = now + ms;

        while (! pending.empty() && pending.begin()->first <= end)
        {
            auto next = pending.begin();
            // Time stands at the call's own due moment while it runs, so a call that schedules
            // another counts from there. With retries 100 ms apart, one advance (400) runs those
            // due at 100, 200, 300 and 400.
            now = next->first;
            auto call = std::move (next->second);
            // The entry goes before the call runs, because the call may add entries itself and
            // must not be found waiting when the list is looked at next.
            pending.erase (next);
            call();
        }

        // The last call may have been due before the end, or none was due at all, so the remaining
        // time is added here.
        now = end;
    }
};

struct Spinner
{
    bool shown = false;
    juce::String title, message;
    int hides = 0;
};

class StartupSequence : public testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<ZBAudioProcessor>();
        // The hooks are set before a test can call initModules, so even the first retry lands in
        // the fake clock.
        processor->callAfterDelay = clock.scheduler();
        processor->openAudioSettings = [this] { ++settingsDialogs; };
        processor->confirm = [this] (const juce::String& title, const juce::String& text, const juce::String& button,
                                     std::function<void (bool)> onResult)
        {
            questions.add (title + "|" + text + "|" + button);
            // The callback is kept instead of being called, so a test can let time pass or a
            // device arrive while the question is still open.
            answer = std::move (onResult);
        };

        modalId = processor->context.modalEvents.subscribe ([this] (ModalTypes type, juce::var payload)
        {
            if (type == ModalTypes::spinnerShow)
            {
                spinner.shown = true;
                spinner.title = payload["title"].toString();
                spinner.message = payload["message"].toString();
            }
            else if (type == ModalTypes::spinnerHide)
            {
                spinner.shown = false;
                ++spinner.hides;
            }
        });

        padId = processor->context.launchpadInEvents.subscribe ([this] (LaunchpadEvent& e)
        {
            // This count tells a real load from a declined one: answering "no" also sets
            // loadingStarted, but sends no startup event.
            if (e.type == LaunchpadEvent::startup)
                ++startupEvents;
        });
    }

    void TearDown() override
    {
        // A test may call this itself and then drop the processor. GoogleTest calls it again at
        // the end of the test, when the pointer is null.
        if (processor != nullptr)
        {
            // Both handlers capture the fixture, so they are removed while the processor that
            // holds the subscriptions still exists.
            processor->context.modalEvents.unsubscribe (modalId);
            processor->context.launchpadInEvents.unsubscribe (padId);
            processor->samplePlayer.sampleLoader.stopTask();
        }
    }

    void prepareDevice() { processor->prepareToPlay (48000.0, 256); }

    std::unique_ptr<ZBAudioProcessor> processor;
    FakeClock clock;
    Spinner spinner;
    juce::StringArray questions;
    std::function<void (bool)> answer;
    int settingsDialogs = 0, startupEvents = 0, modalId = -1, padId = -1;
};
} // namespace

TEST_F (StartupSequence, ADeviceThatIsReadyLoadsAtOnce)
{
    prepareDevice();
    // Compared as a difference, so that reads made during construction or prepareToPlay do not
    // count against the start-up.
    const int keyMapReads = processor->midiMappings.timesParsed;
    processor->initModules();
    EXPECT_EQ (processor->midiMappings.timesParsed, keyMapReads + 1) << "the start-up reads the key maps once";

    EXPECT_TRUE (spinner.shown);
    EXPECT_EQ (spinner.title, "Loading samples");
    EXPECT_EQ (spinner.message, "Please wait...");
    EXPECT_EQ (processor->deviceWaitCount, 0);
    EXPECT_TRUE (processor->loadingStarted);
    EXPECT_TRUE (processor->samplePlayer.loadingAllSamples.load());
    EXPECT_EQ (startupEvents, 1);
    EXPECT_TRUE (clock.pending.empty());
}

TEST_F (StartupSequence, CountsDownWhileWaitingAndLoadsWhenTheDeviceComes)
{
    processor->initModules();

    EXPECT_EQ (spinner.title, "Waiting for audio device to initialize...");
    // The first attempt is made inside initModules without a delay. The seconds shown agree with
    // (300 - attempt) / 10 rounded down, so attempt 1 gives 29.
    EXPECT_EQ (spinner.message, "Please select audio device from options menu (29s remaining)");
    EXPECT_FALSE (processor->loadingStarted);
    EXPECT_EQ (startupEvents, 0);

    clock.advance (400);
    // One attempt at time 0 and four retries at 100, 200, 300 and 400 ms.
    EXPECT_EQ (processor->deviceWaitCount, 5);
    EXPECT_EQ (clock.pending.size(), 1u) << "one attempt at a time";

    prepareDevice();
    // The message loop is not pumped in this test, so it is the retry due at 500 ms that has to
    // notice the device.
    clock.advance (100);

    EXPECT_EQ (spinner.title, "Loading samples");
    EXPECT_EQ (processor->deviceWaitCount, 0);
    EXPECT_TRUE (processor->loadingStarted);
    EXPECT_EQ (startupEvents, 1);
    EXPECT_TRUE (clock.pending.empty());
}

TEST_F (StartupSequence, LoadsAsSoonAsTheDeviceIsPreparedAndTheNextAttemptLapses)
{
    processor->initModules();
    ASSERT_FALSE (processor->loadingStarted);
    ASSERT_EQ (clock.pending.size(), 1u);

    // The holder starts audio after the restore: the load starts then, not 100 ms later.
    prepareDevice();
    // Only messages are pumped here and the fake clock stands still, so the load cannot come from
    // the scheduled retry. The check that time is still 0 confirms it.
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([this] { return processor->loadingStarted; }));
    EXPECT_EQ (clock.now, 0);
    EXPECT_EQ (spinner.title, "Loading samples");
    EXPECT_EQ (startupEvents, 1);

    clock.advance (100);
    EXPECT_EQ (startupEvents, 1) << "the attempt that was still scheduled starts nothing";
    EXPECT_EQ (processor->deviceWaitCount, 0);
    EXPECT_TRUE (clock.pending.empty());
}

TEST_F (StartupSequence, ADeviceThatComesWhileTheUserIsAskedWaitsForTheAnswer)
{
    processor->initModules();
    // Attempt 300 comes at 299 x 100 = 29900 ms and the question 500 ms after it, at 30400, so the
    // question is open by now.
    clock.advance (30500);
    ASSERT_EQ (questions.size(), 1);

    prepareDevice();
    // Leaves time for a load that ignores the open question to show itself.
    velmor::test::pumpMessages (50);
    EXPECT_FALSE (processor->loadingStarted);

    answer (false);
    EXPECT_TRUE (processor->loadingStarted);
    EXPECT_EQ (startupEvents, 0);
}

TEST_F (StartupSequence, GivesUpAfterThreeHundredAttemptsAndOffersTheAudioSettings)
{
    processor->initModules();
    std::map<int, int> secondsSeenAt;

    // Starts at 2 because initModules has already made attempt 1. Attempt 300 gives up, so it is
    // checked separately below.
    for (int attempt = 2; attempt <= 299; ++attempt)
    {
        clock.advance (100);
        ASSERT_EQ (processor->deviceWaitCount, attempt);
        // Takes the text after the bracket, such as "29s remaining)", of which getIntValue reads
        // the leading digits.
        secondsSeenAt[attempt] = spinner.message.fromFirstOccurrenceOf ("(", false, false).getIntValue();
    }

    // (300 - 10) / 10 is 29, while attempt 11 gives 28.9 and shows 28. From attempt 291 on less
    // than a second is left, so 0 is shown until the wait ends.
    EXPECT_EQ (secondsSeenAt[10], 29);
    EXPECT_EQ (secondsSeenAt[11], 28);
    EXPECT_EQ (secondsSeenAt[290], 1);
    EXPECT_EQ (secondsSeenAt[291], 0);
    EXPECT_EQ (secondsSeenAt[299], 0);
    EXPECT_TRUE (spinner.shown);

    clock.advance (100); // the 300th attempt
    EXPECT_FALSE (spinner.shown);
    EXPECT_TRUE (questions.isEmpty());

    // The two steps of 499 and 1 ms pin the pause between hiding the spinner and asking to exactly
    // 500 ms.
    clock.advance (499);
    EXPECT_TRUE (questions.isEmpty());
    clock.advance (1);
    ASSERT_EQ (questions.size(), 1);
    EXPECT_EQ (questions[0], "Audio Device Error|Failed to initialize audio device after 30 seconds. Would you like to "
                             "open the audio settings to select a different device?|Open Audio Settings");

    // Yes: the settings open, and 500 ms later a new countdown starts at 29 s.
    answer (true);
    EXPECT_EQ (settingsDialogs, 1);
    clock.advance (499);
    EXPECT_FALSE (spinner.shown);
    clock.advance (1);
    EXPECT_TRUE (spinner.shown);
    EXPECT_EQ (spinner.message, "Please select audio device from options menu (29s remaining)");
    EXPECT_FALSE (processor->loadingStarted);

    // No, the next time: start-up completes without samples.
    clock.advance (29900 + 500);
    ASSERT_EQ (questions.size(), 2);
    answer (false);
    EXPECT_TRUE (processor->loadingStarted);
    // Declining ends the start-up without a load, so loadingStarted is true while the loading flag
    // stays clear.
    EXPECT_FALSE (processor->samplePlayer.loadingAllSamples.load());
    EXPECT_TRUE (clock.pending.empty());
}

TEST_F (StartupSequence, ANewRestoreReplacesTheAttemptsOfTheLastOne)
{
    processor->initModules();
    clock.advance (300);
    processor->initModules();

    EXPECT_EQ (processor->deviceWaitCount, 1);
    // Both series have an attempt due at 400 ms. If the earlier one still counted, the result
    // would be 3.
    clock.advance (100);
    EXPECT_EQ (processor->deviceWaitCount, 2) << "the earlier series no longer counts";
}

TEST_F (StartupSequence, DelayedCallsDoNothingOnceTheProcessorIsGone)
{
    processor->initModules();
    // This reaches attempt 300, which has given up, so the call left in the list is the delayed
    // question.
    clock.advance (29900);
    ASSERT_FALSE (clock.pending.empty());

    TearDown();
    processor = nullptr;

    clock.advance (60000); // the retry and the question would touch the processor
    EXPECT_TRUE (questions.isEmpty());

    // The answer to a question still open when the processor went does nothing either.
    SetUp();
    processor->initModules();
    // The clock runs on from the first half. Due times are relative to the present moment, so the
    // same 30500 ms lead to the question again.
    clock.advance (30500);
    ASSERT_EQ (questions.size(), 1);
    TearDown();
    processor = nullptr;
    answer (true);
    EXPECT_EQ (settingsDialogs, 0);
}

TEST_F (StartupSequence, RealTimersUnderAMessageLoop)
{
    processor->callAfterDelay = nullptr; // juce::Timer::callAfterDelay

    processor->initModules();
    velmor::test::pumpMessages (250);
    // Real timers may fire late, so only a lower bound is checked.
    EXPECT_GE (processor->deviceWaitCount, 1);
    EXPECT_FALSE (processor->loadingStarted);

    prepareDevice();
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([this] { return processor->loadingStarted; }));
    EXPECT_EQ (startupEvents, 1);

    // An empty project loads at once; the loading flag is cleared once the task has ended.
    EXPECT_TRUE (velmor::test::pumpMessagesUntil ([this] { return ! processor->samplePlayer.loadingAllSamples.load(); }));

    // A pending retry of a processor that went does nothing when its timer fires.
    auto other = std::make_unique<ZBAudioProcessor>();
    other->initModules();
    other = nullptr;
    // Longer than the 100 ms retry delay, so the timer comes due after its processor has been
    // destroyed.
    velmor::test::pumpMessages (250);
}

TEST_F (StartupSequence, TheLoadingFlagClearsAfterEveryLoadSoALaterOpenNeverWaits)
{
    processor->callAfterDelay = nullptr;
    prepareDevice();

    for (int open = 0; open < 3; ++open)
    {
        processor->initModules();
        // The project-file handler sets the flag again after the load started.
        processor->samplePlayer.loadingAllSamples.store (true);
        // The clearing has to come after the store above. A flag left set would make this wait run
        // out, and would hold up the next open.
        EXPECT_TRUE (velmor::test::pumpMessagesUntil ([this] { return ! processor->samplePlayer.loadingAllSamples.load(); }))
            << "open " << open;
    }
}

TEST_F (StartupSequence, SpinnerTextsArriveAsTheyAre)
{
    // Quotes, backslashes and braces would be damaged if the texts were pasted into JSON unescaped
    // on their way to the spinner.
    const juce::String awkward ("Kick \"808\" \\ C:\\Samples\\{x}.wav");
    processor->showSpinner (awkward, awkward);
    EXPECT_EQ (spinner.title, awkward);
    EXPECT_EQ (spinner.message, awkward);

    processor->updateSpinner ("T", "M");
    EXPECT_EQ (spinner.title, "T");
    EXPECT_EQ (spinner.message, "M");
}

TEST (SpinnerMessage, LongLoaderMessagesAreCutAtFiftyCharacters)
{
    const auto of = [] (int n, const char* unit = "a") { return juce::String::repeatedString (juce::String::fromUTF8 (unit), n); };

    // The cut starts at 54 characters, not 51: 50 characters and three dots make 53, so a text of
    // up to 53 would gain nothing by it.
    EXPECT_EQ (ZBAudioProcessor::shortenedSpinnerMessage (of (53)), of (53));
    EXPECT_EQ (ZBAudioProcessor::shortenedSpinnerMessage (of (54)), of (50) + "...");
    // Characters, not bytes.
    EXPECT_EQ (ZBAudioProcessor::shortenedSpinnerMessage (of (53, "\xc3\xa9")), of (53, "\xc3\xa9"));
    EXPECT_EQ (ZBAudioProcessor::shortenedSpinnerMessage (of (60, "\xc3\xa9")), of (50, "\xc3\xa9") + "...");
}

TEST_F (StartupSequence, TheLoadingReportListsTheFilesThatFailedOnce)
{
    processor->callAfterDelay = nullptr;
    // Sample boxes carry their id, which their loads are keyed by.
    velmor::test::setBox (processor->context, 3, { { id_type, 5 }, { id_id, 3 }, { id_filePath, "/nowhere/missing-kick.wav" }, { id_name, "Kick" } });
    velmor::test::setBox (processor->context, 9, { { id_type, 5 }, { id_id, 9 }, { id_filePath, "/nowhere/missing-snare.wav" }, { id_name, "Snare" } });

    juce::StringArray dialogs;
    processor->modals.openGenericTextDialog = [&] (juce::String title, juce::String text, int w, int h)
    {
        dialogs.add (title + "|" + juce::String (w) + "x" + juce::String (h) + "|" + text);
    };

    prepareDevice();
    processor->initModules();
    // The flag clears when the loader has finished, so both failures are in its log before the
    // report is asked for.
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([this] { return ! processor->samplePlayer.loadingAllSamples.load(); }, 20000));

    processor->checkLoadingErrors();
    ASSERT_EQ (dialogs.size(), 1);
    EXPECT_TRUE (dialogs[0].startsWith ("Error loading files|500x400|Warning! Some files were not loaded properly. "
                                        "Please check if files exist.\n\n"));
    // indexOf gives -1 for a missing text, so the two comparisons below check presence as well as
    // order.
    const auto kick = dialogs[0].indexOf ("missing-kick");
    const auto snare = dialogs[0].indexOf ("missing-snare");
    EXPECT_GT (kick, 0);
    EXPECT_GT (snare, kick) << "in the order the loader wrote them";

    processor->checkLoadingErrors();
    EXPECT_EQ (dialogs.size(), 1) << "the log was emptied";
}

TEST_F (StartupSequence, CloseAllWindowsClosesTheOpenEditorsPageEditorFirst)
{
    juce::Array<int> posted;
    // The handler refers to the local array, so it is unsubscribed at the end of the test, before
    // the array goes out of scope.
    const int id = processor->context.modalEvents.subscribe ([&] (ModalTypes type, juce::var) { posted.add ((int) type); });

    struct Case { bool page, box; juce::Array<int> expected; };
    const Case cases[] {
        { true, true, { (int) ModalTypes::pageEditorClose, (int) ModalTypes::boxEditorClose } },
        { false, true, { (int) ModalTypes::boxEditorClose } },
        { false, false, {} },
    };

    for (const auto& c : cases)
    {
        posted.clear();
        // Both flags are set in each case, so nothing carries over from the one before.
        processor->settings.setProperty (id_pageEdited, c.page, nullptr);
        processor->settings.setProperty (id_boxEdited, c.box, nullptr);
        processor->closeAllWindows();
        EXPECT_EQ (posted, c.expected) << c.page << c.box;
    }

    processor->context.modalEvents.unsubscribe (id);
}
