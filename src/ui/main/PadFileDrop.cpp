/*
 * Imports audio files dropped on an empty pad and tells the user what was left out. The collect
 * methods sort the dropped paths into a DropList, and importFiles() wraps it in a Job that the
 * retry helper offers to startImport() until the loader takes it. imported() then queues the job
 * in analyses, where analyseNext() and analysed() work from the front, one job at a time. Reports
 * gathered meanwhile appear as one alert when that queue runs empty. Each job remembers
 * context.modelReplacements from the time of the drop, so later steps notice that the project was
 * replaced.
 */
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
    // Makes every weak reference held by a loader callback read as null, so a late completion does
    // nothing.
    masterReference.clear();
}

bool PadFileDrop::isAudioPath (const juce::String& path)
{
    // Drops the dot and ignores case, so "Kick.WAV" is looked up as "WAV". A name without an
    // extension is turned away before the lookup.
    const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension().substring (1);
    return extension.isNotEmpty()
        && juce::StringArray::fromTokens (audioExtensions, ";", {}).contains (extension, true);
}

juce::Array<juce::File> PadFileDrop::findAudioFiles (const juce::File& folder, int limit)
{
    juce::Array<juce::File> found;
    int visited = 0;

    // The search goes into subfolders; not following symbolic links keeps it from circling through
    // a link to a parent folder.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        // Folders and other files count as visited too, so a huge tree without audio still ends
        // the search.
        if (++visited > maxEntriesVisited || found.size() >= limit)
            break;

        if (! entry.isDirectory() && isAudioPath (entry.getFile().getFileName()))
            found.add (entry.getFile());
    }

    // Natural order puts "Kick 2" before "Kick 10". Sorting comes after the limit, so a folder
    // with too many files keeps the first ones met, not the first by name.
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
    // Accepts unsupported types as well; collectDroppedFiles() sorts them into otherTypes so they
    // can be reported.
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
            // The limit covers the whole drop: a folder may add only as many files as are still
            // free, and the check above ensures that is at least one.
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

            // A juce::File needs an absolute path, so anything else is passed over before one is
            // made.
            if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
                continue;

            const juce::File file (path);

            // Vanished files get their own list, which is later reported as files that could not
            // be loaded. An existing folder fails existsAsFile() and counts as another type.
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
    // Type 0 is an empty pad. The fallback of -1 means a box without a readable type is refused
    // rather than taken for empty.
    return BoxObjects::isBoxId (boxId)
        && BoxObjects::getInt (BoxObjects::getBoxById (context.data, boxId), id_type, -1) == 0;
}

bool PadFileDrop::importFiles (int boxId, DropList list)
{
    // Refuses without a message; refuseDropOn() is the method that explains it to the user.
    if (! canDropOn (boxId))
        return false;

    // With nothing to load the loader is never asked, but names that were left out are still
    // reported.
    if (list.files.isEmpty())
    {
        if (list.leftOut() && hooks.alert)
            hooks.alert (skippedTitle, skippedReport ({}, list.missing, false, list));

        return false;
    }

    // Shared because the waiting attempt, the loader's completion and the analysis queue each hold
    // on to the job in turn.
    auto job = std::make_shared<Job>();
    job->boxId = boxId;
    job->list = std::move (list);
    job->project = context.modelReplacements;

    if (hooks.showSpinner)
        hooks.showSpinner (loadingTitle, {});

    // Each drop waits on its own: a later one never takes an earlier one's place.
    retry.start ([this, job] { return startImport (job); }, [this]
    {
        if (hooks.finishLoading)
            hooks.finishLoading();

        if (hooks.alert)
            hooks.alert (LoaderRetry::busyTitle, LoaderRetry::busyText);
    }, LoaderRetry::defaultMaxTicks, job.get());
    // True means the drop was taken on; the files may still be waiting for the loader.
    return true;
}

bool PadFileDrop::startImport (const JobPtr& job)
{
    // False asks the retry helper to try again later. True ends the waiting, also when the drop is
    // turned down below.
    if (loader.isBusy())
        return false;

    // A drop that waited: its pad may have been filled, or its project closed, meanwhile.
    const bool projectChanged = context.modelReplacements != job->project;

    if (projectChanged || ! canDropOn (job->boxId))
    {
        const auto box = BoxObjects::getBoxById (context.data, job->boxId);
        report (waitedReport (BoxObjects::getInt (box, id_type, -1), projectChanged, job->list));
        return true;
    }

    juce::WeakReference<PadFileDrop> safe (this);

    return loader.openSampleFile (job->boxId, job->list.files, [safe, job] (SampleFile, juce::Array<int> ids)
    {
        callWhileAlive<PadFileDrop> (safe, [job, ids] (PadFileDrop& drop) { drop.imported (job, ids); });
    });
}

void PadFileDrop::imported (const JobPtr& job, juce::Array<int> boxIds)
{
    job->boxIds = std::move (boxIds);
    // Copied now because the report is written only once the analysis ends, and by then another
    // drop may have used the loader.
    job->skipped = loader.getSkippedFiles();
    job->failed = job->list.missing;
    job->failed.addArray (loader.getFailedFiles());

    analyses.push_back (job);

    if (hooks.showSpinner)
        hooks.showSpinner (analyzingTitle, {});

    // The detection runs one drop at a time: a drop imported while another's boxes are being
    // analysed has its own analysed next.
    if (analyses.size() == 1)
        analyseNext();
}

