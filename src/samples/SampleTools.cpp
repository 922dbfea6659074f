/*
 * Imports files and folders into boxes, turns boxes from sample to loop and back, and finds loops
 * among sample boxes on a worker thread. A dialog's result goes through filesChosen or
 * folderChosen to requestImport, which asks the loader. autoConvertToLoopsAsync copies boxes and
 * settings on the message thread, holds the boxes and starts runConversion on the worker. The
 * worker changes its copies and passes the box changes to the loader; a completion on the message
 * thread then clears running. stopConversion has to join the old worker before a new one starts,
 * and runNumber tells a stopped run's completion from a current one.
 */
#include "samples/SampleTools.h"

#include "engine/SamplePlayerProcessor.h"
#include "samples/LoaderThreads.h"
#include "samples/MetadataWriter.h"
#include "state/ChooserFolder.h"
#include "state/Context.h"
#include "state/Ids.h"

#include <cmath>

namespace
{
    const juce::String audioPattern ("*.wav;*.aif;*.aiff;*.mp3;*.ogg;*.caf");
    const juce::String folderDialogTitle ("Please select the folder you want to load...");
}

SampleTools::SampleTools (Context& c, SamplePlayerProcessor& p)
    : context (c),
      player (p),
      loader (p.sampleLoader),
      sampleHelpers (c)
{
    poolReaderId = loader.addPoolReader ([this] { stopConversion(); });
}

SampleTools::~SampleTools()
{
    stopTimer();
    // The loader's callback holds a raw pointer to this object, so it is taken back before the
    // object goes.
    loader.removePoolReader (poolReaderId);

    // Quitting during a run: the worker stops before its next box and is joined here.
    running = false;
    stopConversion();
}

void SampleTools::stopConversion()
{
    // Raised even when no worker is left to join: a completion already posted but not yet
    // delivered then finds another number and makes no changes.
    ++runNumber;
    cancelRequested = true;

    if (worker.joinable())
    {
        // Raised to this thread's priority, the worker reaches its next check soon even with
        // every core busy.
        workerThreads.raiseToCaller();
        worker.join();
    }

    workerThreads.lowerNewMembers();
    // Cleared only after the join: cleared sooner, the worker could miss the request and go on to
    // its next box; left set, it would end the next run at its first box.
    cancelRequested = false;
}

void SampleTools::showSpinner (const juce::String& title, const juce::String& message)
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("title", title);
    payload->setProperty ("message", message);
    context.modalEvents.next (ModalTypes::spinnerShow, juce::JSON::toString (juce::var (payload), true));
}

void SampleTools::launch (const juce::String& spinnerTitle, const juce::String& dialogTitle, const juce::String& pattern,
                          bool folders, std::function<void (const juce::FileChooser&)> done)
{
    showSpinner (spinnerTitle, {});

    // The chooser is a member because launchAsync returns at once, while the dialog needs the
    // object until the user has answered.
    fileChooser = std::make_unique<juce::FileChooser> (dialogTitle, ChooserFolder::existingOrHome (getLastLoopFolder()),
                                                       pattern, true, false);

    const int flags = folders ? juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories
                              : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::canSelectMultipleItems;

    fileChooser->launchAsync (flags, [safe = juce::WeakReference<SampleTools> (this), done] (const juce::FileChooser& chooser)
    {
        if (safe != nullptr)
            done (chooser);
    });
}

void SampleTools::openSampleFile (int box, std::function<void (SampleFile)> callback)
{
    launch ("Opening samples", "Select sample audio file ...", audioPattern, false,
            [this, box, callback] (const juce::FileChooser& chooser) { filesChosen (false, box, chooser.getResults(), callback); });
}

void SampleTools::openLoopFile (int box, std::function<void (SampleFile)> callback)
{
    launch ("Opening loops", "Select loop audio file ...", audioPattern, false,
            [this, box, callback] (const juce::FileChooser& chooser) { filesChosen (true, box, chooser.getResults(), callback); });
}

