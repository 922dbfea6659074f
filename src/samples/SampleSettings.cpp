/*
 * Copies the project settings out of a ValueTree into a plain value and answers path and
 * loop-length questions from it. relOrAbsFilePath and fullPath are the two directions of one
 * mapping, both based on documentFolder; when that base is not an absolute path they hand the text
 * back unchanged.
 */
#include "samples/SampleSettings.h"

#include "state/Context.h"
#include "state/Ids.h"
#include "state/SafeJson.h"

#include <cmath>

SampleSettings SampleSettings::of (const juce::ValueTree& settings)
{
    SampleSettings copy;
    copy.relativePaths = settings.getProperty (id_relativePaths, false);
    copy.timeSigNumerator = SafeJson::toInt (settings.getProperty (id_timeSigNumerator, 4));
    copy.bpm = SafeJson::toInt (settings.getProperty (id_bpm, 100));
    copy.autoConvertTempo = settings.getProperty (id_autoConvertTempo, true);

    copy.hasDocFolder = settings.hasProperty (id_docFolder);
    copy.docFolder = settings.getProperty (id_docFolder).toString();
    return copy;
}

juce::String SampleSettings::documentFolder() const
{
    if (hasDocFolder)
        return docFolder;

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
}

juce::String SampleSettings::relOrAbsFilePath (const juce::String& path) const
{
    if (! relativePaths)
        return path;

    const auto full = fullPath (path);
    const auto folder = documentFolder();

    if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder) || ! juce::File::isAbsolutePath (full))
        return path;

    return juce::File (full).getRelativePathFrom (juce::File (folder));
}

juce::String SampleSettings::fullPath (const juce::String& stored) const
{
    if (stored.isEmpty() || ! relativePaths || Context::isForeignAbsolutePath (stored))
        return stored;

    const auto folder = documentFolder();

    if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
        return stored;

    return juce::File (folder).getChildFile (stored).getFullPathName();
}

bool SampleSettings::isLoopOK (double loopBpm, int bars, double seconds) const
{
    // At 120 bpm with 4 beats a bar, 2 bars should take 4 * 2 * 60 / 120 = 4 s: 4.0003 s passes
    // (off by 0.000075), 4.0005 s does not (0.000125). With 0 bars the quotient is not finite and
    // the answer is false.
    const double expected = timeSigNumerator * bars * 60.0 / loopBpm;
    const double quotient = seconds / expected;

    return std::isfinite (quotient) && std::abs (1.0 - quotient) < 0.0001;
}
