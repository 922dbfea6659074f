#include "samples/SampleThumbnails.h"

#include "samples/AudioFormats.h"
#include "samples/DecodeLimits.h"

SampleThumbnails::SampleThumbnails()
{
    AudioFormats::registerAll (formatManager);
}

void SampleThumbnails::loadSampleThumb (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);

    // The thumbnail's own thread reads the file: it gets only files the loader would read
    // too. The cache hash leaves out the modification time, as the editors expect.
    if (const auto reader = DecodeLimits::openReader (formatManager, file);
        reader != nullptr && DecodeLimits::framesToLoad (*reader, file.getSize()) > 0)
        thumbnail.setSource (new juce::FileInputSource (file, false));
}