void SampleTools::openSampleDirectory (int box, std::function<void (SampleFile, juce::Array<int>)> callback)
{
    launch ("Opening sample folder", folderDialogTitle, {}, true,
            [this, box, callback] (const juce::FileChooser& chooser) { folderChosen (false, box, chooser.getResult(), callback); });
}

void SampleTools::openLoopDirectory (int box, std::function<void (SampleFile)> callback)
{
    // The loop callback takes no box ids, so it is wrapped to fit folderChosen; the array dropped
    // here is empty for loops.
    auto forward = [callback] (SampleFile record, juce::Array<int>) { if (callback) callback (record); };
    launch ("Opening loop folder", folderDialogTitle, {}, true,
            [this, box, forward] (const juce::FileChooser& chooser) { folderChosen (true, box, chooser.getResult(), forward); });
}

bool SampleTools::filesChosen (bool loop, int box, const juce::Array<juce::File>& results,
                               std::function<void (SampleFile)> callback)
{
    setLastLoopFolder (results);

    // A cancelled dialog gives an empty list. The caller still gets its callback, with a default
    // record, and the result is true because the loader refused nothing.
    if (results.isEmpty())
    {
        if (callback)
            callback (SampleFile());
        return true;
    }

    // All that the import needs is copied into the request, so it can be asked again after this
    // call has returned. It holds this object by pointer and must not outlive it.
    auto request = [this, loop, box, results, callback]
    {
        if (loop)
            return loader.openLoopFile (box, results, [callback] (SampleFile record) { if (callback) callback (record); });

        return loader.openSampleFile (box, results, [callback] (SampleFile record, juce::Array<int>) { if (callback) callback (record); });
    };

    return requestImport (std::move (request));
}

bool SampleTools::folderChosen (bool loop, int box, const juce::File& result,
                                std::function<void (SampleFile, juce::Array<int>)> callback)
{
    // A cancelled dialog gives an empty File. That, or a path that is not a folder, is answered
    // with a default record and leaves the stored folder as it was.
    if (result.getFullPathName().isEmpty() || ! result.isDirectory())
    {
        if (callback)
            callback (SampleFile(), {});
        return true;
    }

    setLastLoopFolder (result);

    // The path as it stands: a backslash is a file-name character here, not a separator.
    const auto path = result.getFullPathName();

    auto request = [this, loop, box, path, callback]
    {
        if (loop)
            return loader.openLoopFolder (box, path, [callback] (SampleFile record) { if (callback) callback (record, {}); });

        return loader.openSampleFolder (box, path, [callback] (SampleFile record, juce::Array<int> ids) { if (callback) callback (record, ids); });
    };

    return requestImport (std::move (request));
}

bool SampleTools::requestImport (std::function<bool()> request)
{
    if (request())
        return true;

    // Refused by the busy loader: the owner may try the same request again later.
    if (onImportRefused)
        onImportRefused (std::move (request));

    return false;
}

juce::File SampleTools::getLastLoopFolder()
{
    const auto value = context.settings.getProperty (id_lastLoopFolder).toString();

    // Backslashes are file-name characters here: a folder with one in its name is still a folder.
    if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
    {
        const juce::File folder (value);
        // A stored folder that no longer exists gives an empty File, not the documents folder, and
        // the setting is kept; launch passes the result through existingOrHome.
        return folder.isDirectory() ? folder : juce::File();
    }

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (documents.getFullPathName().isEmpty() || ! documents.isDirectory())
        return {};

    context.settings.setProperty (id_lastLoopFolder, documents.getFullPathName(), nullptr);
    return documents;
}

void SampleTools::setLastLoopFolder (const juce::Array<juce::File>& files)
{
    if (! files.isEmpty())
        setLastLoopFolder (files.getFirst());
}

void SampleTools::setLastLoopFolder (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;

    // The parent is stored for a chosen folder too: picking /music/loops stores /music, so the
    // next dialog opens where that folder is listed.
    const auto parent = file.getParentDirectory().getFullPathName();

    if (parent.isNotEmpty())
        context.settings.setProperty (id_lastLoopFolder, parent, nullptr);
}

