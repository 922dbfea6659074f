#include "samples/SampleLoader.h"

#include "samples/AudioFormats.h"
#include "samples/DecodeLimits.h"
#include "samples/LoaderThreads.h"
#include "state/Context.h"
#include "state/Ids.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

namespace
{
    constexpr int deviceWaitMs = 20;

    // The box object a listed id names (a voice-slot id is reduced to its box), or void.
    juce::var boxForListedId (const juce::var& model, int id)
    {
        const auto boxId = boxIdOfSlot (id);
        return boxId != 0 ? BoxObjects::getBoxById (model, boxId) : juce::var();
    }

    // A call of fn with copies of its arguments, or nothing when fn is empty.
    template <typename Fn, typename... Args>
    std::function<void()> callOf (Fn fn, Args... args)
    {
        if (! fn)
            return {};

        return [fn = std::move (fn), args...] { fn (args...); };
    }

    // The gains (volume and pan) and output pair of a box's own voice and its extra voices;
    // callers hold the sample lock.
    void setVoiceParams (Context& context, int id, int vol, int pan, int out)
    {
        // Volume is percent and pan -100..100; a damaged project never gives a gain above 1.
        const auto gains = BoxObjects::gainsOf (juce::jlimit (0, 100, vol),
                                                juce::jlimit (BoxObjects::SoundRange::minPan, BoxObjects::SoundRange::maxPan, pan));
        out = juce::jlimit (BoxObjects::SoundRange::minOut, BoxObjects::SoundRange::maxOut, out);

        auto apply = [&] (int slotId)
        {
            auto& slot = context.getSample (slotId);

            if (&slot == &context.dummySlot)
                return;

            slot.gainLeft = gains.left;
            slot.gainRight = gains.right;
            slot.outputPair = out;
            slot.useVelocity = true;
        };

        apply (id);

        if (id >= 1 && id <= numProjectBoxes)
            for (int k = 1; k <= 8; ++k)
                apply (id + numProjectBoxes * k);
    }
}

thread_local const SampleLoader* SampleLoader::helpingLoader = nullptr;

SampleLoader::SampleLoader (Context& c)
    : juce::Thread ("SampleLoader"),
      context (c),
      sampleHelpers (c),
      boxEdits (c)
{
    AudioFormats::registerAll (formatManager);
    failedLoads.resize ((size_t) numProjectBoxes + 1);
}

