#include "app/PluginProcessor.h"
#include "app/PluginEditor.h"

#include "app/Instances.h"
#include "app/StartupTimes.h"
#include "diagnostics/TestLoops.h"
#include "diagnostics/ToolsTest.h"
#include "samples/DecodeLimits.h"
#include "state/BoxObjects.h"
#include "state/Ids.h"
#include "state/PlayerEvents.h"
#include "state/ProgramData.h"
#include "state/SafeJson.h"
#include "ui/theme/Themes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The built-in diagnostics live in the static library, whose linker keeps only what the app
// names: naming them here keeps the note-name test registered and the reference rows in the app.
[[gnu::used]] const void* const builtInDiagnostics[] {
    reinterpret_cast<const void*> (&ToolsTest::getRegisteredInstance),
    reinterpret_cast<const void*> (&TestLoops::getInstance)
};

// Templates of new boxes, parsed afresh for every processor.
constexpr const char* lastNoteJson = R"({"type":1,"color":14,"preset":1,"name":"CR 1","no":49,"group":1})";
constexpr const char* lastBeatJson = R"({"type":2,"color":1,"name":"New","group":1,"loop":true,)"
                                     R"("data":{"g":[{"n":36,"d":[]},{"n":38,"d":[]},{"n":50,"d":[]},{"n":45,"d":[]}]}})";
constexpr const char* lastSampleJson = R"({"type":5,"color":1,"out":0,"filePath":"","name":"New","icon":0,)"
                                       R"("vol":100,"pan":0,"id":0,"loop":true,"length":0})";
constexpr const char* lastLoopJson = R"({"type":5,"color":1,"out":0,"filePath":"","name":"New","icon":0,"vol":100,)"
                                     R"("pan":0,"id":56,"group":1,"loop":true,"length":1,"enableVel":false,"bpm":100})";

// Largest MIDI output of one block: a full LED queue, a full note queue and every scheduled beat
// and preview note going on and off, at 16 bytes an event.
constexpr size_t midiOutBytes = (LaunchpadOut::queueSize + ControllerPanelProcessor::noteQueueCapacity
                                 + 2 * BeatPlayerProcessor::maxScheduledNotes
                                 + 2 * BeatTestPlayerProcessor::maxScheduledNotes) * 16;

juce::Identifier numbered (const char* prefix, int n, const char* suffix = "")
{
    return juce::Identifier (juce::String (prefix) + juce::String (n) + suffix);
}

float toFloatMirror (const juce::var& value) noexcept
{
    const auto v = (double) value;
    constexpr auto limit = (double) std::numeric_limits<float>::max();
    return std::isnan (v) ? 0.0f : (float) juce::jlimit (-limit, limit, v);
}
} // namespace

//==============================================================================
ZBAudioProcessor::BusesProperties ZBAudioProcessor::makeBuses()
{
    BusesProperties buses;

    for (int i = 1; i <= numOutputPairs; ++i)
        buses = buses.withOutput ("Output " + juce::String (i), juce::AudioChannelSet::stereo(), true);

    return buses;
}

const std::vector<juce::Identifier>& ZBAudioProcessor::getStateSettingIds()
{
    static const std::vector<juce::Identifier> ids = []
    {
        std::vector<juce::Identifier> list { id_fileName, id_docFolder, id_launchpadType, id_pageNo, id_bpm,
                                             id_sampleMasterVol, id_projectNotes, id_timeSigNumerator,
                                             id_timeSigDenominator, id_latencyCompensation, id_fade, id_minTimelineLen,
                                             id_timelineActive, id_timelineStartActive, id_timelineStart,
                                             id_timelineEndActive, id_timelineEnd, id_strictMode, id_relativePaths,
                                             id_timelineLoop };

        for (const auto* prefix : { "muteGroup", "soloGroup" })
            for (int g = 1; g <= 8; ++g)
                list.push_back (numbered (prefix, g));

        for (const auto* prefix : { "muteSample", "soloSample" })
            for (int s = 1; s <= 4; ++s)
                list.push_back (numbered (prefix, s));

        return list;
    }();

    return ids;
}

