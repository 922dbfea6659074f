#pragma once

#include "analysis/SampleNameTools.h"
#include "samples/BoxEdits.h"
#include "samples/FileStamp.h"
#include "samples/LoaderThreads.h"
#include "samples/SampleBuffer.h"
#include "samples/SampleFile.h"
#include "samples/SampleHelpers.h"
#include "samples/SlotSync.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Context;

/** The background worker that brings audio into the engine.

    One task runs at a time on the thread "SampleLoader": load every box, reload one
    box, load a list of boxes, import files or folders as samples or loops, give boxes
    a new tempo, or empty the conversion cache. A request made while a task runs is
    refused: nothing is recorded and none of its callbacks is ever called. Completions
    reach the message thread as posted calls that own copies of their data. Loading all
    boxes or a list of boxes spreads them over helper threads, one thread per usable core in
    all and never more than files; the helpers end, and are joined, with the task.

    loadFileFromDisk, the file loading routine, may also run on other threads at the
    same time (the preview loader, the automatic loop conversion, the message thread):
    it decodes and converts outside the Context sample lock and holds the lock only to
    look into and change the voice table and the buffer pool.

    Box objects belong to the message thread. A request copies the boxes its task reads
    when it is made; the task reads only those copies, and what it changes in the boxes
    (error marks, tempos, imported files) and the clean-up after it reach the message
    thread through boxEdits, before the task's completion. The settings tree belongs to
    the message thread too: a request copies the settings its task reads (SampleSettings),
    and the forms of the calls below that take no SampleSettings are for the message thread.
*/
class SampleLoader : public juce::Thread
{
public:
    /** Task numbers. */
    enum Task
    {
        idle = 1, loadAll = 2, reloadOne = 3, loadList = 4, importSampleFiles = 5, importSampleFolder = 6,
        importLoopFiles = 7, importLoopFolder = 8, newTempo = 9, clearCacheFolder = 10
    };

    explicit SampleLoader (Context& context);
    ~SampleLoader() override;

    //==============================================================================
    // Requests (message thread). Each is refused while busy: it then returns false, records
    // nothing and never calls back, and the caller tries again later (see LoaderRetry).

    /** Task 3: loads `box` again; with force set its pooled audio and cache file are not reused. */
    bool reloadBox (const juce::var& box, bool force);

    /** Task 9: gives the listed boxes the tempo `bpm` and reloads them; false when busy or empty. */
    bool updateBpm (juce::Array<int> ids, int bpm, std::function<void()> done);

    /** Task 5: imports the files as sample boxes from `firstBox` on; false when busy or empty. */
    bool openSampleFile (int firstBox, juce::Array<juce::File> files,
                         std::function<void (SampleFile, juce::Array<int>)> callback);
    bool openSampleFolder (int firstBox, juce::String folder, std::function<void (SampleFile, juce::Array<int>)> callback);

    /** Task 7: imports the files as loop boxes from `firstBox` on; false when busy or empty. */
    bool openLoopFile (int firstBox, juce::Array<juce::File> files, std::function<void (SampleFile)> callback);
    bool openLoopFolder (int firstBox, juce::String folder, std::function<void (SampleFile)> callback);

    /** Task 2: loads every sample and loop box once the audio device is ready. The error log
        starts afresh: a project's load reports only its own boxes. */
    void loadAllBoxes();

    /** Task 4: loads the listed boxes. A failed load of one of those also in `reported` is shown
        at once (onReportedLoadFailed); those also in `afresh` are read from their files again,
        reusing no pooled audio and no cache file. */
    bool loadBoxes (juce::Array<int> ids, juce::Array<int> reported = {}, juce::Array<int> afresh = {});

    /** Task 10: deletes the conversion cache files from the cache folder. */
    bool clearCache();

    /** Stops a running task: asks it to stop, waits for its thread to end and clears busy
        and `cancelled`. The boxes a stopped load left are handed to slotSync, which loads
        those without their audio once the loader is free (or the pads show again). */
    void stopTask();

    /** Asks a running task to stop without waiting: sets `cancelled`, asks its thread to exit
        and raises the task's threads to the caller's priority, so that a wait for them ends
        soon even with every core busy. stopTask does this first. */
    void askToStop();