SampleLoader::~SampleLoader()
{
    stopTask();
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

//==============================================================================
bool SampleLoader::startTask (Task newTask, juce::Array<int> boxesToHold)
{
    // Held until the task's box changes are made: no move takes a box from under it.
    heldBoxes = std::move (boxesToHold);
    context.holdBoxes (heldBoxes);
    task = newTask;
    cancelled = false;
    taskSettings = SampleSettings::of (context.settings);

    // A previous run may still be between endTask() and its return; let it finish so
    // that this request really starts the thread.
    waitForThreadToExit (-1);
    taskThreads.lowerNewMembers();
    startThread (juce::Thread::Priority::background);
    return true;
}

bool SampleLoader::reloadBox (const juce::var& box, bool force)
{
    if (busy.exchange (true))
        return false;

    jobs = { BoxJob { box, copyOfBox (box), {} } };
    forceReload = force;
    return startTask (reloadOne, { BoxObjects::getInt (box, id_id, 0) });
}

bool SampleLoader::updateBpm (juce::Array<int> ids, int bpm, std::function<void()> done)
{
    if (ids.isEmpty() || busy.exchange (true))
        return false;

    setJobs (ids);
    targetBpm = bpm;
    onBpmUpdated = std::move (done);
    return startTask (newTempo, ids);
}

bool SampleLoader::openSampleFile (int firstBox, juce::Array<juce::File> newFiles,
                                   std::function<void (SampleFile, juce::Array<int>)> callback)
{
    if (newFiles.isEmpty() || busy.exchange (true))
        return false;

    setTitle ("Opening sample");
    setMessage (newFiles.getFirst().getFileName());
    files = std::move (newFiles);
    currentBox = firstBox;
    captureImportBoxes (firstBox);
    onSamplesLoaded = std::move (callback);
    onFileLoaded = nullptr;
    return startTask (importSampleFiles, allBoxIds());
}

bool SampleLoader::openSampleFolder (int firstBox, juce::String folder,
                                     std::function<void (SampleFile, juce::Array<int>)> callback)
{
    if (busy.exchange (true))
        return false;

    setTitle ("Opening sample directory");
    setMessage (folder);
    currentBox = firstBox;
    captureImportBoxes (firstBox);
    onSamplesLoaded = std::move (callback);
    onFileLoaded = nullptr;
    folderPath = std::move (folder);
    return startTask (importSampleFolder, allBoxIds());
}

bool SampleLoader::openLoopFile (int firstBox, juce::Array<juce::File> newFiles, std::function<void (SampleFile)> callback)
{
    if (newFiles.isEmpty() || busy.exchange (true))
        return false;

    setTitle ("Opening loop");
    setMessage (newFiles.getFirst().getFileName());
    files = std::move (newFiles);
    currentBox = firstBox;
    captureImportBoxes (firstBox);
    onFileLoaded = std::move (callback);
    return startTask (importLoopFiles, allBoxIds());
}

bool SampleLoader::openLoopFolder (int firstBox, juce::String folder, std::function<void (SampleFile)> callback)
{
    if (busy.exchange (true))
        return false;

    setTitle ("Opening loop directory");
    setMessage (folder);
    currentBox = firstBox;
    captureImportBoxes (firstBox);
    onFileLoaded = std::move (callback);
    folderPath = std::move (folder);
    return startTask (importLoopFolder, allBoxIds());
}

void SampleLoader::loadAllBoxes()
{
    if (busy.exchange (true))
        return;

    {
        const juce::ScopedLock sl (textLock);
        errorLog.clear();
    }

    const auto ids = allBoxIds();
    setJobs (ids);
    startTask (loadAll, ids);
}

bool SampleLoader::loadBoxes (juce::Array<int> ids, juce::Array<int> reported, juce::Array<int> afresh)
{
    if (busy.exchange (true))
        return false;

    setJobs (ids, reported, afresh);
    return startTask (loadList, ids);
}

juce::var SampleLoader::copyOfBox (const juce::var& box)
{
    return box.getDynamicObject() != nullptr ? box.clone() : juce::var();
}

void SampleLoader::setJobs (const juce::Array<int>& ids, const juce::Array<int>& reported, const juce::Array<int>& afresh)
{
    // Only sample and loop boxes load; the others need no copy.
    jobs.clear();

    for (auto id : ids)
    {
        auto box = boxForListedId (context.data, id);

        if (BoxObjects::isSoundBox (box))
            jobs.push_back ({ box, copyOfBox (box), {}, reported.contains (id), afresh.contains (id) });
    }
}

void SampleLoader::captureImportBoxes (int firstBox)
{
    importBoxes.assign ((size_t) numProjectBoxes + 1, juce::var());
    importEmpty.assign ((size_t) numProjectBoxes + 1, false);

    for (int id = 1; id <= numProjectBoxes; ++id)
    {
        const auto box = BoxObjects::getBoxById (context.data, id);
        importBoxes[(size_t) id] = box;
        importEmpty[(size_t) id] = box.hasProperty (id_type) && BoxObjects::getType (box) == 0;
    }

    firstBoxCopy = firstBox >= 1 && firstBox <= numProjectBoxes ? copyOfBox (importBoxes[(size_t) firstBox]) : juce::var();
}

int SampleLoader::nextFreeBox (int id) const
{
    // The rule of SampleHelpers::getNextFreeId, over the boxes as they were at the request.
    if (id < 1 || id >= numProjectBoxes || importEmpty.size() <= (size_t) numProjectBoxes)
        return 0;

    for (int next = id + 1; next <= numProjectBoxes; ++next)
        if (importEmpty[(size_t) next])
            return next;

    return 0;
}

bool SampleLoader::clearCache()
{
    return ! busy.exchange (true) && startTask (clearCacheFolder, {});
}

void SampleLoader::stopTask()
{
    if (! busy.load())
        return;

    // Ask, then wait: a task looks at the flags between boxes and every few milliseconds of
    // a decode or a conversion, so it ends soon. A thread is never killed.
    askToStop();
    waitForThreadToExit (-1);

    // Cleared once the thread has ended, however it ended (on its own just before the flag
    // was set, or in the wait for the audio device): a flag left set would fail every later
    // direct load.
    cancelled = false;
    onBpmUpdated = nullptr;
    onFileLoaded = nullptr;
    busy = false;

    // What the stopped task changed is in the boxes when the stop returns.
    if (juce::MessageManager::existsAndIsCurrentThread())
        boxEdits.applyPending();
}

void SampleLoader::askToStop()
{
    cancelled = true;
    signalThreadShouldExit();
    taskThreads.raiseToCaller();
}

int SampleLoader::addPoolReader (std::function<void()> stopAndJoin)
{
    poolReaders.emplace_back (++lastPoolReader, std::move (stopAndJoin));
    return lastPoolReader;
}

void SampleLoader::removePoolReader (int id)
{
    poolReaders.erase (std::remove_if (poolReaders.begin(), poolReaders.end(),
                                       [id] (const auto& reader) { return reader.first == id; }),
                       poolReaders.end());
}

void SampleLoader::stopPoolReaders()
{
    for (const auto& reader : poolReaders)
        reader.second();
}

void SampleLoader::endTask()
{
    onFileLoaded = nullptr;
    onSamplesLoaded = nullptr;
    onBpmUpdated = nullptr;
    task = idle;
    jobs.clear();
    importBoxes.clear();
    firstBoxCopy = juce::var();
    setTitle ({});
    setMessage ({});
   #if defined (__GLIBC__)
    // The decoders' and converters' scratch memory, freed in the helper threads' own heaps,
    // would otherwise stay resident for good. A stop waits for this thread, so a stopped task
    // leaves it to the next one that ends on its own.
    if (! shouldStop())
        malloc_trim (0);
   #endif

    cancelled = false;
    busy = false;
}

bool SampleLoader::shouldStop() const
{
    return threadShouldExit() || cancelled.load();
}

//==============================================================================
juce::String SampleLoader::getTitle() const           { const juce::ScopedLock sl (textLock); return title; }
juce::String SampleLoader::getMessage() const         { const juce::ScopedLock sl (textLock); return message; }
void SampleLoader::setTitle (const juce::String& t)   { const juce::ScopedLock sl (textLock); title = t; }
void SampleLoader::setMessage (const juce::String& m) { const juce::ScopedLock sl (textLock); message = m; }
juce::String SampleLoader::getErrorLog() const        { const juce::ScopedLock sl (textLock); return errorLog; }
juce::StringArray SampleLoader::getSkippedFiles() const { const juce::ScopedLock sl (textLock); return skippedFiles; }
juce::StringArray SampleLoader::getFailedFiles() const  { const juce::ScopedLock sl (textLock); return failedFiles; }

juce::String SampleLoader::takeErrorLog()
{
    const juce::ScopedLock sl (textLock);
    return std::exchange (errorLog, {});
}

void SampleLoader::appendError (int id, const juce::String& path)
{
    const auto box = boxIdOfSlot (id);
    const auto page = (box - 1) / ProgramData::padsPerPage + 1;
    const auto pad = box - ProgramData::padsPerPage * (page - 1);
    const auto file = path.isEmpty() ? juce::String ("No file selected") : path.replaceCharacter ('\\', '/');

    const juce::ScopedLock sl (textLock);
    errorLog << "Page: " << page << ", box: " << pad << ", file: " << file << "\n";
}

//==============================================================================
juce::Array<int> SampleLoader::allBoxIds()
{
    juce::Array<int> ids;

    for (int id = 1; id <= numProjectBoxes; ++id)
        ids.add (id);

    return ids;
}

void SampleLoader::releaseHeldBoxes()
{
    boxEdits.then ([this, held = heldBoxes] { context.releaseBoxes (held); });
}

void SampleLoader::run()
{
    const LoaderThreads::Group::Member member (taskThreads);
    ++context.loadingCount;

    if (task == loadAll)
    {
        while (! audioReady.load())
        {
            if (threadShouldExit())
            {
                // busy is left for stopTask to clear.
                ++stopCount;
                --context.loadingCount;
                releaseHeldBoxes();
                lookAgainAtStoppedBoxes();
                return;
            }

            wait (deviceWaitMs);
        }
    }

    completion = nullptr;
    runTask();

    // A task stopped before its end never calls back; its requester can tell by the count.
    if (completion == nullptr && shouldStop())
        ++stopCount;

    --context.loadingCount;
    cleanUpAfterTask();
    releaseHeldBoxes();

    if (shouldStop())
        lookAgainAtStoppedBoxes();

    // The completion is posted once the loader is idle again, so a caller may make its next
    // request from inside it.
    auto done = std::move (completion);
    completion = nullptr;
    endTask();

    if (done)
        juce::MessageManager::callAsync (std::move (done));
}

void SampleLoader::lookAgainAtStoppedBoxes()
{
    // A stopped load neither marks nor reports its box, and may leave its slot empty: the
    // task's boxes are looked at again (those that did load are left as they are).
    std::vector<int> ids;

    for (const auto& job : jobs)
        if (const int id = BoxObjects::getInt (job.copy, id_id, 0); BoxObjects::isBoxId (id))
            ids.push_back (id);

    if (ids.empty())
        return;

    boxEdits.then ([this, ids]
    {
        // The loads that did land before the stop: the voices of their boxes in other groups'
        // columns play that audio too (a task that ends on its own does this at its end).
        context.repointExtraVoices();
        slotSync.loadsStopped (ids);
    });
}

void SampleLoader::runTask()
{
    switch (task)
    {
        case loadAll:            doLoadAll(); break;
        case reloadOne:          for (const auto& job : jobs) loadBox (job.box, job.copy, taskSettings); break;
        case loadList:           doLoadList(); break;
        case importSampleFiles:  doOpenSampleFile(); break;
        case importLoopFiles:    doOpenLoopFile(); break;
        case importSampleFolder:
        case importLoopFolder:   doOpenFolder(); break;
        case newTempo:           doUpdateBpm(); break;
        case clearCacheFolder:   doClearCache(); break;
        case idle:               break;
    }
}

void SampleLoader::cleanUpAfterTask()
{
    // The clean-ups read the boxes, so they run on the message thread, after the task's
    // box changes.
    boxEdits.then ([this]
    {
        context.removeUnusedSamples();
        context.removeUnusedBuffers();
    });
}

void SampleLoader::doLoadAll()
{
    doLoadList();
}

void SampleLoader::doLoadList()
{
    if (loadListedBoxes())
    {
        boxEdits.then ([this]
        {
            // Voices of the boxes in other groups' columns play what the boxes play now.
            context.repointExtraVoices();
            context.updateTimes();
        });
    }
}

int SampleLoader::helperThreadsFor (int groups)
{
    return LoaderThreads::helpersFor (groups, LoaderThreads::availableCores());
}

bool SampleLoader::loadListedBoxes()
{
    // The boxes load side by side on helper threads. The boxes of one file stay on one
    // thread in list order, so that a later one shares the buffer the first one loaded.
    std::vector<std::vector<size_t>> groups;
    {
        std::map<juce::String, size_t> groupOfFile;

        for (size_t i = 0; i < jobs.size(); ++i)
        {
            const auto [entry, added] = groupOfFile.try_emplace (loadPathOf (jobs[i].copy, taskSettings), groups.size());

            if (added)
                groups.emplace_back();

            groups[entry->second].push_back (i);
        }
    }

    // Box edits and the error report keep the order of the list: a box's outcome is reported
    // once every box before it has been.
    std::vector<BoxLoad> loads (jobs.size());
    std::vector<bool> loaded (jobs.size(), false);
    size_t reported = 0;
    bool failureToShow = false;
    std::mutex reportLock;

    auto report = [&] (size_t index)
    {
        // A failure on a file that changed while it was read is shown once the file is read again.
        if (reportBoxLoad (jobs[index].box, loads[index]) && jobs[index].reported && ! loads[index].fileChanged)
            failureToShow = true;
    };

    auto reportReady = [&]
    {
        for (; reported < jobs.size() && loaded[reported]; ++reported)
            report (reported);
    };

    std::atomic<size_t> nextGroup { 0 };
    std::atomic<bool> stopped { false };

    auto work = [&]
    {
        for (auto g = nextGroup++; g < groups.size(); g = nextGroup++)
        {
            for (auto index : groups[g])
            {
                if (shouldStop())
                {
                    stopped = true;
                    return;
                }

                auto load = loadBoxFile (jobs[index], taskSettings);

                const std::lock_guard<std::mutex> lock (reportLock);
                loads[index] = std::move (load);
                loaded[index] = true;
                reportReady();
            }
        }
    };

    std::vector<std::thread> helpers;

    try
    {
        for (int n = helperThreadsFor ((int) groups.size()); n > 0; --n)
        {
            helpers.emplace_back ([this, &work]
            {
                juce::Thread::setCurrentThreadName ("SampleLoader helper");
                const LoaderThreads::Group::Member member (taskThreads);
                helpingLoader = this;
                work();
                helpingLoader = nullptr;
            });
        }
    }
    catch (const std::system_error&)
    {
        // Fewer helpers: this thread does the rest.
    }

    work();

    for (auto& helper : helpers)
        helper.join();

    // After a stop, the boxes that did load are still reported, in list order.
    for (; reported < jobs.size(); ++reported)
        if (loaded[reported])
            report (reported);

    if (failureToShow)
    {
        boxEdits.then ([this]
        {
            if (onReportedLoadFailed)
                onReportedLoadFailed();
        });
    }

    return ! stopped;
}

void SampleLoader::doUpdateBpm()
{
    setTitle ("Updating BPM");

    for (auto& job : jobs)
    {
        if (shouldStop())
            return;

        if (job.copy.getDynamicObject() == nullptr)
            continue;

        const int bpm = BoxObjects::getInt (job.copy, id_bpm, 120);
        const int obpm = BoxObjects::getInt (job.copy, id_obpm, bpm);
        const int target = targetBpm;

        auto setTempo = [target, obpm] (juce::DynamicObject& object)
        {
            if (target == obpm || target <= 0)
                object.removeProperty (id_tempoRatio);
            else
                object.setProperty (id_tempoRatio, (double) obpm / (double) target);

            if (target > 0)
                object.setProperty (id_bpm, target);
        };

        // The load reads the copy; the box itself changes on the message thread.
        editJobBox (job, setTempo);

        if (shouldStop())
            return;

        loadBox (job, taskSettings);
    }

    completion = callOf (onBpmUpdated);
}

void SampleLoader::doClearCache()
{
    setTitle ("Clearing sample cache");

    if (shouldStop())
        return;

    const auto folder = getCacheFolder();

    if (folder == juce::File() || ! folder.isDirectory())
        return;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        if (shouldStop())
            return;

        // Only files the cache wrote: a cache folder set to a folder of the user's own
        // files must never lose them.
        if (isCacheFileName (entry.getFile().getFileName()))
            entry.getFile().deleteFile();
    }
}

