#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** What the media explorer knows about one audio file: the result of its
    background analysis, stored in the media database and drawn by the file list.

    A plain value type, copied freely. A record with `parsed` false stands for a
    file not analysed yet. A record with `error` set keeps everything the name and
    tags gave (name, type, tempo, key, loop decision); its overview is all zero.
*/
struct MediaExplorerFileData
{
    static constexpr int overviewSize = 128;

    bool parsed = false;       // set for every file the analysis took up, readable or not
    int icon = 17;             // box icon for the file
    int color = 17;            // pad colour index
    int bpm = 0;               // tempo, 0 when none
    juce::String key;          // one of the keyScaleNames texts, or empty
    int group = 1;             // group of a box made from the file
    bool isLoop = true;        // loop or one-shot
    double seconds = 0.0;      // length of the audio, 0 when unreadable
    juce::String name;         // short display name
    int type = 0;              // SampleTypes value, 0 when none
    bool error = false;        // unreadable, or too long to load
    juce::String errorText;    // the message that goes with `error`

    /** One byte per slice of the file in time order: loudness 0..15 relative to the
        loudest slice in the high four bits, the strongest of 16 log-spaced bands in
        the low four bits. */
    std::array<uint8_t, overviewSize> overview {};

    static constexpr int loudnessOf (uint8_t overviewByte) noexcept    { return overviewByte >> 4; }
    static constexpr int bandOf (uint8_t overviewByte) noexcept        { return overviewByte & 0x0f; }
};
