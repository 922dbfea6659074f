#pragma once

#include <functional>

#include <juce_audio_basics/juce_audio_basics.h>

/** Static bus of the host play position; published by the audio callback when hosted. */
class PosInfoEvents
{
public:
    using Handler = std::function<void (juce::AudioPlayHead::CurrentPositionInfo&)>;

    PosInfoEvents() = delete;

    static int subscribe (const Handler& handler);
    static void unsubscribe (int id);
    static void publish (juce::AudioPlayHead::CurrentPositionInfo& info);
};

/** Step position for the beat editors' play cursors; they draw the cursor at twice `position`. */
struct PosInfo
{
    double position = 0.0;
};

/** Static bus of beat-step positions. */
class PosInfoEvents2
{
public:
    using Handler = std::function<void (PosInfo&)>;

    PosInfoEvents2() = delete;

    static int subscribe (const Handler& handler);
    static void unsubscribe (int id);
    static void publish (PosInfo& info);
};