void SampleLoader::doOpenFolder()
{
    const auto folder = folderPath.isNotEmpty() && juce::File::isAbsolutePath (folderPath) ? juce::File (folderPath) : juce::File();

    if (folder == juce::File() || ! folder.isDirectory())
        return;

    // A link back up the tree is followed once, never round and round.
    files = folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*.wav;*.aif;*.aiff;*.mp3;*.ogg;*.caf",
                                   juce::File::FollowSymlinks::noCycles);

    if (task == importSampleFolder)
        doOpenSampleFile();
    else
        doOpenLoopFile();
}

SampleLoader::ImportCheck SampleLoader::checkImport (const juce::File& file)
{
    const auto reader = DecodeLimits::openReader (formatManager, file);

    if (reader == nullptr || reader->lengthInSamples <= 0 || ! DecodeLimits::isPlausibleRate (reader->sampleRate))
        return ImportCheck::unreadable;

    return (double) reader->lengthInSamples / reader->sampleRate > context.lengthLimit ? ImportCheck::tooLong
                                                                                      : ImportCheck::fits;
}

SampleFile SampleLoader::importInto (const juce::File& file, int box, int firstBox, bool& skipped)
{
    skipped = false;

    // The file is looked at before the box's slot is touched, so a file that cannot be used
    // leaves the box playing its own sound.
    switch (checkImport (file))
    {
        case ImportCheck::unreadable:
            return SampleFile ("The file '" + file.getFullPathName().replaceCharacter ('\\', '/') + "' cannot be loaded.");

        case ImportCheck::tooLong:
            skipped = true;
            return {};

        case ImportCheck::fits:
            break;
    }

    auto record = parseSampleFile (file, box, taskSettings);

    if (record.error || record.seconds > context.lengthLimit)
    {
        // The decode failed after all (or disagreed with the header): the box gets its own
        // sound back.
        skipped = ! record.error;

        // A box that was empty at the request has no sound of its own to load.
        if (box == firstBox && (size_t) box < importBoxes.size())
            loadBox (importBoxes[(size_t) box], firstBoxCopy, taskSettings);
    }

    return record;
}

