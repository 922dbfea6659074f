// libFuzzer target for controller MIDI: any bytes from a device, cut into messages as JUCE's
// MIDI input does, must decode for every controller layout into events within range.

#include "FuzzSupport.h"

#include "engine/LaunchpadFunctions.h"
#include "state/Ids.h"

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ValueTree settings (id_settings);
    static LaunchpadFunctions decoder (settings);

    juce::MidiBuffer buffer;

    for (size_t at = 0; at < size;)
    {
        const auto remaining = (int) std::min<size_t> (size - at, 1 << 16);
        int used = 0;
        const auto message = juce::MidiMessage (data + at, remaining, used, 0x90, 0.0, false);
        buffer.addEvent (message, (int) at);
        at += (size_t) std::max (1, used);
    }

    for (const int layout : { 0, 1, 2, 3, 4 })
    {
        // The decoder's settings listener takes the new layout at once.
        settings.setProperty (id_launchpadType, layout, nullptr);

        for (const auto metadata : buffer)
        {
            const auto event = decoder.getLaunchpadEvent (metadata.getMessage(), metadata.samplePosition);
            if (event.type == LaunchpadEvent::padPress || event.type == LaunchpadEvent::padRelease)
                check (event.index >= 0 && event.index < 64);
            else if (event.type >= LaunchpadEvent::topPress && event.type <= LaunchpadEvent::sideRelease)
                check (event.index >= 0 && event.index < 8);
        }
    }

    return 0;
}
