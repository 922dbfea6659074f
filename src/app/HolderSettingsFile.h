#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/**
    The standalone holder's settings file (".settings": the audio setup, the window's place and
    the processor's state): JUCE's properties file in its XML form, written whole through
    WholeFileWrite.

    JUCE's own save goes through a stream that drops a short write's result, so a disk that
    filled part-way left a cut file in the settings' place and the session in it was lost; it
    is never let save here. A change is written the given delay later, and whatever is unsaved
    is written when the object goes. A failed write keeps the old file, and the changes wait
    for the next one. Message thread.
*/
class HolderSettingsFile final : public juce::PropertiesFile
{
public:
    /** Reads the file; of the options, the delay before saving is kept. */
    HolderSettingsFile (const juce::File& settingsFile, const Options& settingsOptions);

    /** Writes what is unsaved. */
    ~HolderSettingsFile() override;

    /** Writes every value, as JUCE's XML form, over the file. The old file stays as it was
        when this fails ("The disk is full", ...). */
    juce::Result write();

    /** write() when a value changed since the last write that succeeded. */
    juce::Result writeIfChanged();

    /** The file's text for the values held: what JUCE's own save would write. */
    juce::String createText();

private:
    void propertyChanged() override;

    struct Delay final : juce::Timer
    {
        explicit Delay (HolderSettingsFile& f) : owner (f) {}
        void timerCallback() override;
        HolderSettingsFile& owner;
    };

    const int millisecondsBeforeSaving;
    Delay delay { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HolderSettingsFile)
};