int ZBAudioProcessor::ledPeriodFor (double sampleRate, int blockSize) noexcept
{
    if (blockSize <= 0 || ! (sampleRate > 0.0))
        return 1;

    return std::max (1, (int) std::round (0.05 * sampleRate / blockSize));
}

ZBAudioProcessor::ZBAudioProcessor()
    : AudioProcessor (makeBuses()),
      settings (context.settings),
      midiMappings (context),
      beats (context),
      samplePlayer (context),
      instrumentPanel (context),
      beatPlayer (context),
      loopPlayer (context, context.settings, samplePlayer, context.modalEvents),
      controllerPanel (context, { &samplePlayer, &beatPlayer, &loopPlayer, &midiMappings }),
      stateSettingIds (getStateSettingIds())
{
    standalone = juce::PluginHostType::jucePlugInClientCurrentWrapperType == juce::AudioProcessor::wrapperType_Standalone
              || juce::PluginHostType::jucePlugInClientCurrentWrapperType == juce::AudioProcessor::wrapperType_Undefined;

    context.replaceData (ProgramData::createDefault());
    context.standalone = standalone;

    initSettings();

    for (const auto& id : stateSettingIds)
        stateSettingDefaults.set (id, settings.getProperty (id));

    midiMappings.seedSettings();
    initThemes();

    spareMidi.ensureSize (midiOutBytes);

    alert = [] (const juce::String&, const juce::String&) {};
    confirm = [] (const juce::String&, const juce::String&, const juce::String&, std::function<void (bool)>) {};

    seedMirrors();
    context.startMediaDatabaseLoader();

    // A press on a marked pad whose file fails again says so, as a project's load does.
    samplePlayer.sampleLoader.onReportedLoadFailed = [this] { checkLoadingErrors(); };

    startTimer (timerMs);
    settings.addListener (this);
    StartupTimes::mark ("processor built");
}

ZBAudioProcessor::~ZBAudioProcessor()
{
    settings.removeListener (this);
    stopTimer();
    samplePlayer.sampleLoader.onReportedLoadFailed = nullptr;
    Instances::remove (SafeJson::toInt (settings.getProperty (id_instanceId)));

    // Members go in reverse order; the leave-programmer-mode message that the LED output
    // queues as it goes is drained by the holder's last block or dropped with the output.
}

