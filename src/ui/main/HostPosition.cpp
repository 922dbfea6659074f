/*
 * Copies the host's play position from PosInfoEvents callbacks into shared atomics, only while the
 * host plays and the position has changed.
 */
#include "ui/main/HostPosition.h"

#include "state/PosInfoEvents.h"

#include <algorithm>
#include <utility>

int HostPosition::subscribe (std::shared_ptr<HostPosition> host, const std::atomic<int>& timeSigNumerator)
{
    // Audio thread: only the shared atomics are touched.
    return PosInfoEvents::subscribe ([host, &timeSigNumerator] (juce::AudioPlayHead::CurrentPositionInfo& info)
    {
        if (! info.isPlaying || info.ppqPosition == host->position.load())
            return;

        host->position = info.ppqPosition;
        // A numerator of 0 is stored as 1, so subscribers never publish an empty bar.
        host->beatsPerCycle = (float) std::max (1, timeSigNumerator.load());
    });
}

void HostPosition::unsubscribe (int& id)
{
    if (id != -1)
        PosInfoEvents::unsubscribe (std::exchange (id, -1));
}
