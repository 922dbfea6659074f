/*
 * Walks folder trees for audio files, sorts the lists by name, and tests paths for containment as
 * plain text. Both sorts go through one helper that moves the files out of the vector into keyed
 * records, and containment compares against the folder path plus a closing slash. The functions
 * keep no state between calls.
 */
#include "ui/explorer/MediaFiles.h"

#include <algorithm>

namespace MediaFiles
{

bool isListedAudioFile (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');

    // A name such as "take.1.WAV" is judged by what follows its last dot, here "wav".
    if (dot < 0)
        return false;

    const auto extension = fileName.substring (dot + 1).toLowerCase();
    return extension == "wav" || extension == "ogg" || extension == "aif" || extension == "aiff" || extension == "caf";
}

juce::String folderPrefix (const juce::String& folder)
{
    // The closing slash keeps siblings apart: "/music/drums2/a.wav" does not start with
    // "/music/drums/".
    return folder.endsWithChar ('/') ? folder : folder + "/";
}

bool isAtOrInside (const juce::String& path, const juce::String& folder)
{
    return path == folder || liesInside (path, folder);
}

bool liesInside (const juce::String& path, const juce::String& folder)
{
    // An empty folder would get the prefix "/", which starts every POSIX absolute path, so it is
    // ruled out first.
    return folder.isNotEmpty() && path.startsWith (folderPrefix (folder));
}

namespace
{
    struct Keyed
    {
        juce::String key;
        juce::String path;
        juce::File file;
    };

    // Moves the files out but leaves the vector's size unchanged, so callers must refill or clear
    // it. "/b/Kick.wav" and "/a/kick.wav" share the key "KICK.WAV"; the path then puts "/a" first.
    std::vector<Keyed> keyed (std::vector<juce::File>& files)
    {
        std::vector<Keyed> items;
        items.reserve (files.size());

        for (auto& f : files)
        {
            auto path = f.getFullPathName();
            items.push_back ({ path.fromLastOccurrenceOf ("/", false, false).toUpperCase(), path, std::move (f) });
        }

        std::sort (items.begin(), items.end(), [] (const Keyed& a, const Keyed& b)
        {
            const auto byName = a.key.compare (b.key);
            return byName != 0 ? byName < 0 : a.path.compare (b.path) < 0;
        });

        return items;
    }
} // namespace

void sortByName (std::vector<juce::File>& files)
{
    auto items = keyed (files);

    for (size_t i = 0; i < items.size(); ++i)
        files[i] = std::move (items[i].file);
}

void sortByNameUnique (std::vector<juce::File>& files)
{
    auto items = keyed (files);
    files.clear();

    // Equal paths have equal keys and so end up adjacent, which makes one look back enough. Moving
    // `file` out leaves the `path` being compared intact.
    for (size_t i = 0; i < items.size(); ++i)
        if (i == 0 || items[i].path != items[i - 1].path)
            files.push_back (std::move (items[i].file));
}

std::vector<juce::File> findAudioFiles (const juce::File& folder, const std::function<bool()>& shouldStop,
                                        const std::function<void (int)>& onFound)
{
    std::vector<juce::File> found;

    if (! folder.isDirectory())
        return found;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
    {
        // The partial list is dropped, so an empty result can mean stopped or nothing found; the
        // caller has to check its own stop flag.
        if (shouldStop && shouldStop())
            return {};

        const auto& file = entry.getFile();

        if (isListedAudioFile (file.getFileName()))
        {
            found.push_back (file);

            if (onFound)
                onFound ((int) found.size());
        }
    }

    return found;
}

std::vector<juce::File> filesInside (const std::vector<juce::File>& files, const juce::String& folder)
{
    std::vector<juce::File> inside;
    const auto prefix = folderPrefix (folder);

    for (const auto& f : files)
        if (f.getFullPathName().startsWith (prefix))
            inside.push_back (f);

    return inside;
}

juce::String parseFolder (const juce::String& text)
{
    const auto trimmed = text.trim();

    // Tested before the `juce::File` is built, because its constructor expects an absolute path.
    if (trimmed.isEmpty() || ! juce::File::isAbsolutePath (trimmed))
        return {};

    const juce::File folder (trimmed);
    return folder.isDirectory() ? folder.getFullPathName() : juce::String();
}

std::vector<juce::File> subFolders (const juce::File& folder)
{
    std::vector<juce::File> result;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories,
                                                            juce::File::FollowSymlinks::noCycles))
        result.push_back (entry.getFile());

    std::sort (result.begin(), result.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });

    return result;
}

} // namespace MediaFiles
