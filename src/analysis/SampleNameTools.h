#pragma once

#include "analysis/SampleTypes.h"
#include "ui/resources/IconIds.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/** What a file's path tells about it, read from words alone. */
struct NameInfo
{
    int bpm = 0;                         // tempo found in the name or its folders, 40..200, or 0
    SampleTypes type = stNone;           // 0..106
    juce::String key;                    // one of the 68 texts of keyScaleNames, or empty
    juce::String name;                   // display name, at most 10 characters
    int color = 1;                       // box property "color"
    kv::Icon icon = kv::Icon::blank;     // box property "icon"
    int group = 1;                       // suggested box group 1..8
    bool isLoop = false;
};

/** The file-name analyser: guesses tempo, key, sample type and a short display name
    from a file's path.

    Its tables are built by the constructor (the key tables once for all analysers) and
    never change afterwards, so one analyser may serve several threads at once. Every
    operation works on texts only, never opens a file and never fails: unknown input
    gives the "nothing found" value.

    Words in names are separated by single underscores; word tests are substring
    tests on the lower-cased name unless a whole word is asked for. The file name
    is cut from the path at the last "/" or "\\"; the folder rules split paths at
    "/" only, so a backslash is an ordinary character in a folder name.
*/
class SampleNameTools
{
public:
    SampleNameTools();
    ~SampleNameTools() = default;

    //==============================================================================
    /** Tempo, type, key, display name, colour, icon, group and loop flag of a file.
        projectTempo is only used to choose when the name holds several numbers. */
    NameInfo getNameInfo (const juce::String& path, int projectTempo) const;

    //==============================================================================
    /** Chooses a tempo from the name, the tag tempo (0 = none) and the audio length.
        The result is always a whole number; fallbackTempo is used when nothing fits. */
    double getBpm (const juce::String& path, double lengthSeconds, int tagTempo, int fallbackTempo) const;

    /** The tempo written in the file name (or its last two folders), or 0. */
    int getBpmFromName (const juce::String& path, int preferredTempo, int unused = 0) const;

    /** The number written directly before "_bpm_", if within the tempo limits; else 0. */
    int getBpmCase_bpm_ (const juce::String& text) const;

    /** The number written directly before "bpm_", if within the tempo limits; else 0. */
    int getBpmCasebpm_ (const juce::String& text) const;

    //==============================================================================
    /** The first key spelling found between underscores, as written, or an empty text. */
    juce::String getRawKey (const juce::String& text) const;

    /** The canonical key name of a key spelling (an alias or a canonical name). */
    juce::String getCanonicalKey (const juce::String& rawKey) const;

    //==============================================================================
    /** Classifies a name by its words. */
    static SampleTypes getType (const juce::String& name, bool hasTempo, bool hasKey);

    /** Removes the words belonging to `type` from the name. */
    static juce::String cleanType (const juce::String& name, int type);

    //==============================================================================
    /** Blanks and punctuation become underscores; runs of underscores shrink. */
    static juce::String cleanCharacters (const juce::String& text);

    /** Splits the name into underscore-separated words and removes the tempo (when not 0),
        the first bracketed part, the library noise words and an audio extension. */
    juce::String cleanFileName (const juce::String& name, int tempo) const;

    /** Removes each word (and its "s" and "es" forms) case-insensitively, anywhere. */
    static juce::String removeWordsFromStr (const juce::String& text, const juce::StringArray& words);

    /** Whole-word test: `word` stands alone or between underscores in `text`. */
    static bool equals (const juce::String& text, const juce::String& word);

    /** Up to three folder names of the path ("/"-separated), deepest first, cleaned. */
    static juce::StringArray getFoldersArr (const juce::String& path);

    /** The two deepest folder names ("/"-separated) joined by "_", as they stand in the path. */
    static juce::String getLast2Folders (const juce::String& path);

    /** Tokens of the text at every separator character; empty tokens are kept. */
    static juce::StringArray splitStr (const juce::String& text, const juce::String& separators);

    //==============================================================================
    const int maxNameLength = 10;
    const int minBpm = 40;
    const int maxBpm = 200;
    const int defaultBpm = 120;

private:
    struct KeyTables;
    const KeyTables& keys;     // built once, shared by every analyser

public:
    /** The 68 canonical key names in KeyScale order. */
    const juce::StringArray& keyNames;

    /** 306 pairs {alias, canonical key name}, searched in order. */
    const std::vector<juce::StringArray>& keyAliases;

    juce::StringArray audioExtensions;
    juce::Array<int> typeColors;

private:
    std::vector<std::string> extensionBytes;

    /** Place of a key spelling in keyNames then keyAliases order, or -1. */
    int keySpellingPlace (std::string_view spelling) const;
    std::string_view rawKeyOf (std::string_view text) const;
    std::string_view canonicalKeyOf (std::string_view rawKey) const;

    std::string cleanName (std::string_view name, int tempo) const;
    int bpmBefore (std::string_view text, std::string_view pattern) const;
    int bpmFromName (std::string_view path, int preferredTempo) const;
    static SampleTypes typeOf (std::string_view name, bool hasTempo, bool hasKey);
    static std::string cleanTypeWords (std::string_view name, int type);

    JUCE_LEAK_DETECTOR (SampleNameTools)
};