void SampleLoader::skip (const juce::File& file)
{
    const juce::ScopedLock sl (textLock);
    skippedFiles.add (file.getFileNameWithoutExtension());
}

bool SampleLoader::importFiles (BoxType type, SampleFile& result, juce::Array<int>& ids)
{
    const bool loops = type == BoxType::loop;
    setTitle (loops ? "Loading loops" : "Loading samples");
    const int firstBox = currentBox;
    {
        const juce::ScopedLock sl (textLock);
        skippedFiles.clear();
        failedFiles.clear();
    }

    for (const auto& file : files)
    {
        // The loop import looks for a stop between files too, so a stop never waits for a
        // long list.
        if (shouldStop())
            return false;

        if (currentBox < 1 || currentBox > numProjectBoxes)
            break;

        setMessage (file.getFileName());

        bool tooLong = false;
        const auto record = importInto (file, currentBox, firstBox, tooLong);

        if (shouldStop())
            return false;

        if (tooLong)
        {
            skip (file);
            continue;
        }

        // An unreadable file: the sample import leaves its box behind, the loop import
        // tries the next file in the same box.
        if (record.error)
        {
            {
                const juce::ScopedLock sl (textLock);
                failedFiles.add (file.getFileName());
            }

            if (! loops)
                currentBox = nextFreeBox (currentBox);
            continue;
        }

        boxEdits.edit (importBoxes[(size_t) currentBox], [this, record, type] (juce::DynamicObject& object)
        {
            sampleHelpers.updateSBox (juce::var (&object), record, type, false);
        });

        ids.add (currentBox);

        if (currentBox == firstBox)
            result = record;

        currentBox = nextFreeBox (currentBox);
    }

    return ! shouldStop();
}