//==============================================================================
void ZBAudioProcessor::initSettings()
{
    const auto set = [this] (const juce::Identifier& id, const juce::var& value) { settings.setProperty (id, value, nullptr); };
    const auto& config = context.config;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
    const juce::String newProjectName ("New Project"), projectExtension (".vlm");

    set (id_instanceId, Instances::add());
    set (id_channelNo, 10);
    set (id_panelType, 1);
    set (id_groupNo, 1);
    set (id_launchpadType, 1);
    set (id_pageNo, 0);
    set (id_ctrlColor, 41);
    set (id_boxEdited, false);
    set (id_timelineEdited, false);
    set (id_notePreview, false);
    set (id_last_note, juce::JSON::parse (lastNoteJson));
    set (id_lastBeat, juce::JSON::parse (lastBeatJson));
    set (id_last_stop_group, 1);
    set (id_timeSigNumerator, 4);
    set (id_timeSigDenominator, 4);
    set (id_bpm, lastBpm);
    set (id_sampleMasterVol, 100);
    set (id_offsetSteps, 16.0);
    set (id_lastSample, juce::JSON::parse (lastSampleJson));
    set (id_lastLoop, juce::JSON::parse (lastLoopJson));
    set (id_click1, 100);
    set (id_click2, 127);
    set (id_click3, 70);
    set (id_latencyCompensation, true);
    set (id_fade, 3);

    for (int g = 1; g <= 8; ++g)
        set (numbered ("group", g, "ch"), g + 3);

    for (int g = 1; g <= 8; ++g)
        set (numbered ("group", g, "name"), juce::String());

    set (id_windowScale, 10000);
    set (id_blockControllerInput, false);
    set (id_docFolder, documents);
    set (id_lastLoopFolder, documents);
    set (id_newProjectName, newProjectName);
    set (id_projectExtension, projectExtension);
    set (id_fileName, newProjectName + projectExtension);
    set (id_minTimelineLen, 16);
    set (id_timelineActive, false);
    set (id_timelineStartActive, false);
    set (id_timelineStart, 0);
    set (id_timelineEndActive, false);
    set (id_timelineEnd, 0);
    set (id_timelineLoop, false);
    set (id_timelineTempStartActive, false);
    set (id_timelineTempStart, 0.0);
    set (id_strictMode, false);
    set (id_relativePaths, false);
    set (id_projectNotes, defaultProjectNotes);
    set (id_tmp, juce::var());

    set (id_theme, kv::themeNameForSettings (config.theme, juce::Desktop::getInstance().isDarkModeActive()));
    set (id_windowScale, config.windowScale);

    if (config.lastLoopFolder.isNotEmpty())
        set (id_lastLoopFolder, config.lastLoopFolder);

    if (config.lastSampleFolder.isNotEmpty())
        set (id_lastSampleFolder, config.lastSampleFolder);

    set (id_autoConvertTempo, config.autoConvertTempo);

    for (const auto* prefix : { "muteGroup", "soloGroup" })
        for (int g = 1; g <= 8; ++g)
            set (numbered (prefix, g), false);

    for (const auto* prefix : { "muteSample", "soloSample" })
        for (int s = 1; s <= 4; ++s)
            set (numbered (prefix, s), false);
}

void ZBAudioProcessor::initThemes()
{
    currentTheme = &kv::selectThemeFromSettings (settings);
}

void ZBAudioProcessor::setTheme (const juce::String& name)
{
    currentTheme = &kv::switchTheme (settings, name, onThemeChanged);
}

void ZBAudioProcessor::publishStartupEvent()
{
    // The controller panel re-reads the key maps on it: reading them here too did it twice.
    context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::startup, 0, 0, 0 });
}

void ZBAudioProcessor::releaseController (const std::function<void (const juce::MidiMessage&)>& send)
{
    if (send != nullptr && controllerPanel.ledOut.launchpadType.load() == 3)
        send (juce::MidiMessage (LaunchpadOut::leaveProgrammerMode, (int) sizeof (LaunchpadOut::leaveProgrammerMode)));
}

void ZBAudioProcessor::sendEditMsg (EditMessage message)
{
    auto* object = new juce::DynamicObject();
    object->setProperty (id_msg, static_cast<int> (message));
    context.modalEvents.next (ModalTypes::editCommand, juce::var (object));
}

//==============================================================================
// Mirrors: the settings the audio thread reads, as atomics of the Context.

void ZBAudioProcessor::seedMirrors()
{
    const auto has = [this] (const juce::Identifier& id) { return settings.hasProperty (id); };

    for (const auto& id : { id_panelType, id_sampleMasterVol, id_blockControllerInput, id_timeSigNumerator,
                            id_timeSigDenominator, id_bpm, id_latencyCompensation, id_strictMode, id_pageNo,
                            id_timelineEndActive, id_timelineEnd, id_timelineLoop })
    {
        const bool conditional = id == id_sampleMasterVol || id == id_latencyCompensation || id == id_strictMode
                              || id == id_timelineEndActive || id == id_timelineEnd || id == id_timelineLoop;

        if (! conditional || has (id))
            storeMirror (settings, id);
    }
}

