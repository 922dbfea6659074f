#pragma once

#include "app/AppInfo.h"
#include "app/Modals.h"
#include "app/UpdateCheck.h"
#include "beats/Beats.h"
#include "beats/MidiMappings.h"
#include "engine/BeatPlayerProcessor.h"
#include "engine/BeatTestPlayerProcessor.h"
#include "engine/ControllerPanelProcessor.h"
#include "engine/InstrumentPanelProcessor.h"
#include "engine/LedRefresh.h"
#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "project/ProjectHost.h"
#include "engine/VirtualDrummerProcessor.h"
#include "project/OutputMute.h"
#include "samples/SampleThumbnails.h"
#include "state/CallbackTimer.h"
#include "state/Context.h"
#include "state/WakeSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <vector>

namespace kv { class Theme; }

/**
    Velmor's audio processor: owns the Context and every engine module, gives the settings tree
    its defaults, mirrors the settings the audio thread needs into atomics, runs the audio
    callback and a 30 ms message-thread timer. 16 stereo output buses, no inputs, MIDI in and out.

    Members are built in declaration order and destroyed in reverse; every module keeps a
    reference to what it is given, so the Context is built first and goes last.
*/
class ZBAudioProcessor : public juce::AudioProcessor,
                         public ProjectHost,
                         private juce::ValueTree::Listener,
                         private juce::Timer
{
public:
    static constexpr int numOutputPairs = 16;

    ZBAudioProcessor();
    ~ZBAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Velmor"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;   // the double-precision form stays JUCE's
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Gives the settings tree every default and this processor's instance number. */
    void initSettings();

    /** Selects the theme named by the settings property "theme". */
    void initThemes();

    /** Selects the named theme, writes the name into "theme" and calls onThemeChanged. */
    void setTheme (const juce::String& name);

    /** The start-up notice (message thread): publishes LaunchpadEvent startup (9) on the
        Context's LaunchpadInEvents, on which the controller panel re-initialises the controller
        and re-reads the drum key maps. */
    void publishStartupEvent();

    /** Sends a Launchpad X/Pro/MK3 that was put into programmer mode the message that takes it
        out again, through `send` (the MIDI output); nothing for other controllers. For the
        end of the application, once audio has stopped. */
    void releaseController (const std::function<void (const juce::MidiMessage&)>& send);

    /** Posts editCommand {"msg": message} on the Context's ModalEvents. */
    void sendEditMsg (EditMessage message);

    /** The settings properties the processor state carries, in order (44 names). */
    static const std::vector<juce::Identifier>& getStateSettingIds();

    /** One tick of the 30 ms timer at time nowMs (milliseconds): takes the host's tempo and time
        signature into the settings and, when hosted with automatic conversion on, converts the
        loop boxes to a new host tempo once the host starts playing or has been stopped for
        "autoConvertDelay" seconds; the output is silent until the conversion has finished. */
    void followHostTempo (double nowMs);

    /** Converts the buffer pool to the device's rate when a preparation found a load running
        and left the pool to it (30 ms timer). Does nothing while a load runs. */
    void resamplePoolAfterLoad();

    /** The 30 ms timer runs while hosted, and in the app only while a rate change waits for a
        load to end. */
    using juce::Timer::isTimerRunning;

    /** The LED period in blocks for a device: max(1, round(0.05 * rate / block size)). */
    static int ledPeriodFor (double sampleRate, int blockSize) noexcept;

    //==============================================================================
    // Start-up: waiting for the audio device, loading every box, the busy spinner.

    /** Waits for the audio device (an attempt every 100 ms, 300 in all, with a countdown
        spinner; then offers the audio settings), then loads every box of the project and
        publishes the start-up event. A new call replaces the attempts of an earlier one. */
    void initModules();

    void showSpinner (const juce::String& title, const juce::String& message);
    void updateSpinner (const juce::String& title, const juce::String& message);

    /** Shows the sample loader's texts, its message cut to 50 characters and "..." past 53. */
    void updateSpinner();
    static juce::String shortenedSpinnerMessage (const juce::String& message);

    /** Hides the spinner and ends the loader's task. */
    void finishLoading();

    /** Shows the files that failed to load since the last report, then forgets them. */
    void checkLoadingErrors() override;

    /** Closes the page editor and the box editor when they are open. */
    void closeAllWindows() override;

    /** True from a restore or project open until its samples have loaded (or the user gave
        up waiting for the device). */
    bool isLoadingSamples() const;

    /** Asks the maker's web service for the newest version; the verdict opens the update dialog. */
    void checkForUpdates();

    /** Silences everything at once, without a fade, until the next press: every voice, the loop
        groups' playing and queued loops, and the beats, whose sounding notes get their note-offs
        in the next block. The transport runs on. */
    void turnOffAllSounds();

    //==============================================================================
    // State: the holder's saved state and the project file's text.

    /** The state as XML text; the box paths of the live model are first made relative to
        "docFolder" or absolute, as "relativePaths" says. The same text for both uses. */
    juce::String getSaveData (bool forFile) override;

    /** Makes a state text the open project and starts loading its samples. A text that is no
        project state is refused: returns false and changes nothing. */
    bool loadData (const juce::String& stateText, const juce::String& folder) override;

    /** Gives every setting the project carries its default, the project's folder apart, and
        the track play flags follow: a new project starts from them. */
    void resetProjectSettings() override;

    /** The file a command-line argument names, a relative path read against `workingFolder`;
        File() for an empty argument or an option ("-..."). */
    static juce::File fileNamedBy (const juce::String& argument, const juce::File& workingFolder);

    /** The first argument that names an existing ".vlm" file (any case), relative paths read
        against `workingFolder`, or File(). */
    static juce::File projectFileAmong (const juce::StringArray& arguments, const juce::File& workingFolder);

    // The rest of the project-file commands' host.
    Context& getContext() override { return context; }
    SamplePlayerProcessor& getSamplePlayer() override { return samplePlayer; }
    void showAlert (const juce::String& title, const juce::String& text) override;
    void askToConfirm (const juce::String& title, const juce::String& text, const juce::String& buttonText,
                       std::function<void (bool)> onResult) override;
    double getHostTempo() override { return hostBpm.load(); }

    static constexpr int deviceRetryMs = 100;
    static constexpr int maxDeviceWaits = 300;
    static constexpr int deviceErrorDelayMs = 500;
    static constexpr int spinnerMessageLimit = 53;
    inline static const juce::String defaultProjectNotes { "You can add your project notes here." };

    //==============================================================================
    // The modules, built in this order on the message thread and destroyed in reverse; each
    // states its own thread contract.
    Context context;
    juce::ValueTree& settings;                  // the Context's settings tree: message thread
    MidiMappings midiMappings;
    Beats beats;
    VirtualDrummerProcessor virtualDrummer;
    SamplePlayerProcessor samplePlayer;         // owns the sample loader thread
    SampleThumbnails sampleThumbnails;
    InstrumentPanelProcessor instrumentPanel;
    BeatPlayerProcessor beatPlayer;
    BeatTestPlayerProcessor beatTestPlayer { beatPlayer }; // the beat editors' preview
    LoopPlayerProcessor loopPlayer;
    Modals modals;
    ControllerPanelProcessor controllerPanel;   // reaches the players above, so it comes after them
    OutputMute outputMute { context.muteOutput }; // every audio callback holds a block scope of it

    // Message-write (at construction, or by tests before audio runs), audio-read.
    bool standalone = true;

    // Any thread: atomics.
    std::atomic<bool> audioPrepared { false };   // written by prepareToPlay, on the device's thread

    // Audio-write, message-read: host values written by the audio callback when hosted, taken
    // over by the timer.
    std::atomic<double> hostBpm { 0.0 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> hostPositionChanged { false };

    // Message-write, audio-read: the output stays silent while the host plays until a tempo
    // conversion has run.
    std::atomic<bool> tempoConversionPending { false };

    // Message thread only.
    bool loadingStarted = false;
    int deviceWaitCount = 0;
    bool tempoConversionRunning = false;

    std::function<void (const juce::String& title, const juce::String& text)> alert;
    std::function<void (const juce::String& title, const juce::String& text, const juce::String& buttonText,
                        std::function<void (bool)> onResult)> confirm;
    std::function<void()> onThemeChanged;

    /** Runs a call on the message thread after a delay (juce::Timer::callAfterDelay when
        empty); tests put a clock of their own here. */
    std::function<void (int delayMs, std::function<void()>)> callAfterDelay;

    /** Opens the audio settings when the user asks to after the device wait (the holder's
        dialog when empty). */
    std::function<void()> openAudioSettings;

    /** The program's arguments, read by the state restore for a project file, and the folder
        their relative paths are read against. */
    juce::StringArray launchArguments { juce::JUCEApplicationBase::getCommandLineParameterArray() };
    juce::File launchFolder { juce::File::getCurrentWorkingDirectory() };

    /** Set once a restore has dealt with a project named on the command line. */
    bool commandLineProjectTaken = false;

    UpdateChecker updateChecker;

    // Constant after construction: any thread.
    const std::vector<juce::Identifier> stateSettingIds;
    juce::NamedValueSet stateSettingDefaults;   // their values as construction left them

private:
    static BusesProperties makeBuses();

    void seedMirrors();
    void storeMirror (const juce::ValueTree& tree, const juce::Identifier& property);
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void timerCallback() override;

    void startTempoConversion();
    void finishTempoConversion (int serial);
    void abandonTempoConversion (double nowMs);
    void readHostPosition();
    void decodeControllerInput (juce::MidiBuffer& midi);
    void growMidi (juce::MidiBuffer& midi);
    void collectLedPlayState (LedPlayState& state) const;
    void resamplePool (double newRate);

    static constexpr int loadWatchIntervalMs = 50;

    /** Tells the device wait on the message thread that prepareToPlay has run (from any
        thread), so the load starts then rather than at the next attempt. */
    struct DeviceReady : juce::AsyncUpdater
    {
        std::function<void()> onReady;

        void handleAsyncUpdate() override
        {
            if (onReady != nullptr)
                onReady();
        }
    };

    void callLater (int delayMs, std::function<void (ZBAudioProcessor&)> step);
    void tryStartLoading (int series);
    void deviceBecameReady();
    void askToOpenAudioSettings (int series);
    void watchLoading();
    juce::Result loadState (const juce::String& stateText, const juce::String& folder);
    void reportRefusedState (const juce::String& what, const juce::Result& why);

    // Message thread only.
    int deviceWaitSeries = 0;
    bool waitingForDevice = false;
    // Clears the mixer's loading flag once the load-all task has ended, so that no one who
    // waits on it (the project-file handler) waits for ever.
    CallbackTimer loadWatch;
    DeviceReady deviceReady;
    kv::Theme* currentTheme = nullptr;
    double lastBpm = 100.0;
    int lastTimeSigNumerator = 4, lastTimeSigDenominator = 4;
    double tempoChangeTime = 0.0;       // milliseconds; when the wait for a conversion (re)started
    int tempoConversionSerial = 0;      // the running conversion; an older completion is stale
    int tempoConversionStopCount = 0;   // the loader's stop count when it started
    bool lastHostPlaying = false;

    // Audio-write, message-read.
    std::atomic<int> hostTimeSigNumerator { 0 }, hostTimeSigDenominator { 0 };

    // Any thread: atomics. A preparation found a load running and left the pool's rate to the timer.
    std::atomic<bool> poolRatePending { false };

    // Starts the timer for a pending rate change (signalled by the preparation, on any thread).
    WakeSignal poolRateWake { [this] { if (! isTimerRunning()) startTimer (timerMs); } };
    static constexpr int timerMs = 30;

    // Audio only.
    juce::AudioPlayHead::CurrentPositionInfo lastPosInfo;
    LedPlayState ledPlayState;   // filled by the LED step, kept here so the step allocates nothing
    bool ledStepDue = false;     // an LED step waits for a block in which it can be taken

    // Storage for the block's MIDI output, grown on the message thread and handed to the host's
    // buffer in the first block it passes (see growMidi).
    juce::MidiBuffer spareMidi;
    bool spareMidiSpent = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZBAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZBAudioProcessor)
};