void SampleLoader::doOpenSampleFile()
{
    SampleFile result;
    juce::Array<int> ids;

    if (! importFiles (BoxType::sample, result, ids))
        return;

    if (onSamplesLoaded)
        completion = callOf (onSamplesLoaded, result, ids);
    else
        completion = callOf (onFileLoaded, result);
}

void SampleLoader::doOpenLoopFile()
{
    SampleFile result;
    juce::Array<int> ids;

    if (importFiles (BoxType::loop, result, ids))
        completion = callOf (onFileLoaded, result);
}

//==============================================================================
bool SampleLoader::loadBox (const juce::var& box)
{
    juce::var copy;
    {
        const juce::ScopedLock sl (context.sampleLock);
        copy = copyOfBox (box);
    }

    return loadBox (box, copy, SampleSettings::of (context.settings));
}

bool SampleLoader::loadBox (const juce::var& box, const juce::var& copy, const SampleSettings& settings)
{
    return loadBox (BoxJob { box, copy, {} }, settings);
}

bool SampleLoader::loadBox (const BoxJob& job, const SampleSettings& settings)
{
    const auto load = loadBoxFile (job, settings);
    reportBoxLoad (job.box, load);
    return load.ok;
}

void SampleLoader::editJobBox (BoxJob& job, const std::function<void (juce::DynamicObject&)>& change)
{
    editJobBox (job, change, change);
}