//==============================================================================
juce::var SampleTools::boxAt (int box)
{
    const juce::ScopedLock sl (context.sampleLock);
    return BoxObjects::getBoxById (context.data, box);
}

int SampleTools::convertSBox (int boxId, BoxType newType)
{
    const auto box = boxAt (boxId);
    auto* object = box.getDynamicObject();

    if (object == nullptr || ! object->hasProperty (id_type))
        return 3;

    const int type = BoxObjects::getType (box);

    if (! BoxObjects::isSoundType (type))
        return 3;

    if (type == (int) newType)
        return 1;

    player.stopNow (boxId);

    if (newType == BoxType::sample)
    {
        // tempoRatio is not among the removed keys: it stays with the box, and the way back to a
        // loop reads it to work out bpm.
        context.changeBox (box, [] (juce::DynamicObject& o)
        {
            o.setProperty (id_type, (int) BoxType::sample);

            for (const auto* key : { &id_length, &id_loop, &id_group, &id_obpm, &id_bpm })
                o.removeProperty (*key);
        });

        return 1;
    }

    const auto full = sampleHelpers.getFileFullPath (box[id_filePath].toString());

    if (full.isEmpty() || ! juce::File::isAbsolutePath (full))
        return 3;

    // Decoded into a slot of its own: a preview playing meanwhile goes on.
    const auto record = loader.parseSampleFile (juce::File (full), conversionSlotId);
    player.removeVoice (conversionSlotId);

    // A file that cannot be parsed, or has no tempo, leaves the box as it was: its kind
    // changes only once the loop properties are known.
    if (record.error || record.obpm <= 0)
        return 3;

    const int fileTempo = record.obpm;
    int tempo = fileTempo;
    bool changed = false;

    if (object->hasProperty (id_tempoRatio))
    {
        // The box's bpm is the file's tempo divided by its ratio. 120 at ratio 1.5 gives 80, and
        // as 120 / 80 is 1.5 again, the loaded audio stays valid. 100 at ratio 3 gives 33, whose
        // ratio is 3.03; the limit below lifts it to 40, so 2.5 is stored and 2 returned.
        const double ratio = BoxObjects::getTempoRatio (box);

        if (ratio != 1.0)
        {
            const double t = std::round (fileTempo / ratio);
            // A ratio of 0 divides to infinity, which has no int value, so the file's tempo is
            // used instead. The limit keeps the cast in range and the tempo at 1 or more, as it is
            // a divisor below.
            tempo = std::isfinite (t) ? (int) juce::jlimit (1.0, 100000.0, t) : fileTempo;
        }

        changed = (double) fileTempo / tempo != ratio;

        if (tempo < 40 || tempo > 200)
        {
            tempo = juce::jlimit (40, 200, tempo);
            changed = true;
        }
    }

    context.changeBox (box, [&record, fileTempo, tempo] (juce::DynamicObject& o)
    {
        o.setProperty (id_type, (int) BoxType::loop);
        o.setProperty (id_length, record.bars);
        o.setProperty (id_loop, record.loop);
        o.setProperty (id_group, record.group);
        // Worked out from the rounded and limited tempo, not carried over from the box, so that
        // obpm, bpm and the ratio agree.
        o.setProperty (id_tempoRatio, (double) fileTempo / tempo);
        o.setProperty (id_obpm, fileTempo);
        o.setProperty (id_bpm, tempo);
    });

    return changed ? 2 : 1;
}

