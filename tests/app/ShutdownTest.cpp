/*
 * Checks when a controller gets the message that takes it out of programmer mode. The first test
 * drives the processor alone and collects what releaseController() sends; the second goes through
 * the standalone application's shutdown() and records the state around the send. Both set the
 * launchpad type and then call publishStartupEvent() where a message is expected.
 */
#include "app/CustomStandalone.h"
#include "app/PluginProcessor.h"
#include "engine/LaunchpadOut.h"
#include "state/Ids.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
bool isLeaveProgrammerMode (const juce::MidiMessage& message)
{
    const auto* bytes = message.getRawData();
    // The length is compared first, so std::equal doesn't read past the end of the constant.
    return message.getRawDataSize() == (int) sizeof (LaunchpadOut::leaveProgrammerMode)
        && std::equal (bytes, bytes + message.getRawDataSize(), LaunchpadOut::leaveProgrammerMode);
}
} // namespace

// Only a controller that was put into programmer mode is told to leave it.
TEST (ControllerRelease, OnlyALaunchpadInProgrammerModeIsToldToLeaveIt)
{
    struct Case { int launchpadType; bool reinitialised; size_t messages; const char* what; };

    // Type 3 appears with and without the start-up event, and type 1 with it, so neither the type
    // nor the event is enough alone.
    for (const auto& c : { Case { 3, true, 1, "Launchpad X/Pro/MK3 after the start-up event" },
                           Case { 1, true, 0, "another controller" },
                           Case { 3, false, 0, "chosen, but the controller was never put into programmer mode" } })
    {
        ZBAudioProcessor p;
        p.settings.setProperty (id_launchpadType, c.launchpadType, nullptr);

        if (c.reinitialised)
            p.publishStartupEvent();

        std::vector<juce::MidiMessage> sent;
        p.releaseController ([&] (const juce::MidiMessage& m) { sent.push_back (m); });

        ASSERT_EQ (sent.size(), c.messages) << c.what;

        if (! sent.empty())
        {
            EXPECT_TRUE (isLeaveProgrammerMode (sent.front())) << c.what << ": F0 00 20 29 02 0C 0E 00 F7";
        }
    }
}

// The application's end: the message goes out through the holder's output while the processor
// still exists and audio has stopped, so no later block lights a pad again.
TEST (ControllerRelease, TheApplicationsEndSendsItBeforeTheProcessorGoes)
{
    juce::CustomStandaloneFilterApp app;
    app.pluginHolder = app.createPluginHolder();
    ASSERT_NE (app.pluginHolder, nullptr);

    auto* processor = dynamic_cast<ZBAudioProcessor*> (app.pluginHolder->processor.get());
    ASSERT_NE (processor, nullptr);
    processor->settings.setProperty (id_launchpadType, 3, nullptr);
    processor->publishStartupEvent();

    std::vector<juce::MidiMessage> sent;
    bool processorThere = false, audioStopped = false;

    // The state is read inside the callback, at the moment of sending, because after shutdown()
    // the holder is gone and neither fact could be checked any more.
    app.sendToController = [&] (const juce::MidiMessage& m)
    {
        sent.push_back (m);
        processorThere = app.pluginHolder != nullptr && app.pluginHolder->processor.get() == processor;
        audioStopped = app.pluginHolder != nullptr && app.pluginHolder->player.getCurrentProcessor() == nullptr;
    };

    app.shutdown();

    ASSERT_EQ (sent.size(), 1u);
    EXPECT_TRUE (isLeaveProgrammerMode (sent.front()));
    EXPECT_TRUE (processorThere);
    EXPECT_TRUE (audioStopped);
    EXPECT_EQ (app.pluginHolder, nullptr);
}