void PadFileDrop::analyseNext()
{
    // A reference into the queue: analysed() removes this entry, so the job must not be touched
    // after that call.
    const auto& job = analyses.front();

    // The boxes of a drop into a project that has been closed since are not the ones it filled.
    if (context.modelReplacements != job->project)
    {
        analysed();
        return;
    }

    juce::WeakReference<PadFileDrop> safe (this);

    loader.detectLoops (job->boxIds, [safe]
    {
        callWhileAlive<PadFileDrop> (safe, [] (PadFileDrop& drop) { drop.analysed(); });
    });
}

void PadFileDrop::analysed()
{
    if (analyses.empty())
        return;

    // Copies the pointer, since pop_front() destroys the queue's own entry while the job is still
    // needed below.
    const auto job = analyses.front();
    analyses.pop_front();

    context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::modelChanged, 0, 0, 0 });

    if (repaintGrid)
        repaintGrid();

    // Nothing is reported for a project that is no longer open.
    if (context.modelReplacements == job->project
        && (! job->skipped.isEmpty() || ! job->failed.isEmpty() || job->list.leftOut()))
        reports.add (skippedReport (job->skipped, job->failed, false, job->list));

    // The spinner stays up and the reports are held back until the last queued job is done.
    if (! analyses.empty())
    {
        analyseNext();
        return;
    }

    context.modalEvents.next (ModalTypes::spinnerHide);

    if (! reports.isEmpty() && hooks.alert)
        hooks.alert (skippedTitle, reports.joinIntoString ("\n\n"));

    reports.clear();
}

void PadFileDrop::report (const juce::String& text)
{
    // Shown with the reports of the analyses under way, once they end.
    if (! analyses.empty())
    {
        reports.add (text);
        return;
    }

    // Another drop may still be waiting for the loader, and the spinner belongs to it as well.
    if (! retry.isWaiting())
        context.modalEvents.next (ModalTypes::spinnerHide);

    if (hooks.alert)
        hooks.alert (skippedTitle, text);
}

void PadFileDrop::refuseDropOn (int boxId, const DropList& list)
{
    // Stays silent for an invalid id and for an empty pad, which importFiles() handles.
    if (! BoxObjects::isBoxId (boxId) || canDropOn (boxId) || ! hooks.alert)
        return;

    const auto text = refusedReport (BoxObjects::getInt (BoxObjects::getBoxById (context.data, boxId), id_type, -1), list);

    if (text.isNotEmpty())
        hooks.alert (skippedTitle, text);
}

namespace
{
// "Nothing was imported: " the reason, then the dropped names under the advice; what would not
// have been imported anywhere keeps its own reason.
juce::String nothingImported (const juce::String& reason, const juce::String& advice, const PadFileDrop::DropList& list)
{
    juce::String text;

    // If the drop held nothing importable, the state of the pad is not the reason, so only the
    // other paragraphs are returned.
    if (! list.dropped.isEmpty())
    {
        text << "Nothing was imported: " << reason << ". " << advice << ":\n\n";

        for (const auto& name : list.dropped)
            text << "- " << name << "\n";
    }

    // Missing files take the place of failed ones here, as no loader has run for this drop.
    const auto others = PadFileDrop::skippedReport ({}, list.missing, false, list);

    // Trimming first leaves exactly one blank line between the two parts.
    if (text.isNotEmpty() && others.isNotEmpty())
        text = text.trimEnd() + "\n\n";

    return text + others;
}

juce::String takenPad (int boxType)
{
    static const char* const kinds[] { "note", "beat", "stop", "program", "sample", "loop", "tempo" };
    // Types 1 to 7 map to entries 0 to 6, so type 5 reads "the pad holds a sample box". Others,
    // such as 0 or the fallback -1, get the general wording.
    return juce::isPositiveAndNotGreaterThan (boxType - 1, 6) ? juce::String ("the pad holds a ") + kinds[boxType - 1] + " box"
                                                              : juce::String ("the pad is not empty");
}
} // namespace

juce::String PadFileDrop::refusedReport (int boxType, const DropList& list)
{
    // Each file the pad turned away is named, however many.
    return nothingImported (takenPad (boxType), "Drop these files on an empty pad", list);
}

juce::String PadFileDrop::waitedReport (int boxType, bool projectChanged, const DropList& list)
{
    // Tested first because after a project change the box type describes a pad of the other
    // project.
    if (projectChanged)
        return nothingImported ("another project was opened while the files waited for the sample loader",
                                "Drop these files again", list);

    return nothingImported (takenPad (boxType) + " now, filled while the files waited for the sample loader",
                            "Drop these files on an empty pad", list);
}

void PadFileDrop::tick()
{
    // Drops refused by a busy loader move on only from here, so the owner has to keep ticking
    // while they wait.
    retry.tick();
}

juce::String PadFileDrop::skippedReport (const juce::StringArray& names, const juce::StringArray& failed, bool loops,
                                        const DropList& dropped)
{
    const juce::String kind = loops ? "loops" : "samples";

    // One paragraph per reason: the names themselves for one or two, else their count.
    auto paragraph = [] (const juce::StringArray& list, const juce::String& heading, const juce::String& counted)
    {
        // An empty text marks a reason that doesn't apply, and the loop below leaves it out.
        if (list.isEmpty())
            return juce::String();

        // Five long samples give "5 samples exceeded the 32-second limit and were skipped."; the
        // counted texts bring their own leading space.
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
