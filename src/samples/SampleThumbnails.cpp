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

    // The thumbnail's own thread reads the file through the loader's reader (for WAV and AIFF,
    // through the file's view), and only a file the loader would read. The cache hash is the
    // path's, without the modification time, as the editors expect.
    if (auto reader = DecodeLimits::openReader (formatManager, file);
        reader != nullptr && DecodeLimits::framesToLoad (*reader, file.getSize()) > 0)
        thumbnail.setReader (reader.release(), juce::FileInputSource (file, false).hashCode());
}