//==============================================================================
void SampleTools::autoConvertToLoopsAsync (juce::Array<int> boxIds, std::function<void()> onDone)
{
    const juce::WeakReference<SampleTools> safe (this);

    if (running.exchange (true))
    {
        // onDone is posted rather than called, so it arrives after this function has returned, as
        // it does for a run that starts.
        juce::MessageManager::callAsync ([safe, onDone] { if (safe != nullptr && onDone) onDone(); });
        return;
    }

    // Counted in for the whole run, so no clean-up removes the slots and buffers it reads;
    // its boxes are held until its box changes are made, so none of them moves meanwhile.
    ++context.loadingCount;
    context.holdBoxes (boxIds);

    // The worker of the last run has ended; it is joined here.
    stopConversion();

    // Posted after the run's box changes, through the loader's queue, which outlives this object.
    auto release = [this, boxIds]
    {
        loader.boxEdits.then ([&ctx = context, boxIds] { ctx.releaseBoxes (boxIds); });
    };

    // The result reaches the message thread only while this object lives.
    auto finish = [safe, onDone, run = runNumber] (juce::Array<int> loops, const SampleSettings& settings)
    {
        juce::MessageManager::callAsync ([safe, onDone, loops, settings, run]
        {
            if (safe == nullptr)
                return;

            // Cleared here and not at the worker's end, so no new run starts between the end of
            // the worker and the handling of its result. It comes before the run number check
            // because a stopped run must free the way as well.
            safe->running = false;

            // A stopped run's boxes may belong to a project that has been replaced since.
            if (run != safe->runNumber)
            {
                if (onDone)
                    onDone();

                return;
            }

            // The worker loaded the run's boxes again: voices of them in other groups play that audio.
            safe->context.repointExtraVoices();
            safe->followTempoChange (loops, settings);

            if (onDone)
                onDone();
        });
    };

    try
    {
        // The worker reads copies of the boxes and the settings, made here on the message thread.
        worker = std::thread ([this, boxes = copyBoxes (boxIds), settings = SampleSettings::of (context.settings), finish,
                               release]() mutable
        {
            const LoaderThreads::Group::Member member (workerThreads);

            // A stop of the run reaches the load of its box too.
            const LoaderThreads::StopFlag stop (cancelRequested);

            // The ids are noted before the run because runConversion changes the types in the
            // copies; madeLoops compares the two states afterwards.
            juce::Array<int> samples;

            for (const auto& entry : boxes)
                if (BoxObjects::isType (entry.copy, BoxType::sample))
                    samples.add (entry.id);

            // An exception leaving the thread function would end the process. Caught here, it
            // still lets the count, the hold and the completion be settled, and boxes converted
            // before it are still reported.
            try
            {
                runConversion (boxes, settings);
            }
            catch (...)
            {
            }

            --context.loadingCount;
            release();
            finish (madeLoops (boxes, samples), settings);
        });
    }
    catch (const std::system_error&)
    {
        // No worker was started, so its closing steps are done here: the count, the hold and a
        // completion without loops, which also sets running back to false.
        --context.loadingCount;
        release();
        finish ({}, {});
    }
}

// Finds the boxes that changed kind during the run. With 3 and 7 samples at the start, 9 a loop
// already, and 7 and 9 loops now, the result is 7 alone.
juce::Array<int> SampleTools::madeLoops (const std::vector<RunBox>& boxes, const juce::Array<int>& samples)
{
    juce::Array<int> loops;

    for (const auto& entry : boxes)
        if (samples.contains (entry.id) && BoxObjects::isType (entry.copy, BoxType::loop))
            loops.add (entry.id);

    return loops;
}

void SampleTools::followTempoChange (const juce::Array<int>& loops, const SampleSettings& settings)
{
    // The run loaded its loops at the tempo of its request. A tempo change made meanwhile
    // skipped them (they were sample boxes then), so they get the conversion now.
    if (loops.isEmpty() || ! settings.autoConvertTempo)
        return;

    // The settings passed in are the copy made at the start of the run; a tempo that was changed
    // and set back meanwhile compares equal and needs nothing.
    const auto now = SampleSettings::of (context.settings);

    if (! now.autoConvertTempo || now.bpm == settings.bpm)
        return;

    for (auto id : loops)
        newTempoBoxes.addIfNotAlreadyThere (id);

    startNewTempo();
}

