#include "state/Config.h"

#include "state/WholeFileWrite.h"

#include <filesystem>
#include <limits>

#include <sys/stat.h>

namespace
{
bool isBlank (juce::juce_wchar c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

juce::String trimBlanks (const juce::String& s)
{
    // Walks the UTF-8 text once (indexing a juce::String by character is linear per call).
    auto start = s.getCharPointer();

    while (isBlank (*start))
        ++start;

    auto end = start, p = start;

    while (! p.isEmpty())
        if (! isBlank (p.getAndAdvance()))
            end = p;

    return juce::String (start, end);
}

// A value as it goes into its line: wrapped in quotes when reading would otherwise change it
// (blanks at either end are trimmed, and one pair of enclosing quotes is taken off).
juce::String quotedIfNeeded (const juce::String& value)
{
    const bool enclosed = value.startsWithChar ('"') && value.endsWithChar ('"');
    return enclosed || trimBlanks (value) != value ? "\"" + value + "\"" : value;
}

// Reads an integer the way atoi does (optional sign, leading digits, 0 when
// there are none), saturating instead of overflowing.
int parseLeadingInt (const juce::String& s)
{
    auto p = s.getCharPointer();

    while (isBlank (*p))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    long long value = 0;
    constexpr long long limit = (long long) std::numeric_limits<int>::max() + 1;

    while (*p >= '0' && *p <= '9')
    {
        value = value * 10 + (long long) (p.getAndAdvance() - '0');

        if (value > limit)
            value = limit;
    }

    if (negative)
        return (int) -value;

    return (int) juce::jmin (value, (long long) std::numeric_limits<int>::max());
}

// A file whose write permission bits are all cleared counts as read-only,
// also for a privileged user whom the system would let write it anyway.
bool isMarkedReadOnly (const juce::File& f)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    auto perms = fs::status (fs::path (f.getFullPathName().toStdString()), ec).permissions();

    if (ec)
        return false;

    return (perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none;
}

// Creates a missing per-user folder, and the missing folders above it, private to the user (a
// first run can find no ~/.config at all). True when the folder exists in the end.
bool createPrivateFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    if (folder.exists() || folder == folder.getParentDirectory() || ! createPrivateFolder (folder.getParentDirectory()))
        return false;

    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}
} // namespace

Config::Config()
    : Config (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory))
{
}

Config::Config (const juce::File& userDataLocation)
{
    open (userDataLocation);
}

bool Config::isStorableValue (const juce::String& value)
{
    return ! value.containsAnyOf ("\r\n");
}

void Config::open (const juce::File& userDataLocation)
{
    if (userDataLocation.getFullPathName().isEmpty() || ! createPrivateFolder (userDataLocation))
        return;

    appDataFolder = userDataLocation.getChildFile (appFolderName);

    if (! appDataFolder.isDirectory())
        appDataFolder.createDirectory();

    if (! appDataFolder.isDirectory())
        return;

    auto file = appDataFolder.getChildFile (iniFileName);

    if (! file.exists())
        file.create();

    if (! file.existsAsFile())
        return;

    iniWritable = file.hasWriteAccess() && ! isMarkedReadOnly (file);

    if (! iniWritable)
        return;

    iniFile = file;
    parse (iniFile.loadFileAsString());
    useDefaultCacheFolderIfInvalid();
    rememberStoredValues();
    saveConfig();
}

void Config::parse (const juce::String& text)
{
    // Lines end at LF, CR LF or a lone CR.
    auto normalised = text.replace ("\r\n", "\n").replaceCharacter ('\r', '\n');
    auto lines = juce::StringArray::fromTokens (normalised, "\n", {});

    for (auto& line : lines)
    {
        auto eq = line.indexOfChar ('=');

        if (eq <= 0)
            continue;

        auto key = trimBlanks (line.substring (0, eq));
        auto value = trimBlanks (line.substring (eq + 1));

        if (value.startsWithChar ('"') && value.endsWithChar ('"'))
            value = value.length() <= 1 ? juce::String() : value.substring (1, value.length() - 1);

        applyLine (key, value);
    }
}