void ZBAudioProcessor::storeMirror (const juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto& value = tree.getProperty (property);

    if (property == id_panelType)                   context.panelType.exchange (SafeJson::toInt (value));
    else if (property == id_sampleMasterVol)        context.sampleOverallVol.exchange (toFloatMirror (value));
    else if (property == id_blockControllerInput)   context.blockControllerInput.exchange ((bool) value);
    else if (property == id_timeSigNumerator)       context.timeSigNumerator.exchange (SafeJson::toInt (value));
    else if (property == id_timeSigDenominator)     context.timeSigDenominator.exchange (SafeJson::toInt (value));
    else if (property == id_bpm)                    context.bpm.exchange ((double) value);
    else if (property == id_latencyCompensation)    context.latencyCom.exchange ((bool) value);
    else if (property == id_strictMode)             context.strictMode.exchange ((bool) value);
    else if (property == id_pageNo)                 context.pageNo.exchange (SafeJson::toInt (value));
    else if (property == id_timelineEndActive)      context.timelineEndActive.exchange ((bool) value);
    else if (property == id_timelineEnd)            context.timelineEnd.exchange (SafeJson::toInt (value));
    else if (property == id_timelineLoop)           context.timelineLoop.exchange ((bool) value);
}

void ZBAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    static const juce::Identifier mirrored[] { id_panelType, id_sampleMasterVol, id_blockControllerInput,
                                               id_timeSigNumerator, id_timeSigDenominator, id_bpm,
                                               id_latencyCompensation, id_strictMode, id_pageNo,
                                               id_timelineEndActive, id_timelineEnd, id_timelineLoop };

    if (std::find (std::begin (mirrored), std::end (mirrored), property) != std::end (mirrored))
    {
        storeMirror (tree, property);
        return;
    }

    auto& config = context.config;
    const auto& value = tree.getProperty (property);

    if (property == id_theme)                   config.theme = value.toString();
    else if (property == id_windowScale)        config.windowScale = SafeJson::toInt (value);
    else if (property == id_lastLoopFolder)     config.lastLoopFolder = value.toString();
    else if (property == id_lastSampleFolder)   config.lastSampleFolder = value.toString();
    else                                        return;

    config.saveConfig();
}

//==============================================================================
void ZBAudioProcessor::timerCallback()
{
    followHostTempo (juce::Time::getMillisecondCounterHiRes());
    resamplePoolAfterLoad();

    // The app has no host to follow; a preparation starts the timer again when it has to.
    if (standalone && ! poolRatePending.load())
        stopTimer();
}

void ZBAudioProcessor::resamplePoolAfterLoad()
{
    // Buffers that the load finished at the old rate, or that it kept from before, would
    // otherwise play at the wrong speed until the next preparation.
    if (! poolRatePending.load() || context.isLoading())
        return;

    poolRatePending.store (false);
    resamplePool (samplePlayer.sampleLoader.outputSampleRate.load());
}

