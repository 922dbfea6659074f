#include "ui/main/PadFileDrop.h"

#include "state/BoxObjects.h"
#include "state/Context.h"
#include "state/Ids.h"

#include <utility>

PadFileDrop::PadFileDrop (Context& c, GridLoader& l, GridHooks& h)
    : context (c), loader (l), hooks (h)
{
}

PadFileDrop::~PadFileDrop()
{
    masterReference.clear();
}

bool PadFileDrop::isAudioPath (const juce::String& path)
{
    const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension().substring (1);
    return extension.isNotEmpty()
        && juce::StringArray::fromTokens (audioExtensions, ";", {}).contains (extension, true);
}

juce::Array<juce::File> PadFileDrop::findAudioFiles (const juce::File& folder, int limit)
{
    juce::Array<juce::File> found;
    int visited = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        if (++visited > maxEntriesVisited || found.size() >= limit)
            break;

        if (! entry.isDirectory() && isAudioPath (entry.getFile().getFileName()))
            found.add (entry.getFile());
    }

    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareNatural (b.getFullPathName()) < 0;
    });
    return found;
}

bool PadFileDrop::DropList::leftOut() const noexcept
{
    return ! otherTypes.isEmpty() || ! foldersWithoutAudio.isEmpty() || ! missing.isEmpty();
}

bool PadFileDrop::isInterestedInFiles (const juce::StringArray& paths)
{
    return ! paths.isEmpty();
}

PadFileDrop::DropList PadFileDrop::collectDroppedFiles (const juce::StringArray& paths)
{
    DropList list;

    for (const auto& path : paths)
    {
        if (list.files.size() >= maxFilesFound)
            break;

        const juce::File file (path);

        if (file.isDirectory())
        {
            const auto found = findAudioFiles (file, maxFilesFound - list.files.size());

            if (found.isEmpty())
                list.foldersWithoutAudio.add (file.getFileName());
            else
                list.dropped.add (file.getFileName());

            list.files.addArray (found);
        }
        else if (isAudioPath (path))
        {
            list.files.add (file);
            list.dropped.add (file.getFileName());
        }
        else
        {
            list.otherTypes.add (file.getFileName());
        }
    }

    return list;
}

bool PadFileDrop::isInterestedInDescription (const juce::var& description)
{
    return description.isArray() && description.size() > 0;
}

PadFileDrop::DropList PadFileDrop::collectExplorerFiles (const juce::var& description)
{
    DropList list;

    if (const auto* items = description.getArray())
    {
        for (const auto& item : *items)
        {
            const auto path = item.toString();

            if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
                continue;

            const juce::File file (path);

            if (! file.exists())
                list.missing.add (file.getFileName());
            else if (file.existsAsFile() && isAudioPath (path))
            {
                list.files.add (file);
                list.dropped.add (file.getFileName());
            }
            else
                list.otherTypes.add (file.getFileName());
        }
    }

    return list;
}

//==============================================================================
bool PadFileDrop::canDropOn (int boxId) const
{
    return BoxObjects::isBoxId (boxId)
        && BoxObjects::getInt (BoxObjects::getBoxById (context.data, boxId), id_type, -1) == 0;
}

bool PadFileDrop::importFiles (int boxId, DropList list)
{
    if (! canDropOn (boxId))
        return false;

    if (list.files.isEmpty())
    {
        if (list.leftOut() && hooks.alert)
            hooks.alert (skippedTitle, skippedReport ({}, list.missing, false, list));

        return false;
    }

    leftOut = list;
    leftOut.files.clear();
    const auto files = list.files;

    if (hooks.showSpinner)
        hooks.showSpinner (loadingTitle, {});

    juce::WeakReference<PadFileDrop> safe (this);

    auto attempt = [this, safe, boxId, files]
    {
        return loader.openSampleFile (boxId, files, [safe] (SampleFile, juce::Array<int> ids)
        {
            callWhileAlive<PadFileDrop> (safe, [ids] (PadFileDrop& drop)
            {
                drop.skippedFiles = drop.loader.getSkippedFiles();
                drop.failedFiles = drop.leftOut.missing;
                drop.failedFiles.addArray (drop.loader.getFailedFiles());
                drop.onFilesDroppedLoaded (ids);
            });
        });
    };

    retry.start (attempt, [this]
    {
        if (hooks.finishLoading)
            hooks.finishLoading();

        if (hooks.alert)
            hooks.alert (LoaderRetry::busyTitle, LoaderRetry::busyText);
    });
    return true;
}

