#include "samples/SampleThumbnails.h"

#include "samples/AudioFormats.h"

SampleThumbnails::SampleThumbnails()
{
    AudioFormats::registerAll (formatManager);
}

void SampleThumbnails::loadSampleThumb (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);

    // The cache hash leaves out the modification time, as the editors expect.
    if (file.existsAsFile())
        thumbnail.setSource (new juce::FileInputSource (file, false));
}