void ZBAudioProcessor::followHostTempo (double nowMs)
{
    // A conversion whose loader task was stopped never completes; it is tried again.
    if (tempoConversionRunning && samplePlayer.sampleLoader.stopCount.load() != tempoConversionStopCount)
        abandonTempoConversion (nowMs);

    // Host values (only a plug-in host reports any).
    if (hostPositionChanged.exchange (false))
    {
        const auto bpm = hostBpm.load();
        const auto numerator = hostTimeSigNumerator.load();
        const auto denominator = hostTimeSigDenominator.load();

        if (bpm > 0.0 && bpm != lastBpm)
        {
            lastBpm = bpm;
            settings.setProperty (id_bpm, bpm, nullptr);

            // During a conversion too: the one running converts to the old tempo, and this
            // one follows it once it has ended.
            if (! standalone && context.config.autoConvertTempo)
            {
                tempoConversionPending.store (true);
                tempoChangeTime = nowMs;
            }
        }

        if (numerator > 0 && numerator != lastTimeSigNumerator)
        {
            lastTimeSigNumerator = numerator;
            settings.setProperty (id_timeSigNumerator, numerator, nullptr);
        }

        if (denominator > 0 && denominator != lastTimeSigDenominator)
        {
            lastTimeSigDenominator = denominator;
            settings.setProperty (id_timeSigDenominator, denominator, nullptr);
        }
    }

    const bool playing = hostPlaying.load();

    if (standalone || ! context.config.autoConvertTempo || ! tempoConversionPending.load() || tempoConversionRunning)
    {
        lastHostPlaying = playing;
        return;
    }

    // A pending conversion waits while the host plays on (silent meanwhile), starts when it
    // starts again, and otherwise once it has been stopped for the delay.
    if (playing && lastHostPlaying)
        return;

    if (! playing)
    {
        if (lastHostPlaying)
            tempoChangeTime = nowMs;

        if (nowMs - tempoChangeTime < context.config.autoConvertDelay * 1000.0)
        {
            lastHostPlaying = false;
            return;
        }
    }

    startTempoConversion();
    lastHostPlaying = playing;
}

void ZBAudioProcessor::startTempoConversion()
{
    // A tempo out of range keeps the conversion waiting.
    const int tempo = SafeJson::toInt (settings.getProperty (id_bpm));

    if (tempo < 40 || tempo > 200)
        return;

    juce::Array<int> ids;

    for (int id = 1; id <= ProgramData::numBoxes; ++id)
        if (BoxObjects::isLoopAtOtherTempo (BoxObjects::getBoxById (context.data, id), tempo))
            ids.add (id);

    if (ids.isEmpty())
    {
        tempoConversionPending.exchange (false);
        outputMute.unmute (OutputMute::tempoConversion);
        return;
    }

    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1, 0, 0, 0 });
    tempoConversionRunning = true;
    tempoConversionPending.exchange (false);
    outputMute.mute (OutputMute::tempoConversion);

    // The loader posts its completion to the message thread; it may come after this processor.
    const juce::WeakReference<ZBAudioProcessor> self (this);
    const int serial = ++tempoConversionSerial;
    auto& loader = samplePlayer.sampleLoader;
    tempoConversionStopCount = loader.stopCount.load();

    if (! loader.updateBpm (ids, tempo, [self, serial] { if (auto* p = self.get()) p->finishTempoConversion (serial); }))
    {
        // Busy with another task: tried again on the next tick.
        tempoConversionPending.store (true);
        tempoConversionRunning = false;
        outputMute.unmute (OutputMute::tempoConversion);
    }
}

void ZBAudioProcessor::finishTempoConversion (int serial)
{
    // The completion of a conversion given up since: the retry finishes the work.
    if (serial != tempoConversionSerial || ! tempoConversionRunning)
        return;

    context.repointExtraVoices();
    context.updateTimes();
    outputMute.unmute (OutputMute::tempoConversion);
    tempoConversionRunning = false;
    context.modalEvents.next (ModalTypes::projectRefresh, juce::var());
}

void ZBAudioProcessor::abandonTempoConversion (double nowMs)
{
    // The boxes it did not reach are still at another tempo: the conversion waits again,
    // and the output plays meanwhile (unless the host plays).
    ++tempoConversionSerial;
    tempoChangeTime = nowMs;
    tempoConversionRunning = false;
    tempoConversionPending.store (true);
    outputMute.unmute (OutputMute::tempoConversion);
}

//==============================================================================
void ZBAudioProcessor::turnOffAllSounds()
{
    // The sequencer first: a group still marked playing would start its loop again at the bar.
    for (int group = 1; group <= LoopPlayerProcessor::numGroups; ++group)
        loopPlayer.stopGroupNow (group);

    beatPlayer.stopAllNow();
    beatTestPlayer.stop();
    samplePlayer.stopAllVoices();
}

void ZBAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    audioPrepared.store (true);
    StartupTimes::mark ("audio prepared");

    // The loader converts to the device's rate; its load-all task waits for this.
    auto& loader = samplePlayer.sampleLoader;
    loader.outputSampleRate.store (sampleRate);
    loader.outputBlockSize.store (samplesPerBlock);
    loader.audioReady.store (true);
    deviceBecameReady();

    beatPlayer.prepareToPlay (sampleRate, samplesPerBlock);
    beatTestPlayer.prepareToPlay (sampleRate, samplesPerBlock);
    loopPlayer.prepareToPlay (sampleRate, samplesPerBlock);

    // Buffers at another rate are converted before the mixer plays at the new one. A running
    // load must not have the pool changed under it: the timer converts once it is over.
    poolRatePending.store (context.isLoading());

    if (poolRatePending.load())
        poolRateWake.signal();
    else
        resamplePool (sampleRate);

    samplePlayer.prepareToPlay (sampleRate, samplesPerBlock, getTotalNumOutputChannels());
    controllerPanel.ledPeriodBlocks = ledPeriodFor (sampleRate, samplesPerBlock);
}

void ZBAudioProcessor::releaseResources()
{
    samplePlayer.stopAllVoices();
}

void ZBAudioProcessor::resamplePool (double newRate)
{
    if (! (newRate > 0.0))
        return;

    // Each buffer is copied out under the sample lock, converted without it, and swapped back in
    // under it: the audio thread plays the old or the new audio, never a half-converted one.
    size_t count = 0;
    {
        const juce::ScopedLock sl (context.sampleLock);
        count = context.sampleBuffers.size();
    }

    for (size_t i = 0; i < count; ++i)
    {
        juce::AudioBuffer<float> source;
        juce::String path;
        double rate = 0.0;
        int length = 0;

        {
            const juce::ScopedLock sl (context.sampleLock);
            const auto& entry = context.sampleBuffers[i];

            if (entry.isFree() || ! (entry.sampleRate > 0.0) || entry.sampleRate == newRate || entry.length <= 0)
                continue;

            source.makeCopyOf (entry.audio);
            path = entry.path;
            rate = entry.sampleRate;
            length = std::min (entry.length, entry.audio.getNumSamples());
        }

        const auto newLength = (int) std::ceil ((double) length * newRate / rate);
        const double ratio = rate / newRate;
        juce::AudioBuffer<float> converted (source.getNumChannels(), newLength);

        for (int ch = 0; ch < source.getNumChannels(); ++ch)
        {
            // Input past the end of the source counts as silence.
            const int needed = (int) std::ceil (newLength * ratio) + 8;
            juce::HeapBlock<float> padded ((size_t) std::max (needed, length), true);
            std::copy_n (source.getReadPointer (ch), length, padded.get());

            juce::LagrangeInterpolator interpolator;
            interpolator.process (ratio, padded.get(), converted.getWritePointer (ch), newLength);
        }

        DecodeLimits::holdSamples (converted, 0, newLength);

        const juce::ScopedLock sl (context.sampleLock);
        auto& entry = context.sampleBuffers[i];

        if (entry.path != path || entry.sampleRate != rate)
            continue; // replaced meanwhile: leave the newer buffer alone

        entry.audio = std::move (converted);
        entry.sampleRate = newRate;
        entry.length = newLength;
    }
}

bool ZBAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Every pair stays: the standalone player's set-up asks to disable all buses but the first,
    // which would leave boxes on pairs 2 to 16 playing into channels that do not exist.
    if (! layouts.inputBuses.isEmpty() || layouts.outputBuses.size() != numOutputPairs)
        return false;

    return std::all_of (layouts.outputBuses.begin(), layouts.outputBuses.end(),
                        [] (const juce::AudioChannelSet& set) { return set == juce::AudioChannelSet::stereo(); });
}