void PadFileDrop::onFilesDroppedLoaded (juce::Array<int> boxIds)
{
    if (hooks.showSpinner)
        hooks.showSpinner (analyzingTitle, {});

    juce::WeakReference<PadFileDrop> safe (this);

    loader.detectLoops (std::move (boxIds), [safe]
    {
        callWhileAlive<PadFileDrop> (safe, [] (PadFileDrop& drop) { drop.onDetectionDone(); });
    });
}

void PadFileDrop::onDetectionDone()
{
    context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::modelChanged, 0, 0, 0 });
    context.modalEvents.next (ModalTypes::spinnerHide);

    if (repaintGrid)
        repaintGrid();

    const auto dropped = std::exchange (leftOut, {});

    if (skippedFiles.isEmpty() && failedFiles.isEmpty() && ! dropped.leftOut())
        return;

    const auto text = skippedReport (skippedFiles, failedFiles, false, dropped);
    skippedFiles.clear();
    failedFiles.clear();

    if (hooks.alert)
        hooks.alert (skippedTitle, text);
}

void PadFileDrop::refuseDropOn (int boxId, const DropList& list)
{
    if (! BoxObjects::isBoxId (boxId) || canDropOn (boxId) || ! hooks.alert)
        return;

    const auto text = refusedReport (BoxObjects::getInt (BoxObjects::getBoxById (context.data, boxId), id_type, -1), list);

    if (text.isNotEmpty())
        hooks.alert (skippedTitle, text);
}

juce::String PadFileDrop::refusedReport (int boxType, const DropList& list)
{
    static const char* const kinds[] { "note", "beat", "stop", "program", "sample", "loop", "tempo" };
    const auto pad = juce::isPositiveAndNotGreaterThan (boxType - 1, 6)
                         ? juce::String ("the pad holds a ") + kinds[boxType - 1] + " box"
                         : juce::String ("the pad is not empty");

    // Each file the pad turned away is named, however many; what would not have been imported
    // anywhere keeps its own reason.
    juce::String text;

    if (! list.dropped.isEmpty())
    {
        text << "Nothing was imported: " << pad << ". Drop these files on an empty pad:\n\n";

        for (const auto& name : list.dropped)
            text << "- " << name << "\n";
    }

    const auto others = skippedReport ({}, list.missing, false, list);

    if (text.isNotEmpty() && others.isNotEmpty())
        text = text.trimEnd() + "\n\n";

    return text + others;
}

void PadFileDrop::tick()
{
    retry.tick();
}

juce::String PadFileDrop::skippedReport (const juce::StringArray& names, const juce::StringArray& failed, bool loops,
                                        const DropList& dropped)
{
    const juce::String kind = loops ? "loops" : "samples";

    // One paragraph per reason: the names themselves for one or two, else their count.
    auto paragraph = [] (const juce::StringArray& list, const juce::String& heading, const juce::String& counted)
    {
        if (list.isEmpty())
            return juce::String();

        if (list.size() >= 3)
            return juce::String (list.size()) + counted;

        auto text = heading + "\n\n";

        for (const auto& name : list)
            text << "- " << name << "\n";

        return text;
    };

    const auto tooLong = paragraph (names, "The following " + kind + " exceeded the 32-second limit and were skipped:",
                                    " " + kind + " exceeded the 32-second limit and were skipped.");
    const auto unloadable = paragraph (failed, "The following files could not be loaded and were skipped:",
                                       " files could not be loaded and were skipped.");
    const auto otherTypes = paragraph (dropped.otherTypes,
                                       "The following files are not WAV, AIFF, MP3, Ogg or CAF files and were skipped:",
                                       " files are not WAV, AIFF, MP3, Ogg or CAF files and were skipped.");
    const auto noAudio = paragraph (dropped.foldersWithoutAudio,
                                    "The following folders hold no WAV, AIFF, MP3, Ogg or CAF files and were skipped:",
                                    " folders hold no WAV, AIFF, MP3, Ogg or CAF files and were skipped.");

    juce::StringArray paragraphs;

    for (const auto& text : { tooLong, unloadable, otherTypes, noAudio })
        if (text.isNotEmpty())
            paragraphs.add (text);

    // A blank line between paragraphs; the last keeps its own ending.
    for (int i = 0; i < paragraphs.size() - 1; ++i)
        paragraphs.set (i, paragraphs[i].trimEnd());

    return paragraphs.joinIntoString ("\n\n");
}