void SampleLoader::editJobBox (BoxJob& job, const std::function<void (juce::DynamicObject&)>& copyChange,
                               std::function<void (juce::DynamicObject&)> boxChange)
{
    auto* copy = job.copy.getDynamicObject();

    if (copy == nullptr)
        return;

    if (job.ownEdits == nullptr)
        job.ownEdits = std::make_shared<BoxJob::OwnEdits>();

    const auto file = copy->getProperty (id_filePath);
    job.ownEdits->before.push_back (job.copy.clone());
    copyChange (*copy);

    boxEdits.edit (job.box, [file, change = std::move (boxChange)] (juce::DynamicObject& box)
    {
        if (box.getProperty (id_filePath) == file)
            change (box);
    });

    boxEdits.then ([edits = job.ownEdits] { ++edits->made; });
}

juce::String SampleLoader::loadPathOf (const juce::var& copy, const SampleSettings& settings)
{
    const auto stored = copy[id_filePath].toString();
    const bool relative = settings.relativePaths;
    const auto docFolder = settings.docFolder.replaceCharacter ('\\', '/');

    // A path of another system stays as it is and is reported as missing.
    if (relative && juce::File::isAbsolutePath (docFolder) && ! Context::isForeignAbsolutePath (stored))
        return juce::File (docFolder).getChildFile (stored.replaceCharacter ('\\', '/')).getFullPathName();

    return stored.replaceCharacter ('\\', '/');
}