    /** Workers beside the task that read pool buffers outside the sample lock (the automatic
        loop conversion) register how to stop and join them; stopPoolReaders runs every one,
        so that the pool can be emptied. Message thread. */
    int addPoolReader (std::function<void()> stopAndJoin);
    void removePoolReader (int id);
    void stopPoolReaders();

    //==============================================================================
    // Progress, read by the user interface while a task runs.
    juce::String getTitle() const;
    juce::String getMessage() const;
    void setTitle (const juce::String& text);
    void setMessage (const juce::String& text);

    /** The lines of boxes whose file failed to load since the log was last taken. */
    juce::String getErrorLog() const;
    juce::String takeErrorLog();

    /** Called on the message thread after a list's load in which a reported box failed
        (loadBoxes), once the error log holds its line. */
    std::function<void()> onReportedLoadFailed;

    /** Names of imported files skipped by the last import for being too long. */
    juce::StringArray getSkippedFiles() const;

    /** File names (with extension) that the last import could not load: not audio, empty, or
        in a format it does not read. */
    juce::StringArray getFailedFiles() const;

    std::atomic<bool> busy { false };

    /** Tasks that were stopped before their end (by stopTask, or by `cancelled` and a
        request to exit); their completions never come. */
    std::atomic<int> stopCount { 0 };
    std::atomic<bool> cancelled { false };
    std::atomic<bool> audioReady { false };
    std::atomic<double> outputSampleRate { 44100.0 };
    std::atomic<int> outputBlockSize { 64 };

    /** Stops a slot's voice before its buffer is replaced; set by the sample mixer. */
    std::function<void (int slotId)> stopVoice;

    /** Called on the loading thread once a box's file has been read for its slot, before the
        file is looked at again; a test changes the file there as a copy under way would. */
    std::function<void (const juce::String& path)> afterBoxFileRead;

    /** Called on the thread that asks stopRequested, with its answer; a test counts the work
        that goes on after a stop. Set while no load runs. */
    std::function<void (bool stopping)> onStopCheck;

    //==============================================================================
    // Loading

    /** Decodes (or shares, or reads from the conversion cache) the file at `path`, applies
        the processing that `properties` ask for and binds a fresh voice slot `slotId` to it.
        True when the slot now plays audio from the pool. */
    bool loadFileFromDisk (const juce::String& path, int slotId, const juce::var& properties, bool force);

    /** A load asked for a box: the box object it was asked for, and the copy of it that the
        load reads (its file and sound settings). Such a load lands in the box's slot only while
        the box at that id in the project model asks for the audio the copy asks for, looked at
        under the sample lock each time the slot is touched; otherwise it changes nothing, and
        the slot is left to the box there now (SlotSync loads it once its change is made).

        A job may change its box (editJobBox): the copy at once, the box on the message thread
        soon after. Until such a change is made, the box still asks for what it asked before,
        and the load lands on that too. */
    struct BoxJob
    {
        juce::var box, copy;

        /** The job's own box changes: the copy as it was before each (oldest first), and how
            many the message thread has made. Written by the job's thread only. */
        struct OwnEdits
        {
            std::vector<juce::var> before;
            std::atomic<int> made { 0 };
        };

        std::shared_ptr<OwnEdits> ownEdits;

        bool reported = false; // a failure is shown at once (loadBoxes)
        bool afresh = false;   // read from the file again, whatever the pool or the cache holds
    };

    /** Any thread, for the thread that runs `job`: makes `copyChange` of the job's copy now and
        `boxChange` of its box on the message thread, the latter only while the box still names
        the file the copy named, so that a box given another file meanwhile keeps it whole. */
    void editJobBox (BoxJob& job, const std::function<void (juce::DynamicObject&)>& copyChange,
                     std::function<void (juce::DynamicObject&)> boxChange);
    void editJobBox (BoxJob& job, const std::function<void (juce::DynamicObject&)>& change);

    /** True when voice slot `slotId` plays the audio that `box` asks for: its buffer is the
        file at the box's path with the box's sound settings. Message thread. */
    bool playsAudioOf (int slotId, const juce::var& box);

    /** The file as it was read, when voice slot `slotId` plays audio read from a file that held
        less audio than its header claims; nothing otherwise. */
    std::optional<FileStamp> cutReadOf (int slotId) const;

    /** True when the calling thread (a framework thread, or a helper of this loader's task)
        was asked to exit, or a stop was requested: loads give up at their next check. */
    bool stopRequested() const;

