#pragma once

#include <juce_core/juce_core.h>

/**
    Where a file chooser opens. The folders the choosers remember ("docFolder", the last loop
    folder, the last media folder) or take as their default (the documents or music folder) need
    not exist: a fresh account has no ~/Documents, and a chooser started in a missing folder
    shows an empty list or that folder's name as the file name.
*/
namespace ChooserFolder
{
    /** `wanted` when it is an existing folder, else the user's home folder. */
    juce::File existingOrHome (const juce::File& wanted);

    /** The same for a stored path: a text that is not a full path counts as missing. */
    juce::File existingOrHome (const juce::String& storedPath);
}