// Tries once to hand the waiting loops to the loader, and comes back through timerCallback after
// 100 ms while it is busy. Settings and boxes are read afresh on each try, so the conversion goes
// to the tempo of that moment. The list is emptied when the loader takes it or when nothing is
// left to convert.
void SampleTools::startNewTempo()
{
    stopTimer();

    const auto now = SampleSettings::of (context.settings);
    const int tempo = now.bpm;

    if (! now.autoConvertTempo || tempo < 40 || tempo > 200)
    {
        newTempoBoxes.clear();
        return;
    }

    // The box changes of the run are made first, so its boxes are loops here.
    loader.boxEdits.applyPending();
    juce::Array<int> ids;

    for (auto id : newTempoBoxes)
        if (BoxObjects::isLoopAtOtherTempo (boxAt (id), tempo))
            ids.add (id);

    if (ids.isEmpty())
    {
        newTempoBoxes.clear();
        return;
    }

    const juce::WeakReference<SampleTools> safe (this);

    auto done = [safe]
    {
        if (safe == nullptr)
            return;

        safe->context.repointExtraVoices();
        safe->context.updateTimes();
        safe->context.modalEvents.next (ModalTypes::projectRefresh);
    };

    // A busy loader (the conversion of the tempo change itself, say) is asked again shortly.
    if (loader.updateBpm (ids, tempo, std::move (done)))
        newTempoBoxes.clear();
    else
        startTimer (100);
}

void SampleTools::timerCallback()
{
    startNewTempo();
}

// Cuts the buffer into windows and measures peak and rms of the mono mix in each. With 128
// windows, 1000 frames give a hop of 7: the first 127 windows cover 889 frames and the last takes
// the other 111. 100 frames give a hop of 1, and the windows from 100 on stay unfilled.
SampleTools::AudioEnvelope SampleTools::buildEnvelope (const SampleBuffer& buffer)
{
    AudioEnvelope env;
    const int channels = buffer.audio.getNumChannels();
    const int frames = std::min (buffer.length, buffer.audio.getNumSamples());

    if (channels < 1 || frames < 1)
        return env;

    constexpr int windows = MediaExplorerParser::envelopeSize;
    const int hop = std::max (1, frames / windows);

    for (int w = 0; w < windows; ++w)
    {
        const int from = w * hop;
        const int to = w == windows - 1 ? frames : std::min (frames, from + hop);

        if (from >= frames)
            break;

        float peak = 0.0f;
        double squares = 0.0;

        for (int i = from; i < to; ++i)
        {
            float sum = 0.0f;

            for (int ch = 0; ch < channels; ++ch)
                sum += buffer.audio.getSample (ch, i);

            // The channels are averaged with their signs, so opposite ones cancel: 0.5 and -0.5
            // give 0.
            const float mono = sum / (float) channels;
            peak = std::max (peak, std::abs (mono));
            squares += (double) mono * mono;
        }

        env.peak[(size_t) w] = peak;
        env.rms[(size_t) w] = (float) std::sqrt (squares / (to - from));
    }

    for (auto* values : { &env.peak, &env.rms })
    {
        // Each curve is scaled by its own maximum, so its highest window becomes 1 and the file's
        // level drops out: with a top of 0.25, 0.1 becomes 0.4. Silence has a top of 0 and is left
        // alone, as dividing would give NaN.
        const float top = *std::max_element (values->begin(), values->end());

        if (top > 0.0f)
            for (auto& v : *values)
                v /= top;
    }

    env.valid = true;
    return env;
}

