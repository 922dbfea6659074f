#pragma once

#include <juce_core/juce_core.h>

/** The per-user settings file "config.ini" in the program's folder of the
    user's application-data location.

    The file is read once, when the object is built, and rewritten at once with
    the 8 keys in their fixed order. Users read and assign the members directly
    and call saveConfig() after a change.

    A missing application-data location is created, private to the user (mode
    0700). When the folder or the file cannot be used (a location, folder or
    file that cannot be created, a file without write access), nothing is read
    or written during the run and the members keep their initial values.

    A text value with blanks at an end, or enclosed in quotes, is written quoted, so it
    reads back as it was; one holding CR or LF is refused by saveConfig(), which puts the
    member back to its last stored value. Construction and saves run on the message thread.
*/
class Config
{
public:
    /** Uses the framework's per-user application-data location. */
    Config();

    /** Uses the given folder in place of the per-user application-data location. */
    explicit Config (const juce::File& userDataLocation);

    /** Rewrites the settings file from the members, whole or not at all; does nothing unless
        iniWritable. A failure ("The disk is full", ...) keeps the old file as it was. */
    juce::Result saveConfig();

    /** True when the text can be stored as one value line (no CR, no LF). */
    static bool isStorableValue (const juce::String& value);

    juce::File cacheFolder;
    juce::File appDataFolder;
    juce::File iniFile;
    juce::String appFolderName { "Velmor" };
    juce::String iniFileName { "config.ini" };
    bool iniWritable = false;
    bool cacheFolderValid = false;
    juce::String theme;
    juce::String lastLoopFolder;
    juce::String lastSampleFolder;
    int windowScale = 10000;
    bool autoConvertTempo = true;
    int autoConvertDelay = 5;
    juce::String mediaExplorerFolders;
    bool mediaExplorerFoldersSet = false;

    /** The window zoom accepted from the file, in percent times 100. */
    static constexpr int minWindowScale = 7500;
    static constexpr int maxWindowScale = 50000;

    /** The delay accepted from the file, in seconds. */
    static constexpr int minAutoConvertDelay = 1;
    static constexpr int maxAutoConvertDelay = 60;

private:
    void open (const juce::File& userDataLocation);
    void parse (const juce::String& text);
    void applyLine (const juce::String& key, const juce::String& value);
    void useDefaultCacheFolderIfInvalid();
    juce::String buildText();
    void rememberStoredValues();

    // The text values as last read or written, used to refuse values that
    // would break the line format.
    juce::String storedCacheFolder, storedTheme, storedLastLoopFolder,
                 storedLastSampleFolder, storedMediaExplorerFolders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Config)
};
