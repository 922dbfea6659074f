/*
 * Falls back to the user's home folder when the wanted path is empty, missing or names a file.
 */
#include "state/ChooserFolder.h"

namespace ChooserFolder
{
juce::File existingOrHome (const juce::File& wanted)
{
    if (wanted != juce::File() && wanted.isDirectory())
        return wanted;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File existingOrHome (const juce::String& storedPath)
{
    // juce::File expects an absolute path, so other text becomes an empty File.
    return existingOrHome (juce::File::isAbsolutePath (storedPath) ? juce::File (storedPath) : juce::File());
}
} // namespace ChooserFolder