// Goes through the evidence that needs no decoding here: embedded description, media database,
// then name and length. The first that settles the matter returns; undecided sends runConversion
// on to parse the file and measure it.
SampleTools::Verdict SampleTools::quickVerdict (int box, const juce::String& fullPath, const SampleSettings& settings)
{
    juce::String embedded;
    double seconds = 0.0;
    {
        const juce::ScopedLock sl (context.sampleLock);
        const auto& slot = context.getSample (box);

        // Without a pool entry the text stays empty and seconds stays 0, so neither length test
        // below can answer loop.
        if (SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex))
        {
            const auto& buffer = context.sampleBuffers[(size_t) slot.bufferIndex];
            embedded = buffer.embeddedData;

            if (buffer.sampleRate > 0.0)
                seconds = buffer.audio.getNumSamples() / buffer.sampleRate;
        }
    }

    // The program's own description is trusted first, then the media explorer's analysis.
    const auto description = MetadataWriter::parseMetadataJson (embedded);

    if (description.isObject() && description.hasProperty (id_type))
    {
        if (description[id_type].toString() == "sample")
            return Verdict::sample;
        if (description[id_type].toString() == "loop")
            return Verdict::loop;
    }

    MediaDatabase::Record record;

    if (context.mediaDatabase.lookup (juce::File (fullPath), record) && record.data.parsed)
        return record.data.isLoop ? Verdict::loop : Verdict::sample;

    const auto info = nameTools.getNameInfo (fullPath, settings.bpm);
    const int tempo = info.bpm;

    if (tempo >= 40 && tempo <= 200 && seconds > 0.0)
    {
        // A bar is counted as four beats and lasts 240 / tempo seconds, 2 s at 120. 8.001 s are
        // 4.0005 bars, 0.0125 % off a whole number, and pass the 0.03 % limit; 8.01 s are 0.125 %
        // off and do not.
        const double bars = seconds / (240.0 / tempo);
        const double whole = std::round (bars);

        if (whole >= 1.0 && std::abs (bars - whole) / bars <= 0.0003)
            return Verdict::loop;
    }

    // The name marks a loop but gives no tempo to check the length against, so 1.2 s or more is
    // enough; anything shorter stays undecided.
    if (info.isLoop && tempo == 0 && seconds >= 1.2)
        return Verdict::loop;

    return Verdict::undecided;
}

std::vector<SampleTools::RunBox> SampleTools::copyBoxes (const juce::Array<int>& boxIds)
{
    std::vector<RunBox> boxes;

    for (auto id : boxIds)
    {
        const auto box = boxAt (id);
        boxes.push_back ({ { box, SampleLoader::copyOfBox (box), {} }, id });
    }

    return boxes;
}

// One change serves both the copy and the box. The box's part can be carried out after this
// returns, so the change has to own what it captures. convertToLoop needs two different changes
// and calls editJobBox itself.
void SampleTools::editBox (RunBox& entry, std::function<void (juce::DynamicObject&)> change)
{
    loader.editJobBox (entry, change);
}

// The parse before this call filled the box's slot from the file, so a box with any of these keys
// needs its own load again. The first key found does it, and the return keeps further keys from
// repeating the load.
void SampleTools::reloadIfProcessed (RunBox& entry, const SampleSettings& settings)
{
    for (const auto* key : { &id_tempoRatio, &id_transpose, &id_stretch, &id_lpf, &id_hpf })
    {
        if (BoxObjects::hasKey (entry.copy, *key))
        {
            loader.loadBox (entry, settings);
            return;
        }
    }
}

void SampleTools::convertToLoop (RunBox& entry, const juce::String& fullPath, const SampleSettings& settings)
{
    const auto record = loader.parseSampleFile (juce::File (fullPath), entry.id, settings, &entry);

    // A file that fails to load leaves the box a sample box, with its own sound back.
    if (record.error)
    {
        loader.loadBox (entry, settings);
        return;
    }

    // The copy's path follows the run's settings; the box's follows the settings on the
    // message thread when the edit is made. The loader's helpers: a posted edit may outlive
    // this object, never the loader.
    loader.editJobBox (entry,
                       [&record, &settings] (juce::DynamicObject& copy)
                       {
                           SampleHelpers::updateSBox (juce::var (&copy), record, BoxType::loop, true, settings);
                       },
                       [helpers = &loader.sampleHelpers, record] (juce::DynamicObject& object)
                       {
                           // The record is held by value here, as this change may run after
                           // convertToLoop has returned; the one for the copy runs at once and can
                           // use references.
                           helpers->updateSBox (juce::var (&object), record, BoxType::loop, true);
                       });

    reloadIfProcessed (entry, settings);
}