    /** Bars of a loop lasting `seconds` at `bpm`, in the project's metre. */
    int getBarsNo (double bpm, double seconds, const SampleSettings& settings) const;

    /** Reads the file at `path` into `buffer` with the processing that `properties` ask for
        (from the conversion cache when it holds it). False when it cannot be read or a stop
        was requested. */
    bool decodeFile (const juce::String& path, const juce::var& properties, bool force, SampleBuffer& buffer);

    /** Decodes `file` into slot `slotId` and describes it for an import. With a `job`, the slot
        is the job's box's and the file lands in it only while that box is still there, as the
        load for a job does (a record with an error otherwise). */
    SampleFile parseSampleFile (const juce::File& file, int slotId);
    SampleFile parseSampleFile (const juce::File& file, int slotId, const SampleSettings& settings,
                                const BoxJob* job = nullptr);

    /** Loads one box: its file with its processing settings, then its gains and output.
        Message thread; another thread passes copies of the box and the settings made on
        the message thread. */
    bool loadBox (const juce::var& box);

    /** Loads `box` from `copy`, its properties as copied on the message thread, finding a
        relative path with `settings`. The box's error mark is set or cleared through boxEdits. */
    bool loadBox (const juce::var& box, const juce::var& copy, const SampleSettings& settings);
    bool loadBox (const BoxJob& job, const SampleSettings& settings);

    /** A copy of a box object that another thread may read (message thread). */
    static juce::var copyOfBox (const juce::var& box);

    /** The path a load of `box` reads, its stored file found with `settings`. */
    static juce::String loadPathOf (const juce::var& box, const SampleSettings& settings);

    /** Gains and output pair of a box's voice slots (its own and its extra voices). */
    void updateParams (int id, int vol, int pan, int out, bool = false, bool = false);

    /** The same from the box's "vol", "pan" and "out"; callers hold the sample lock. */
    void applyParamsLocked (int id, const juce::var& box);

    /** What the slot of box `boxId` holds against what `box`, the box there, asks for. */
    enum class SlotState
    {
        plays,       // the audio the box asks for
        loadFailed,  // something else, and this box's last load of that audio failed on the file as it is now
        needsLoad    // something else, or nothing
    };

    /** Message thread. */
    SlotState slotStateOf (int boxId, const juce::var& box);

    //==============================================================================
    // Processing of a decoded buffer, in place. Each looks at stopRequested every few
    // milliseconds of its work and gives up when it is set, leaving the buffer for the caller
    // to drop.

    /** Changes the length by tempoRatio (output / input) keeping the pitch, and shifts the
        pitch by `transpose` semitones keeping the length. The onset stays at frame 0. */
    void convertTempoAndTranspose (SampleBuffer& buffer, double tempoRatio, float transpose);

    /** The tempo ratio a box's conversion uses: `ratio` (its stored "tempoRatio"), made exact
        for a loop whose `frames` frames at `sampleRate` are whole bars ("length") at a tempo
        less than one away from its stored original tempo ("obpm"), so the converted loop fills
        its bars. */
    double loopFillRatio (const juce::var& properties, double ratio, int frames, double sampleRate) const;

    /** Varispeed: `speed` input frames per output frame. */
    void stretchSample (SampleBuffer& buffer, double speed);

    /** Resamples to targetSampleRate when the buffer's rate differs. */
    void fileConvert (SampleBuffer& buffer, double targetSampleRate);

    void applyLowPassFilter (SampleBuffer& buffer, float cutoff);
    void applyHighPassFilter (SampleBuffer& buffer, float cutoff);

    /** Makes every sample finite and holds it to a sane range (DecodeLimits::holdSamples). */
    void holdSamples (SampleBuffer& buffer);

    //==============================================================================
    // Keys and the conversion cache

    /** The text that identifies a decoded buffer with its processing settings. A converted
        loop's bars, original tempo and `beatsPerBar` (when not 0) are part of it: they decide
        the ratio that makes it fill its bars. */
    static juce::String formatSampleDSPHash (const juce::String& path, const juce::var& properties,
                                             int beatsPerBar = 0);

    /** SHA-256 of formatSampleDSPHash, 64 lowercase hex digits. */
    static juce::String getSampleDSPHash (const juce::String& path, const juce::var& properties, int beatsPerBar = 0);

