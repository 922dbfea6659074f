#include "engine/ControllerPanelProcessor.h"

#include "state/Context.h"
#include "state/Ids.h"
#include "ui/resources/GridColors.h"

#include <utility>

ControllerPanelProcessor::ControllerPanelProcessor (Context& c)
    : decoder (c.settings),
      ledOut (c.launchpadData, c.modalEvents, c.settings),
      context (c)
{
    noteQueue.reserve (noteQueueCapacity);
}

ControllerPanelProcessor::~ControllerPanelProcessor() = default;

bool ControllerPanelProcessor::queueNote (const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (queueLock);

    if (noteQueue.size() >= noteQueue.capacity())
        return false;

    noteQueue.push_back (message);
    return true;
}

void ControllerPanelProcessor::drainNoteQueue (juce::MidiBuffer& midiOut)
{
    const juce::ScopedTryLock tryLock (queueLock);

    if (! tryLock.isLocked())
        return;

    for (const auto& message : noteQueue)
        midiOut.addEvent (message, 0);

    noteQueue.clear(); // keeps the capacity
}

void ControllerPanelProcessor::updateStopStatuses()
{
    auto& grid = context.launchpadData;
    const int page = juce::jlimit (0, numPages - 1, currentPage.load());
    auto& stopping = pendingStopPads[(size_t) page];

    // The group of every stop pad, read under the grid model's lock without copying records.
    std::array<int, numPads> stopGroup;
    {
        const juce::ScopedLock gridLock (grid.getLock());

        for (size_t pad = 0; pad < stopGroup.size(); ++pad)
            stopGroup[pad] = grid.boxes[pad].type == 3 ? grid.boxes[pad].stopGroup : 0;
    }

    const juce::ScopedLock ledLock (ledOut.getLock());

    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto p = (size_t) pad;

        if (stopGroup[p] == 0)
            continue;

        const int state = grid.getStopState (stopGroup[p]);

        if (state == 2)
        {
            stopping[p] = true; // the LED step makes it flash
            continue;
        }

        stopping[p] = false;

        const int colour = state == 0 ? kv::GridColors::red1.launchpadIndex : kv::GridColors::red3.launchpadIndex;
        const int channel = ledOut.flashing[p] ? LaunchpadOut::flashChannel
                          : ledOut.pulsing[p]  ? LaunchpadOut::pulseChannel
                                               : LaunchpadOut::steadyChannel;

        if (ledOut.ledColors[p] != colour)
        {
            ledOut.ledColors[p] = colour;
            ledOut.sendToDevice (channel, pad, colour);
        }
    }

    if (ledOut.launchpadType.load() != 3)
        return;

    for (int g = 0; g < LaunchpadData::numGroups; ++g)
    {
        const auto b = (size_t) g;
        const int note = 91 + g;

        switch (grid.getStopState (g + 1))
        {
            case 0:
                if (std::exchange (ledOut.topFlashing[b], false))
                    ledOut.addMessageToQueue (juce::MidiMessage::noteOff (2, note, (juce::uint8) 0));

                if (ledOut.topStates[b] != 0)
                {
                    ledOut.topStates[b] = 0;
                    ledOut.addMessageToQueue (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0));
                }
                break;

            case 1:
                if (ledOut.topStates[b] != 7)
                {
                    ledOut.topStates[b] = 7;
                    ledOut.addMessageToQueue (juce::MidiMessage::noteOn (1, note, (juce::uint8) 7));
                }
                break;

            case 2:
                if (ledOut.topStates[b] != 0)
                {
                    ledOut.topStates[b] = 0;
                    ledOut.addMessageToQueue (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0));
                }

                if (! std::exchange (ledOut.topFlashing[b], true))
                    ledOut.addMessageToQueue (juce::MidiMessage::noteOn (2, note, (juce::uint8) 7));
                break;

            default:
                break;
        }
    }
}