// Blocks the message thread until the run is over, so no tempo change made there can come in
// between, and neither a completion nor followTempoChange is needed.
void SampleTools::autoConvertToLoops (const juce::Array<int>& boxIds)
{
    auto boxes = copyBoxes (boxIds);
    runConversion (boxes, SampleSettings::of (context.settings));
}

// Decides box by box whether a sample is a loop; then runTempoStep goes over all boxes, so that
// loops found here and boxes that were loops already both come to the project tempo. The type
// checks read the copies, which convertToLoop has changed by then. A stop request skips the tempo
// step too.
void SampleTools::runConversion (std::vector<RunBox>& boxes, const SampleSettings& settings)
{
    auto fullPathOf = [&settings] (const RunBox& entry, bool& isSample)
    {
        isSample = BoxObjects::isType (entry.copy, BoxType::sample);
        return settings.fullPath (entry.copy[id_filePath].toString());
    };

    for (auto& entry : boxes)
    {
        if (cancelRequested.load())
            return;

        const auto box = entry.id;
        bool isSample = false;
        const auto fullPath = fullPathOf (entry, isSample);

        if (! isSample || fullPath.isEmpty() || ! juce::File::isAbsolutePath (fullPath))
            continue;

        switch (quickVerdict (box, fullPath, settings))
        {
            case Verdict::loop:      convertToLoop (entry, fullPath, settings); continue;
            case Verdict::sample:    continue;
            case Verdict::undecided: break;
        }

        const auto again = fullPathOf (entry, isSample);

        if (! isSample || again.isEmpty())
            continue;

        const auto record = loader.parseSampleFile (juce::File (again), box, settings, &entry);

        if (record.error)
        {
            loader.loadBox (entry, settings);
            continue;
        }

        // The pool entry stays put while this run is counted in (no clean-up frees it), so
        // the envelope is read outside the sample lock, which the audio thread needs.
        SampleBuffer view;
        {
            const juce::ScopedLock sl (context.sampleLock);
            const auto& slot = context.getSample (box);

            if (SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex))
            {
                const auto& audio = context.sampleBuffers[(size_t) slot.bufferIndex].audio;
                // Refers to the pool's samples without copying them. The const_cast only satisfies
                // the signature: buildEnvelope takes the view as const and just reads it.
                view.audio.setDataToReferTo (const_cast<float* const*> (audio.getArrayOfReadPointers()),
                                             audio.getNumChannels(), audio.getNumSamples());
                view.length = audio.getNumSamples();
            }
        }

        // If the slot had no pool entry, the view has no channels and decideLoop gets an envelope
        // that is not valid.
        const auto env = buildEnvelope (view);
        const auto info = nameTools.getNameInfo (again, settings.bpm);

        if (MediaExplorerParser::decideLoop (record.seconds, again, info, record.bpm, record.acidTempo, env))
            convertToLoop (entry, again, settings);
        else
            reloadIfProcessed (entry, settings);
    }

    runTempoStep (boxes, settings);
}

void SampleTools::runTempoStep (std::vector<RunBox>& boxes, const SampleSettings& settings)
{
    if (! settings.autoConvertTempo)
        return;

    const int projectTempo = settings.bpm;

    // The project tempo is the divisor of the ratio below, so it has to be above 0.
    if (projectTempo <= 0)
        return;

    for (auto& entry : boxes)
    {
        if (cancelRequested.load())
            return;

        const int obpm = BoxObjects::getInt (entry.copy, id_obpm, 0);

        if (! BoxObjects::isType (entry.copy, BoxType::loop) || obpm <= 0 || obpm == projectTempo)
            continue;

        // A loop of 120 bpm in a project at 100 gets ratio 1.2 and bpm 100, the same relation that
        // convertSBox uses. obpm stays, so a later tempo change starts from the file's own tempo
        // again.
        editBox (entry, [obpm, projectTempo] (juce::DynamicObject& object)
        {
            object.setProperty (id_tempoRatio, (double) obpm / projectTempo);
            object.setProperty (id_bpm, projectTempo);
        });

        // Comes after the edit because the load works from the copy, which holds the new ratio by
        // now.
        loader.loadBox (entry, settings);
    }
}