void Config::applyLine (const juce::String& key, const juce::String& value)
{
    if (key == "cacheFolder")
    {
        // A relative or empty path names no folder.
        cacheFolder = juce::File::isAbsolutePath (value) ? juce::File (value) : juce::File();
        cacheFolderValid = cacheFolder != juce::File() && cacheFolder.isDirectory();
    }
    else if (key == "theme")
    {
        theme = value;
    }
    else if (key == "lastLoopFolder")
    {
        lastLoopFolder = value;
    }
    else if (key == "lastSampleFolder")
    {
        lastSampleFolder = value;
    }
    else if (key == "windowScale")
    {
        windowScale = juce::jlimit (minWindowScale, maxWindowScale, parseLeadingInt (value));
    }
    else if (key == "autoConvertTempo")
    {
        autoConvertTempo = value == "1" || value.equalsIgnoreCase ("true");
    }
    else if (key == "autoConvertDelay")
    {
        autoConvertDelay = juce::jlimit (minAutoConvertDelay, maxAutoConvertDelay, parseLeadingInt (value));
    }
    else if (key == "mediaExplorerFolders")
    {
        mediaExplorerFolders = value;
        mediaExplorerFoldersSet = true;
    }
}

void Config::useDefaultCacheFolderIfInvalid()
{
    if (cacheFolderValid)
        return;

    cacheFolder = appDataFolder.getChildFile ("cache");

    if (! cacheFolder.isDirectory())
        cacheFolder.createDirectory();

    cacheFolderValid = cacheFolder.isDirectory();
}

void Config::rememberStoredValues()
{
    storedCacheFolder = cacheFolder.getFullPathName();
    storedTheme = theme;
    storedLastLoopFolder = lastLoopFolder;
    storedLastSampleFolder = lastSampleFolder;
    storedMediaExplorerFolders = mediaExplorerFolders;
}

juce::String Config::buildText()
{
    auto keep = [] (juce::String& member, const juce::String& stored)
    {
        if (! isStorableValue (member))
            member = stored;
    };

    keep (theme, storedTheme);
    keep (lastLoopFolder, storedLastLoopFolder);
    keep (lastSampleFolder, storedLastSampleFolder);
    keep (mediaExplorerFolders, storedMediaExplorerFolders);

    if (! isStorableValue (cacheFolder.getFullPathName()))
        cacheFolder = storedCacheFolder.isEmpty() ? juce::File() : juce::File (storedCacheFolder);

    juce::StringArray lines;
    lines.add ("cacheFolder=" + quotedIfNeeded (cacheFolder.getFullPathName()));
    lines.add ("theme=" + quotedIfNeeded (theme));
    lines.add ("lastLoopFolder=" + quotedIfNeeded (lastLoopFolder));
    lines.add ("lastSampleFolder=" + quotedIfNeeded (lastSampleFolder));
    lines.add ("windowScale=" + juce::String (windowScale));
    lines.add ("autoConvertTempo=" + juce::String (autoConvertTempo ? "1" : "0"));
    lines.add ("autoConvertDelay=" + juce::String (autoConvertDelay));
    lines.add ("mediaExplorerFolders=" + quotedIfNeeded (mediaExplorerFolders));

    return lines.joinIntoString ("\r\n");
}

juce::Result Config::saveConfig()
{
    if (! iniWritable || iniFile == juce::File())
        return juce::Result::ok();

    const auto text = buildText();

    // Written whole beside the target and moved over it, so the old file stays as it was
    // unless the new one is complete.
    const auto utf8 = text.toUTF8();
    const auto written = WholeFileWrite (iniFile).writeAndCommit (utf8.getAddress(), text.getNumBytesAsUTF8());

    if (written.wasOk())
        rememberStoredValues();

    return written;
}
