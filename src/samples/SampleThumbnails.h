#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** The waveform that the sample and loop box editors draw: the framework's thumbnail with
    a cache of the 5 most recent files, pointed at a file by path. Message thread. */
class SampleThumbnails
{
public:
    SampleThumbnails();

    /** Shows the file at `path`; a missing file or a folder leaves the previous waveform. */
    void loadSampleThumb (const juce::String& path);

    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 5 };
    juce::AudioThumbnail thumbnail { 512, formatManager, thumbnailCache };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleThumbnails)
};