SampleLoader::BoxLoad SampleLoader::loadBoxFile (const BoxJob& job, const SampleSettings& settings)
{
    const auto& copy = job.copy;
    const auto stored = copy[id_filePath].toString();

    if (stored.isEmpty() || ! BoxObjects::isSoundBox (copy))
        return {};

    BoxLoad load;
    load.tried = true;
    load.id = BoxObjects::getInt (copy, id_id);
    load.path = loadPathOf (copy, settings);

    // The file as the load begins: a change of it while the load runs makes a failure worth
    // trying again, and what was read may be only a part of it (a copy under way).
    const auto fileBefore = FileStamp::of (load.path);

    // The slot takes the gains and output of the box there when the audio lands in it.
    const bool force = forceReload.exchange (false) || job.afresh;
    std::optional<FileStamp> cutRead;
    const auto outcome = loadIntoSlot (load.path, load.id, copy, force, &job, &cutRead);
    load.ok = outcome == SlotLoad::loaded;
    load.superseded = outcome == SlotLoad::superseded;
    load.stopped = outcome == SlotLoad::failed && stopRequested();

    if (afterBoxFileRead)
        afterBoxFileRead (load.path);

    if (! load.superseded && ! load.stopped && BoxObjects::isBoxId (load.id))
    {
        if (const auto fileAfter = FileStamp::of (load.path); fileAfter != fileBefore)
        {
            load.fileChanged = true;
            lookAgainOnceSettled (job, load, fileAfter);
        }
        else if (load.ok && cutRead.has_value())
        {
            // A file that holds less than its header claims may be a copy that goes on.
            boxEdits.then ([this, id = load.id, path = load.path, read = *cutRead, reported = job.reported]
            {
                slotSync.fileCutShort (id, path, read, reported);
            });
        }
    }

    // A failure is remembered, so that the box is not loaded again and again for nothing while
    // its file stays as it was.
    if (outcome == SlotLoad::failed && ! load.stopped && BoxObjects::isBoxId (load.id))
    {
        FailedLoad failed { job.box, copyOfBox (copy), load.path, fileBefore };
        const juce::ScopedLock sl (context.sampleLock);
        std::swap (failedLoads[(size_t) load.id], failed);
    }

    return load;
}

