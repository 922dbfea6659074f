#include "ui/main/PadFileDrop.h"

#include "state/BoxObjects.h"
#include "state/Context.h"
#include "state/Ids.h"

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

bool PadFileDrop::isInterestedInFiles (const juce::StringArray& paths)
{
    for (const auto& path : paths)
    {
        const juce::File file (path);

        if (file.isDirectory() ? ! findAudioFiles (file, 1).isEmpty() : isAudioPath (path))
            return true;
    }

    return false;
}

juce::Array<juce::File> PadFileDrop::collectDroppedFiles (const juce::StringArray& paths)
{
    juce::Array<juce::File> files;

    for (const auto& path : paths)
    {
        if (files.size() >= maxFilesFound)
            break;

        const juce::File file (path);

        if (file.isDirectory())
            files.addArray (findAudioFiles (file, maxFilesFound - files.size()));
        else if (isAudioPath (path))
            files.add (file);
    }

    return files;
}

bool PadFileDrop::isInterestedInDescription (const juce::var& description)
{
    return description.isArray() && description.size() > 0;
}

juce::Array<juce::File> PadFileDrop::collectExplorerFiles (const juce::var& description)
{
    juce::Array<juce::File> files;

    if (const auto* items = description.getArray())
    {
        for (const auto& item : *items)
        {
            const auto path = item.toString();

            if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
                continue;

            const juce::File file (path);

            if (file.existsAsFile() && isAudioPath (path))
                files.add (file);
        }
    }

    return files;
}

//==============================================================================
bool PadFileDrop::canDropOn (int boxId) const
{
    return BoxObjects::isBoxId (boxId)
        && BoxObjects::getInt (BoxObjects::getBoxById (context.data, boxId), id_type, -1) == 0;
}

bool PadFileDrop::importFiles (int boxId, juce::Array<juce::File> files)
{
    if (! canDropOn (boxId) || files.isEmpty())
        return false;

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
                drop.failedFiles = drop.loader.getFailedFiles();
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

    if (skippedFiles.isEmpty() && failedFiles.isEmpty())
        return;

    const auto text = skippedReport (skippedFiles, failedFiles);
    skippedFiles.clear();
    failedFiles.clear();

    if (hooks.alert)
        hooks.alert (skippedTitle, text);
}

void PadFileDrop::tick()
{
    retry.tick();
}

juce::String PadFileDrop::skippedReport (const juce::StringArray& names, const juce::StringArray& failed, bool loops)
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

    return tooLong.isNotEmpty() && unloadable.isNotEmpty() ? tooLong.trimEnd() + "\n\n" + unloadable
                                                           : tooLong + unloadable;
}
