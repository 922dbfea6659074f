#pragma once

#include "ui/resources/Icons.h"

#include <juce_core/juce_core.h>

/** The description of one audio file as the import puts it onto a pad: where it is,
    how long it lasts, its tempo, bars, key and instrument, and the colour, icon and
    group a new box gets. A plain value; a failed parse carries only its error text. */
struct SampleFile
{
    /** A record that describes no file (filled is false). */
    SampleFile() : filled (false) {}

    /** A failed parse: every field at its default, error set. */
    explicit SampleFile (juce::String text) : errorText (std::move (text)), error (true) {}

    SampleFile (int newId, juce::String newPath, juce::String newFileName, juce::String newExtension,
                juce::String newName, juce::int64 newSize, juce::String newSizeText, double newNumSamples,
                double newSeconds, int newBpm, int newObpm, int newBars, int newAcidTempo, int newGroup, int newColor,
                kv::Icon newIcon, bool newLoop, bool newLengthMismatch, int newInstrument, int newKey)
        : loop (newLoop), id (newId), path (std::move (newPath)), lengthMismatch (newLengthMismatch), size (newSize),
          sizeText (std::move (newSizeText)), fileName (std::move (newFileName)),
          extension (std::move (newExtension)), name (std::move (newName)), numSamples (newNumSamples),
          seconds (newSeconds), acidTempo (newAcidTempo), bpm (newBpm), obpm (newObpm), bars (newBars),
          group (newGroup), color (newColor), icon (newIcon), instrument (newInstrument), key (newKey)
    {
    }

    bool loop = true;                  // box property "loop"
    int id = 0;                        // box or slot id the file was parsed for
    bool filled = true;                // false only for the default record
    juce::String path;                 // full path of the file
    juce::String errorText;
    bool error = false;
    bool lengthMismatch = false;       // not a whole number of bars at bpm
    juce::int64 size = 0;              // bytes
    juce::String sizeText { "0" };
    juce::String fileName { "new file" };
    juce::String extension { "wav" };  // parsed records hold it with its dot
    juce::String name { "new sample" };
    double numSamples = 1.0;
    double seconds = 0.0;
    int acidTempo = 0;                 // tempo from the file's tags, 0 = none
    int bpm = 120;
    int obpm = 120;
    int bars = 1;                      // box property "length"
    int group = 1;
    int color = 17;
    kv::Icon icon = kv::Icon::blank;
    int instrument = 0;
    int key = 0;                       // KeyScale value
};