void ZBAudioProcessor::readHostPosition()
{
    auto* hostPlayHead = getPlayHead();
    const auto position = hostPlayHead != nullptr ? hostPlayHead->getPosition()
                                                  : juce::Optional<juce::AudioPlayHead::PositionInfo>();

    if (! position.hasValue())
    {
        lastPosInfo.resetToDefault();
        return;
    }

    const auto bpm = position->getBpm();
    const auto sig = position->getTimeSignature();

    if (bpm.hasValue())
        hostBpm.store (*bpm);

    if (sig.hasValue())
    {
        hostTimeSigNumerator.store (sig->numerator);
        hostTimeSigDenominator.store (sig->denominator);
    }

    if (hostPlaying.exchange (position->getIsPlaying()) != position->getIsPlaying())
        context.activity.ring();

    if (bpm.hasValue() || sig.hasValue())
        hostPositionChanged.store (true);

    auto next = lastPosInfo;
    next.bpm = bpm.orFallback (lastPosInfo.bpm);

    if (sig.hasValue())
    {
        next.timeSigNumerator = sig->numerator;
        next.timeSigDenominator = sig->denominator;
    }

    next.timeInSamples = position->getTimeInSamples().orFallback (lastPosInfo.timeInSamples);
    next.timeInSeconds = position->getTimeInSeconds().orFallback (lastPosInfo.timeInSeconds);
    next.editOriginTime = position->getEditOriginTime().orFallback (lastPosInfo.editOriginTime);
    next.ppqPosition = position->getPpqPosition().orFallback (lastPosInfo.ppqPosition);
    next.ppqPositionOfLastBarStart = position->getPpqPositionOfLastBarStart().orFallback (lastPosInfo.ppqPositionOfLastBarStart);

    if (const auto loop = position->getLoopPoints(); loop.hasValue())
    {
        next.ppqLoopStart = loop->ppqStart;
        next.ppqLoopEnd = loop->ppqEnd;
    }

    next.isPlaying = position->getIsPlaying();
    next.isRecording = position->getIsRecording();
    next.isLooping = position->getIsLooping();

    const bool changed = next.ppqPosition != lastPosInfo.ppqPosition || next.isPlaying != lastPosInfo.isPlaying
                      || next.ppqLoopStart != lastPosInfo.ppqLoopStart || next.ppqLoopEnd != lastPosInfo.ppqLoopEnd
                      || next.isLooping != lastPosInfo.isLooping || next.bpm != lastPosInfo.bpm;
    lastPosInfo = next;

    if (changed)
        PosInfoEvents::publish (lastPosInfo);
}

void ZBAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Held for the whole block, so that an offline render knows when the players are free.
    const OutputMute::BlockScope block (outputMute);

    // Room for the block's whole MIDI output, before anything is written to it.
    growMidi (midi);

    if (! standalone)
        readHostPosition();

    // Blocks that do not render the beats still release their sounding notes.
    if (block.isMuted() || (! standalone && tempoConversionPending.load() && hostPlaying.load()))
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();

        beatPlayer.releaseSounding (midi);
        beatTestPlayer.releaseSounding (midi);
        return;
    }

    const juce::ScopedNoDenormals noDenormals;

    // A device with fewer outputs than the buses (the holder may call before it has matched
    // them) hands over fewer channels: only those exist.
    for (int ch = getTotalNumInputChannels(); ch < std::min (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const int panel = context.panelType.load();

    samplePlayer.processBlock (buffer);

    if (panel != 1)
    {
        // The block's MIDI output is the instrument panel's notes; the incoming MIDI is dropped.
        if (panel == 2)
            instrumentPanel.takePendingMidi (midi);

        beatPlayer.releaseSounding (midi);
        beatTestPlayer.releaseSounding (midi);
        return;
    }

    decodeControllerInput (midi);
    controllerPanel.ledOut.drainQueue (midi);
    controllerPanel.drainNoteQueue (midi);

    // A step that finds the LED output or the grid model busy is taken in the next block.
    if (++controllerPanel.ledBlockCounter % std::max (1, controllerPanel.ledPeriodBlocks) == 0)
        ledStepDue = true;

    if (ledStepDue)
    {
        collectLedPlayState (ledPlayState);
        bool shownChanged = false;
        ledStepDue = ! refreshControllerLeds (ledPlayState, context.launchpadData, controllerPanel, &shownChanged);

        if (shownChanged)
            context.activity.ring();
    }

    // The loop sequencer advances (it only tries the runs lock, skips a busy block and catches up
    // on it in the next), then the beat player sends the notes that come due in the block at the
    // transport's position, with those of skipped blocks at its first sample; the beat preview
    // keeps its own time.
    const int numFrames = buffer.getNumSamples();
    const bool hostIsPlaying = ! standalone && lastPosInfo.isPlaying;
    loopPlayer.processBlock (numFrames, hostIsPlaying, hostIsPlaying ? lastPosInfo.ppqPosition : 0.0);

    const auto transport = loopPlayer.getTransport();
    const double beatsPerSample = transport.samplesPerBeat > 0.0 ? 1.0 / transport.samplesPerBeat : 0.0;
    beatPlayer.renderBlock (transport.playPosition, beatsPerSample, numFrames, midi, transport.caughtUpBeats);
    beatTestPlayer.renderBlock (numFrames, midi);
}

void ZBAudioProcessor::growMidi (juce::MidiBuffer& midi)
{
    // The host's buffer takes the spare's grown storage in exchange for its own, with its events
    // copied over: the audio thread grows no buffer. A buffer met later grows itself, once.
    if (! spareMidiSpent)
    {
        spareMidi.addEvents (midi, 0, -1, 0);
        midi.swapWith (spareMidi);
        spareMidi.clear();
        spareMidiSpent = true;
    }

    midi.ensureSize (midiOutBytes);
}

void ZBAudioProcessor::decodeControllerInput (juce::MidiBuffer& midi)
{
    const bool blocked = context.blockControllerInput.load();

    for (const auto metadata : midi)
    {
        if (metadata.numBytes <= 0)
            continue;

        const int status = metadata.data[0];
        const bool noteOrController = (status >= 0x80 && status <= 0x9F) || (status >= 0xB0 && status <= 0xBF);

        if (! noteOrController || metadata.numBytes > 3)
            continue;

        auto event = controllerPanel.decoder.getLaunchpadEvent (metadata.getMessage(), metadata.samplePosition);

        if (! blocked && event.type != LaunchpadEvent::none)
            context.launchpadInEvents.publish (event);
    }

    midi.clear();
}

void ZBAudioProcessor::collectLedPlayState (LedPlayState& state) const
{
    state.beatsRunning = beatPlayer.running.load();
    state.beatPosition = beatPlayer.stepPosition.load();

    for (int i = 0; i < BeatPlayerProcessor::numBuffers; ++i)
    {
        const auto status = beatPlayer.getBufferStatus (i);
        auto& b = state.beatBuffers[(size_t) i];
        b.pad = status.pad;
        b.page = status.page;
        b.playing = status.playing;
        b.queued = status.loaded;
        b.start = status.start;
        b.end = status.end;
    }

    for (int g = 1; g <= LoopPlayerProcessor::numGroups; ++g)
    {
        const auto copy = [] (const GroupActionView& view, LedPlayState::LoopAction& action)
        {
            action.type = view.state;
            action.page = view.page;
            action.pad = view.pad;
        };

        copy (loopPlayer.getCurrentAction (g), state.currentActions[(size_t) g - 1]);
        copy (loopPlayer.getPendingAction (g), state.pendingActions[(size_t) g - 1]);
    }
}

//==============================================================================
juce::AudioProcessorEditor* ZBAudioProcessor::createEditor()
{
    return new ZBAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZBAudioProcessor();
}