void SampleLoader::lookAgainOnceSettled (const BoxJob& job, const BoxLoad& load, const FileStamp& fileAfter)
{
    // What was read is nobody's audio of the file: no later load shares it or the cache file
    // of its conversion, and the box is no longer taken for playing its file.
    if (load.ok)
    {
        juce::String key; // freed after the lock
        {
            const juce::ScopedLock sl (context.sampleLock);
            const auto& slot = context.getSample (load.id);

            if (&slot != &context.dummySlot && SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex))
                std::swap (key, context.sampleBuffers[(size_t) slot.bufferIndex].dspHash);
        }

        deleteBoxCacheFile (load.id);
    }

    boxEdits.then ([this, id = load.id, path = load.path, fileAfter, reported = job.reported]
    {
        slotSync.fileChangedWhileRead (id, path, fileAfter, reported);
    });
}

bool SampleLoader::reportBoxLoad (const juce::var& box, const BoxLoad& load)
{
    // The box of a superseded load is no longer there; a stopped load was cut short. Neither
    // marks the box or reports its file, so nothing loads again because of them.
    if (! load.tried || load.superseded || load.stopped)
        return false;

    boxEdits.edit (box, [ok = load.ok] (juce::DynamicObject& object)
    {
        if (ok)
            object.removeProperty (id_error);
        else
            object.setProperty (id_error, true);
    });

    if (! load.failed())
        return false;

    appendError (load.id, load.path);
    return true;
}

void SampleLoader::updateParams (int id, int vol, int pan, int out, bool, bool)
{
    const juce::ScopedLock sl (context.sampleLock);
    setVoiceParams (context, id, vol, pan, out);
}

void SampleLoader::applyParamsLocked (int id, const juce::var& box)
{
    setVoiceParams (context, id, BoxObjects::getVolume (box), BoxObjects::getPan (box), BoxObjects::getOut (box));
}

SampleLoader::SlotState SampleLoader::slotStateOf (int boxId, const juce::var& box)
{
    if (playsAudioOf (boxId, box))
        return SlotState::plays;

    if (! BoxObjects::isBoxId (boxId))
        return SlotState::needsLoad;

    FailedLoad failed, forgotten; // freed after the lock
    {
        const juce::ScopedLock sl (context.sampleLock);
        auto& entry = failedLoads[(size_t) boxId];

        // Another box at the id is not the one whose load failed.
        if (entry.box.getDynamicObject() == box.getDynamicObject())
            failed = entry;
        else
            std::swap (entry, forgotten);
    }

    const bool failedAsItIs = failed.box.isObject() && asksForSameAudio (box, failed.copy)
                           && failed.path == loadPathOf (box, SampleSettings::of (context.settings))
                           && FileStamp::of (failed.path) == failed.file;

    return failedAsItIs ? SlotState::loadFailed : SlotState::needsLoad;
}