    /** The key text of a conversion's cache file (source, time, transposition, tempo ratio,
        and a converted loop's bars as formatSampleDSPHash has them). */
    static juce::String formatCacheKey (const juce::File& file, const juce::var& properties, int beatsPerBar = 0);

    /** The cache file of the conversion that `properties` ask for. */
    juce::File getTargetCacheFile (const juce::File& file, const juce::var& properties) const;

    /** The modification time of `file` as the keys and cache file names hold it, in ms; 0
        when it names no existing file. */
    static juce::int64 keyTimeOf (const juce::File& file);

    /** The file at `path` changed on disk while its audio stayed as it was (its tags saved
        again, its mode, links or times changed): the pool's buffers of it, and the cache files
        of their conversions, take the names the file's time gives them now, so that what plays
        stays and the next load finds them; `keyTimeBefore` is the time their names hold
        (keyTimeOf before the change). The buffers read from the file itself take its `tags`,
        as a load would. Message thread. */
    void keepAudioOfChangedFile (const juce::String& path, juce::int64 keyTimeBefore, const juce::StringPairArray& tags);

    /** Writes a converted buffer to its cache file, unless the file exists. The file
        appears under its name only once it is complete. */
    void saveCacheData (const SampleBuffer& buffer, const juce::File& source, const juce::var& properties);

    /** Bytes in the files directly inside the cache folder. */
    juce::int64 getCacheSize() const;

    /** Deletes the cache file of the audio that slot `slotId` plays. */
    void deleteBoxCacheFile (int slotId);

    /** Forgets the cache files written so far (a box editor shows a box). Message thread. */
    void forgetWrittenCacheFiles();

    /** Deletes the cache files written for slot `slotId` since they were last forgotten, except
        the last one and the one the slot plays now: what the sound settings tried before left
        behind. The list is then empty. Message thread. */
    void deleteStaleCacheFiles (int slotId);

    /** The tempo, metre, key and box description that a file's `tags` give, into `buffer`. */
    static void takeTags (SampleBuffer& buffer, const juce::StringPairArray& tags);

    /** True for a file name the cache writes: a digest with ".wav", or its temporary form. */
    static bool isCacheFileName (const juce::String& fileName);

    /** The cache folder from the settings file. */
    juce::File getCacheFolder() const;

    //==============================================================================
    Context& context;
    SampleHelpers sampleHelpers;
    SampleNameTools nameTools;
    juce::AudioFormatManager formatManager;

    /** Box changes and clean-ups of the loader's threads, made on the message thread. */
    BoxEdits boxEdits;

    /** Loads the boxes that changes of the model left without their audio. */
    SlotSync slotSync { context, *this };

private:
    // Cache files written and the slots they were written for; loader threads add to it.
    juce::CriticalSection writtenLock;
    std::vector<std::pair<int, juce::String>> writtenCacheFiles;

    /** Adds the cache file that decoding `buffer` for `slotId` wrote to the list. */
    void noteCacheFileWritten (int slotId, const SampleBuffer& buffer);

    /** The cache file of the audio that slot `slotId` plays (empty when none), taken under the
        sample lock; `clear` also clears it from the pool entry. */
    juce::String slotCacheFile (int slotId, bool clear);

    /** How a load into a slot ended: a superseded load was for a box that is no longer the
        one at its id, and changed nothing. */
    enum class SlotLoad { loaded, failed, superseded };

    /** loadFileFromDisk, for `job`'s box when there is a job. `cutRead`, when given, is set to
        the file as it was read when the audio that lands was read from a file cut short. */
    SlotLoad loadIntoSlot (const juce::String& path, int slotId, const juce::var& properties, bool force, const BoxJob* job,
                           std::optional<FileStamp>* cutRead = nullptr);

    /** True when there is no job, or the box at the slot's id still asks for the job's audio;
        callers hold the sample lock. */
    bool isAskedFor (int slotId, const BoxJob* job) const;

    /** True while `model`, the box at a slot's id, asks for the audio that `job` loads: the
        same file with the same sound settings as the job's copy, or, while the job's own
        changes of that very box wait for the message thread, what it asked for before them.
        Reads only the boxes' properties, so a caller may hold the sample lock. */
    static bool isStillAskedFor (const juce::var& model, const BoxJob& job);

    /** True when the two boxes are sound boxes that ask for the same audio: the same stored
        file and the same settings that decide its processing. */
    static bool asksForSameAudio (const juce::var& a, const juce::var& b);

    /** A box's load that failed: the box object, the copy it loaded from, and its file as the
        load began. */
    struct FailedLoad
    {
        juce::var box, copy;
        juce::String path;
        FileStamp file;
    };

    /** By box id, under the sample lock: the last load that failed (not stopped), until a load
        lands in that box's slot or another box object is found at the id. */
    std::vector<FailedLoad> failedLoads;

    /** Deletes `path` when it is a file the cache wrote, inside the cache folder. */
    void deleteOwnCacheFile (const juce::String& path) const;

    void run() override;
    void runTask();
    void endTask();
    bool shouldStop() const;
    bool startTask (Task newTask, juce::Array<int> boxesToHold);
    static juce::Array<int> allBoxIds();
    void releaseHeldBoxes(); // once the task's box changes are made
    void lookAgainAtStoppedBoxes(); // a stopped task's boxes go to slotSync
    void doLoadAll();
    void doLoadList();
    bool loadListedBoxes(); // false when stopped
    static int helperThreadsFor (int groups);
    void doUpdateBpm();
    void doClearCache();
    void doOpenFolder();
    void doOpenSampleFile();
    void doOpenLoopFile();
    void appendError (int id, const juce::String& path);
    void cleanUpAfterTask();

    /** What loading one box came to. `tried` is false for a box that has nothing to load;
        a superseded or stopped load neither failed nor loaded. */
    struct BoxLoad
    {
        bool tried = false, ok = false, superseded = false, stopped = false;
        bool fileChanged = false; // while it was read: not the last word
        int id = 0;
        juce::String path;

        bool failed() const noexcept { return tried && ! ok && ! superseded && ! stopped; }
    };

    BoxLoad loadBoxFile (const BoxJob& job, const SampleSettings& settings);
    void lookAgainOnceSettled (const BoxJob& job, const BoxLoad& load, const FileStamp& fileAfter);
    /** Marks or clears the box and logs a failure; true for a failure. */
    bool reportBoxLoad (const juce::var& box, const BoxLoad& load);

    // The loader whose task the calling thread helps with, if any.
    static thread_local const SampleLoader* helpingLoader;

    void setJobs (const juce::Array<int>& ids, const juce::Array<int>& reported = {}, const juce::Array<int>& afresh = {});
    void captureImportBoxes (int firstBox);
    int nextFreeBox (int id) const;

    enum class ImportCheck { fits, tooLong, unreadable };
    ImportCheck checkImport (const juce::File& file);
    SampleFile importInto (const juce::File& file, int box, int firstBox, bool& skipped);
    void skip (const juce::File& file);
    bool importFiles (BoxType type, SampleFile& result, juce::Array<int>& ids); // false when stopped

    // Request inputs, written by the requester before the thread starts and read only by it.
    std::function<void()> onBpmUpdated;
    std::function<void (SampleFile)> onFileLoaded;
    std::function<void (SampleFile, juce::Array<int>)> onSamplesLoaded;
    juce::Array<juce::File> files;
    Task task = idle;
    std::vector<BoxJob> jobs;          // the boxes of a load, reload or tempo task
    juce::Array<int> heldBoxes;         // the box ids the task holds (Context::holdBoxes)
    std::vector<juce::var> importBoxes; // by box id: the boxes when an import was requested
    std::vector<bool> importEmpty;      // by box id: empty when an import was requested
    juce::var firstBoxCopy;             // the first import box as it was
    SampleSettings taskSettings;        // the settings when the task was requested
    juce::String folderPath;
    int currentBox = 0;
    int targetBpm = 0;
    std::atomic<bool> forceReload { false };
    std::function<void()> completion; // the finished task's completion, posted after endTask

    mutable juce::CriticalSection textLock; // title, message, errorLog, skippedFiles, failedFiles

    LoaderThreads::Group taskThreads; // the task's thread and its helpers

    std::vector<std::pair<int, std::function<void()>>> poolReaders; // message thread
    int lastPoolReader = 0;
    juce::String title, message, errorLog;
    juce::StringArray skippedFiles, failedFiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleLoader)
};
