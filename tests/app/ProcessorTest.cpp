/*
 * Drives the whole audio processor through gtest, from its bus layout and settings to full audio
 * callbacks. A change to the settings tree reaches atomic mirrors in the shared context at once,
 * and later blocks act on them; clicks and controller presses go to the players, whose results are
 * read back from the block's audio, its MIDI and the pad lights. Two rigs prepare a processor for
 * this: one with voices already looping, one that acts as a host with a new tempo. Preparation
 * comes before blocks, and code that waits for a timer or a loader has to pump the message loop.
 */
#include "app/DevicePlayer.h"
#include "app/Instances.h"
#include "app/PluginProcessor.h"
#include "samples/SampleBuffer.h"
#include "state/Ids.h"

#include "state/BoxObjects.h"

#include "support/AllocationCounter.h"
#include "support/FakeDevice.h"
#include "support/MessagePump.h"
#include "support/ProjectFixture.h"
#include "support/TestHome.h"
#include "support/VoiceFixture.h"

#include "support/Json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <cmath>
#include <thread>

namespace
{
using velmor::test::allocationsDuring;

using velmor::test::jsonOf;

// Bus indexes start at 0 and the names at 1, so index 15 is "Output 16". Sixteen stereo pairs give
// the 32 channels that the other tests mix into.
TEST (Processor, HasSixteenStereoOutputsAndNoInputs)
{
    ZBAudioProcessor p;

    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 16);

    for (int i = 0; i < 16; ++i)
    {
        const auto* bus = p.getBus (false, i);
        EXPECT_EQ (bus->getName(), "Output " + juce::String (i + 1));
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabled());
    }

    EXPECT_EQ (p.getTotalNumOutputChannels(), 32);
}

// The standalone app plays the processor through its own player: every pair reaches its own two
// device channels, and once the first block has run, no block allocates.
TEST (Processor, EveryOutputPairSoundsThroughTheStandalonePlayer)
{
    ZBAudioProcessor p;
    velmor::test::FakeDevice device;
    juce::BigInteger outputs;
    // setRange (0, n) sets bits 0 to n - 1, so the device opens with each of its outputs and,
    // through the empty first argument of open, no inputs.
    outputs.setRange (0, device.numOutputs, true);
    device.open ({}, outputs, device.sampleRate, device.blockSize);
    DevicePlayer player;
    player.audioDeviceAboutToStart (&device);
    player.setProcessor (&p);

    // Counted after the player has taken the processor over, because that handover is the step
    // that could reduce the layout to a single pair.
    EXPECT_EQ (p.getTotalNumOutputChannels(), 32) << "the pairs behind the first were disabled";
    velmor::test::startLoopingVoices (p.context, p.samplePlayer, 16, 32, device.sampleRate, device.blockSize);

    juce::AudioBuffer<float> out (device.numOutputs, device.blockSize);
    std::vector<float> peaks ((size_t) device.numOutputs, 0.0f);

    // The buffer is cleared before each callback so that old samples cannot count as sound. The
    // peaks are kept across blocks, so a channel passes if it sounds in at least one of them.
    const auto playBlock = [&]
    {
        out.clear();
        player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), device.numOutputs,
                                                 device.blockSize, {});

        for (int ch = 0; ch < device.numOutputs; ++ch)
            peaks[(size_t) ch] = std::max (peaks[(size_t) ch], out.getMagnitude (ch, 0, device.blockSize));
    };

    // The first block may allocate, so it runs outside the count. In builds that do not count,
    // allocationsDuring does not run its function, and the peaks then come from this block alone.
    playBlock();
    const int allocations = velmor::test::allocationsDuring ([&]
    {
        for (int block = 1; block < 8; ++block)
            playBlock();
    });

    // The processor is detached while it still exists; the player would otherwise hold a pointer
    // to it during the shutdown of the device.
    player.setProcessor (nullptr);
    player.audioDeviceStopped();

    for (int ch = 0; ch < device.numOutputs; ++ch)
        EXPECT_GT (peaks[(size_t) ch], 0.0f) << "device channel " << ch + 1 << " (pair " << ch / 2 + 1 << ") is silent";

    // A negative result means that nothing was counted, which is not a failure here: the checks of
    // the peaks above hold in any build.
    if (allocations >= 0)
    {
        EXPECT_EQ (allocations, 0);
    }
}

TEST (Processor, InstanceNumbersCountUpAndAreGivenBack)
{
    auto first = std::make_unique<ZBAudioProcessor>();
    auto second = std::make_unique<ZBAudioProcessor>();
    // The numbers are copied into plain ints because the settings of the first processor are gone
    // after the reset below.
    const int a = first->settings[id_instanceId];
    const int b = second->settings[id_instanceId];
    EXPECT_EQ (b, a + 1);

    first.reset();
    // live() lists the numbers in use: a has left it with its processor while b is still there
    // once. The freed number does not go back into circulation, so with a = 5 and b = 6 the third
    // processor gets 7, not 5.
    EXPECT_EQ (std::count (Instances::live().begin(), Instances::live().end(), a), 0);
    EXPECT_EQ (std::count (Instances::live().begin(), Instances::live().end(), b), 1);

    ZBAudioProcessor third;
    EXPECT_EQ ((int) third.settings[id_instanceId], b + 1) << "numbers are never reused";
}

TEST (Processor, SettingsStartWithTheirDefaults)
{
    ZBAudioProcessor p;
    const auto& s = p.settings;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();

    // The group channels are checked at both ends of their range: group 1 has channel 4 and group
    // 8 has channel 11. Tests further down rely on group 1 sending on channel 4.
    const std::vector<std::pair<juce::Identifier, juce::var>> expected {
        { id_channelNo, 10 }, { id_panelType, 1 }, { id_groupNo, 1 }, { id_launchpadType, 1 }, { id_pageNo, 0 },
        { id_ctrlColor, 41 }, { id_boxEdited, false }, { id_timelineEdited, false }, { id_notePreview, false },
        { id_timeSigNumerator, 4 }, { id_timeSigDenominator, 4 }, { id_bpm, 100.0 }, { id_sampleMasterVol, 100 },
        { id_offsetSteps, 16.0 }, { id_click1, 100 }, { id_click2, 127 }, { id_click3, 70 },
        { id_latencyCompensation, true }, { id_fade, 3 }, { "group1ch", 4 }, { "group8ch", 11 }, { "group3name", "" },
        { id_windowScale, 10000 }, { id_blockControllerInput, false }, { id_docFolder, documents },
        { id_lastLoopFolder, documents }, { id_newProjectName, "New Project" }, { id_projectExtension, ".vlm" },
        { id_fileName, "New Project.vlm" }, { id_minTimelineLen, 16 }, { id_timelineActive, false },
        { id_timelineStartActive, false }, { id_timelineStart, 0 }, { id_timelineEndActive, false },
        { id_timelineEnd, 0 }, { id_timelineLoop, false }, { id_timelineTempStartActive, false },
        { id_timelineTempStart, 0.0 }, { id_strictMode, false }, { id_relativePaths, false },
        { id_projectNotes, "You can add your project notes here." }, { id_autoConvertTempo, true },
        { "muteGroup1", false }, { "soloGroup8", false }, { "muteSample4", false }, { "soloSample1", false },
    };

    // A juce::var compares across types, so a stored int 0 would equal false. The separate isBool
    // check catches a default that has the right value but the wrong type, which would change how
    // it is written out.
    for (const auto& [id, value] : expected)
    {
        ASSERT_TRUE (s.hasProperty (id)) << id.toString();
        EXPECT_TRUE (s[id] == value) << id.toString() << " is " << s[id].toString();
        EXPECT_EQ (s[id].isBool(), value.isBool()) << id.toString() << " keeps its type";
    }

    EXPECT_FALSE (s.hasProperty (id_lastSampleFolder)) << "no sample folder before the first import";
    EXPECT_TRUE (s[id_theme] == "Dark" || s[id_theme] == "Light");
    EXPECT_EQ (jsonOf (s[id_last_note]), R"({"type": 1, "color": 14, "preset": 1, "name": "CR 1", "no": 49, "group": 1})");
    EXPECT_EQ (jsonOf (s[id_lastBeat][id_data][id_g]), R"([{"n": 36, "d": []}, {"n": 38, "d": []}, {"n": 50, "d": []}, {"n": 45, "d": []}])");
    EXPECT_EQ (jsonOf (s[id_lastSample]), R"({"type": 5, "color": 1, "out": 0, "filePath": "", "name": "New", "icon": 0, "vol": 100, "pan": 0, "id": 0, "loop": true, "length": 0})");
    EXPECT_EQ (jsonOf (s[id_lastLoop]), R"({"type": 5, "color": 1, "out": 0, "filePath": "", "name": "New", "icon": 0, "vol": 100, "pan": 0, "id": 56, "group": 1, "loop": true, "length": 1, "enableVel": false, "bpm": 100})");

    // A var holds an object by reference. If both processors shared one parsed template, setting
    // 90 here would also change the value seen through s, so the untouched 100 proves separate
    // objects.
    ZBAudioProcessor other;
    other.settings[id_lastLoop].getDynamicObject()->setProperty (id_bpm, 90);
    EXPECT_EQ ((int) s[id_lastLoop][id_bpm], 100) << "every processor parses its own templates";
}

// The order is part of the contract, so the names are compared as one joined string: 20 general
// settings, 16 group mute and solo flags and 8 sample mute and solo flags make 44. A setting that
// is added, dropped or moved fails here.
TEST (Processor, StateCarriesFortyFourSettingsInOrder)
{
    const auto& ids = ZBAudioProcessor::getStateSettingIds();
    ASSERT_EQ (ids.size(), 44u);

    juce::StringArray names;
    for (const auto& id : ids)
        names.add (id.toString());

    EXPECT_EQ (names.joinIntoString (","),
               "fileName,docFolder,launchpadType,pageNo,bpm,sampleOverallVol,projectNotes,timeSigNumerator,"
               "timeSigDenominator,latencyCom,fade,minTimelineLen,timelineActive,timelineStartActive,timelineStart,"
               "timelineEndActive,timelineEnd,strictMode,relativePaths,timelineLoop,"
               "muteGroup1,muteGroup2,muteGroup3,muteGroup4,muteGroup5,muteGroup6,muteGroup7,muteGroup8,"
               "soloGroup1,soloGroup2,soloGroup3,soloGroup4,soloGroup5,soloGroup6,soloGroup7,soloGroup8,"
               "muteSample1,muteSample2,muteSample3,muteSample4,soloSample1,soloSample2,soloSample3,soloSample4");
}

// Mirrors are atomics that the audio thread can read without touching the settings tree. Each one
// is read straight after setProperty with no message loop in between, so the update has to happen
// inside the listener call.
TEST (Processor, MirrorsFollowTheSettings)
{
    ZBAudioProcessor p;
    auto& c = p.context;

    EXPECT_FLOAT_EQ (c.sampleOverallVol.load(), 100.0f) << "a new processor plays at full master volume";
    EXPECT_EQ (c.panelType.load(), 1);

    // The mirror is a function and not a value, so that it is read after the property has been
    // set. Each result is widened to double to let one table hold ints, floats and flags.
    struct Row { juce::Identifier id; juce::var value; std::function<double()> mirror; double expected; };

    // The two 1e300 rows do not fit their mirrors: the value is clamped to the largest int or the
    // lowest float, since converting it unclamped would be undefined behaviour.
    const std::vector<Row> rows {
        { id_sampleMasterVol, 80, [&] { return (double) c.sampleOverallVol.load(); }, 80.0 },
        { id_bpm, 133.7, [&] { return c.bpm.load(); }, 133.7 },
        { id_panelType, 2, [&] { return (double) c.panelType.load(); }, 2.0 },
        { id_panelType, 1e300, [&] { return (double) c.panelType.load(); }, (double) std::numeric_limits<int>::max() },
        { id_sampleMasterVol, -1e300, [&] { return (double) c.sampleOverallVol.load(); }, (double) -std::numeric_limits<float>::max() },
        { id_blockControllerInput, true, [&] { return c.blockControllerInput.load() ? 1.0 : 0.0; }, 1.0 },
        { id_timeSigNumerator, 7, [&] { return (double) c.timeSigNumerator.load(); }, 7.0 },
        { id_timeSigDenominator, 8, [&] { return (double) c.timeSigDenominator.load(); }, 8.0 },
        { id_latencyCompensation, false, [&] { return c.latencyCom.load() ? 1.0 : 0.0; }, 0.0 },
        { id_strictMode, true, [&] { return c.strictMode.load() ? 1.0 : 0.0; }, 1.0 },
        { id_pageNo, 5, [&] { return (double) c.pageNo.load(); }, 5.0 },
        { id_timelineEndActive, true, [&] { return c.timelineEndActive.load() ? 1.0 : 0.0; }, 1.0 },
        { id_timelineEnd, 33, [&] { return (double) c.timelineEnd.load(); }, 33.0 },
        { id_timelineLoop, true, [&] { return c.timelineLoop.load() ? 1.0 : 0.0; }, 1.0 },
    };

    for (const auto& row : rows)
    {
        p.settings.setProperty (row.id, row.value, nullptr);
        EXPECT_DOUBLE_EQ (row.mirror(), row.expected) << row.id.toString() << " = " << row.value.toString();
    }

    // A mirrored name on a tree below the settings tree updates the mirror too.
    juce::ValueTree child ("child");
    // A ValueTree listener also hears changes in subtrees. The settings tree itself still has 5
    // for this property from the table above, while the mirror takes the 3 of the child, the last
    // one written.
    p.settings.appendChild (child, nullptr);
    child.setProperty (id_pageNo, 3, nullptr);
    EXPECT_EQ (c.pageNo.load(), 3);
}

TEST (Processor, SettingsFilePropertiesRewriteTheFileOncePerRealChange)
{
    ZBAudioProcessor p;
    const auto ini = p.context.config.iniFile;
    ASSERT_TRUE (ini.existsAsFile());

    const std::vector<std::pair<juce::Identifier, juce::var>> changes {
        { id_theme, "Midnight" }, { id_windowScale, 12500 }, { id_lastLoopFolder, "/loops" }, { id_lastSampleFolder, "/one-shots" },
    };

    for (const auto& [id, value] : changes)
    {
        p.settings.setProperty (id, value, nullptr);
        EXPECT_TRUE (ini.loadFileAsString().contains (id.toString() + "=" + value.toString())) << id.toString();

        // With the file deleted, a write can be told from no write by whether the file exists
        // again, which comparing its contents could not show.
        ASSERT_TRUE (ini.deleteFile());
        p.settings.setProperty (id, value, nullptr); // the same value: no listener hears it
        EXPECT_FALSE (ini.exists()) << id.toString() << ": the same value writes nothing";
        // Puts the deleted file back before the next property is tried.
        p.context.config.saveConfig();
    }
}

TEST (Processor, EditMessagesCarryTheirNumber)
{
    ZBAudioProcessor p;
    juce::var seen;
    ModalTypes seenType {};
    // The subscription is ended by its id while seen and seenType are still alive, because the
    // callback refers to both. The message has to arrive during sendEditMsg itself, as nothing
    // pumps the message loop before the checks.
    const int id = p.context.modalEvents.subscribe ([&] (ModalTypes t, juce::var v) { seenType = t; seen = v; });

    p.sendEditMsg (EditMessage::editPaste);
    p.context.modalEvents.unsubscribe (id);

    EXPECT_EQ (seenType, ModalTypes::editCommand);
    EXPECT_EQ (jsonOf (seen), R"({"msg": 4})");
}

TEST (Processor, PreparationSetsTheTimingOfEveryModule)
{
    struct Row { double rate; int block; int ledPeriod; int fade; int declick; int readyCheck; };

    // The periods are whole blocks rounded down, but at least one. At 48 kHz a block of 256 lasts
    // 5.33 ms, so 9 blocks are 48 ms and 18 are 96 ms; one block of 16384 at 96 kHz already lasts
    // 171 ms. The fade is 10 ms (441 frames at 44.1 kHz) and the declick 5 ms, where 220.5 frames
    // become 221.
    const std::vector<Row> rows {
        { 44100.0, 512, 4, 441, 221, 8 },
        { 48000.0, 256, 9, 480, 240, 18 },
        { 96000.0, 16384, 1, 960, 480, 1 },
    };

    for (const auto& row : rows)
    {
        // A new processor for each row, so no period can be left over from the row before.
        ZBAudioProcessor p;
        p.prepareToPlay (row.rate, row.block);

        EXPECT_TRUE (p.audioPrepared.load());
        EXPECT_EQ (p.controllerPanel.ledPeriodBlocks, row.ledPeriod) << row.rate << "/" << row.block;
        EXPECT_EQ (p.samplePlayer.fadeFrames, row.fade);
        EXPECT_EQ (p.samplePlayer.declickFrames, row.declick);
        EXPECT_EQ (p.samplePlayer.readyCheckPeriod, row.readyCheck);
        EXPECT_EQ (p.samplePlayer.outputChannels, 32);
    }
}

// Free entries are skipped; every live buffer at another rate is converted, also those after one
// that already has the new rate.
TEST (Processor, PreparationConvertsEveryBufferAtAnotherRate)
{
    ZBAudioProcessor p;
    auto& pool = p.context.sampleBuffers;

    // Each buffer gets the same sine of 0.05 radians per frame in both channels. The value
    // expected at any converted frame can then be calculated from its position in the source.
    const auto add = [&pool] (double bufferRate, int bufferFrames, const char* path)
    {
        SampleBuffer b;
        b.audio.setSize (2, bufferFrames);
        for (int i = 0; i < bufferFrames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.audio.setSample (ch, i, std::sin (0.05f * (float) i));
        b.length = bufferFrames;
        b.numChannels = 2;
        b.sampleRate = bufferRate;
        b.path = path;
        pool.push_back (std::move (b));
    };

    add (44100.0, 4410, "/a.wav");
    pool.emplace_back();             // a free entry
    // The rate 0 differs from the new rate, so a conversion that looked at rates alone would pick
    // this entry up. The check that it is still 0 shows that the free state is looked at too.
    pool.back().sampleRate = 0.0;
    add (48000.0, 4800, "/b.wav");   // already at the new rate
    add (22050.0, 2205, "/c.wav");

    // Samples near the float maximum, of which the conversion's weighted sums are infinite.
    add (44100.0, 32, "/d.wav");
    // Neighbouring samples of opposite sign at 3.0e38 are close to the float limit of about
    // 3.4e38, so even two weighted terms of the same sign can overflow. The quiet frames on both
    // sides also give the loud part an edge.
    for (int i = 8; i < 24; ++i)
        for (int ch = 0; ch < 2; ++ch)
            pool.back().audio.setSample (ch, i, i % 2 == 0 ? 3.0e38f : -3.0e38f);

    // The length follows the ratio of the rates so that the duration stays: 4410 frames at 44.1
    // kHz and 2205 at 22.05 kHz both last 0.1 s and become 4800 frames at 48 kHz.
    p.prepareToPlay (48000.0, 256);

    EXPECT_EQ (pool[0].sampleRate, 48000.0);
    EXPECT_EQ (pool[0].length, 4800);
    EXPECT_EQ (pool[0].audio.getNumSamples(), 4800);
    EXPECT_TRUE (pool[1].isFree());
    EXPECT_EQ (pool[1].sampleRate, 0.0) << "free entries are left alone";
    EXPECT_EQ (pool[2].length, 4800);
    EXPECT_EQ (pool[3].sampleRate, 48000.0) << "converted though a buffer before it had the rate";
    EXPECT_EQ (pool[3].length, 4800);
    // Frame 2000 at 48 kHz is source frame 918.75 at 22.05 kHz (within the interpolator's delay).
    EXPECT_NEAR (pool[3].audio.getSample (0, 2000), std::sin (0.05 * 918.75), 0.15);

    int nonFinite = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < pool[4].length; ++i)
            nonFinite += std::isfinite (pool[4].audio.getSample (ch, i)) ? 0 : 1;
    EXPECT_EQ (nonFinite, 0);

    // While a load runs the pool is left to it.
    ++p.context.loadingCount;
    // A count above zero makes the preparation leave the pool alone, since a loader may be working
    // on the same entries. The second call, with the count back at zero, converts to the same rate
    // that was passed over here.
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (pool[0].sampleRate, 48000.0);
    --p.context.loadingCount;
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (pool[0].sampleRate, 44100.0);

    // A rate change during a load is caught up by the timer once the load is over, with no
    // other preparation.
    ++p.context.loadingCount;
    p.prepareToPlay (22050.0, 256);
    // Called directly in place of the timer. The first call must do nothing and still remember the
    // waiting rate, as the second call has no other source for the 22050.
    p.resamplePoolAfterLoad();
    EXPECT_EQ (pool[0].sampleRate, 44100.0) << "not while the load runs";
    --p.context.loadingCount;
    p.resamplePoolAfterLoad();
    EXPECT_EQ (pool[0].sampleRate, 22050.0);
    EXPECT_EQ (pool[0].length, 2205);
    EXPECT_EQ (pool[3].sampleRate, 22050.0);
}

// In the app the timer only runs while a rate change waits for a load: it stops when nothing
// waits, a preparation during a load starts it again, and it converts the pool once the load ends.
TEST (Processor, TheAppsTimerRunsOnlyWhileARateChangeWaitsForTheLoad)
{
    ZBAudioProcessor p;
    p.prepareToPlay (44100.0, 256);
    // Preparing starts from an unknown timer state, so the test first lets the timer run out. The
    // check further down that it is running then proves a new start and not a leftover one.
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return ! p.isTimerRunning(); }))
        << "the timer goes on with nothing to wait for";

    p.context.sampleBuffers.emplace_back();
    auto& buffer = p.context.sampleBuffers.back();
    buffer.audio.setSize (1, 4410);
    buffer.length = 4410;
    buffer.numChannels = 1;
    buffer.sampleRate = 44100.0;
    buffer.path = "/a.wav";

    ++p.context.loadingCount;
    p.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return p.isTimerRunning(); }));
    // Keeps the message loop going for a while with the load still marked as running, which gives
    // the timer the chance to convert too early or to give up waiting.
    velmor::test::pumpMessages (100);
    EXPECT_EQ (p.context.sampleBuffers.back().sampleRate, 44100.0) << "not while the load runs";
    EXPECT_TRUE (p.isTimerRunning());

    --p.context.loadingCount;
    // The conversion and the stop of the timer are awaited separately, because the timer may
    // notice only at a later tick that nothing waits any more.
    EXPECT_TRUE (velmor::test::pumpMessagesUntil ([&] { return p.context.sampleBuffers.back().sampleRate == 48000.0; }));
    EXPECT_TRUE (velmor::test::pumpMessagesUntil ([&] { return ! p.isTimerRunning(); }));
}

// A beat of one track hitting every quarter of a bar with note 36.
constexpr const char* quarterBeat = R"({"s": 16, "q": 16, "g": [{"n": 36, "d": [100, 134, 100, 134, 100, 134, 100]}]})";

// A loop of length 1 at 120 bpm. The box id is one above its pad on page 0, so id 6 belongs to pad
// 5. The tempo differs from the default setting of 100, which changes the bar length a test has to
// count with.
LoopBoxInfo loopBox (int id, int group)
{
    LoopBoxInfo box;
    box.id = id;
    box.group = group;
    box.length = 1;
    box.bpm = 120;
    return box;
}

// A prepared processor with sounding voices and a filled pad page, fed by hand one block at a
// time. The tests read audio and midi after a block to see what it produced, and events to see how
// many controller events were delivered. Bars are counted in blocks of 256 frames at 48 kHz: a 4/4
// bar lasts 2 s or 375 blocks at 120 bpm, and 2.4 s or 450 blocks at 100 bpm.
struct Rig
{
    Rig()
    {
        // The setting comes first, as the LED output is then told to reload the type. Likewise the
        // voices are started after the preparation, with the same rate and block size.
        p.settings.setProperty (id_launchpadType, 3, nullptr);
        p.controllerPanel.ledOut.reloadLaunchpadType();
        p.prepareToPlay (48000.0, frames);
        velmor::test::startLoopingVoices (p.context, p.samplePlayer, 64, 32, 48000.0, frames);

        // Spreads the type numbers 0 to 7 evenly, so each of the eight is on eight pads.
        for (int pad = 0; pad < 64; ++pad)
            p.context.launchpadData.boxes[(size_t) pad].type = pad % 8;

        // The callback captures this, so the destructor has to unsubscribe before the members go.
        presses = p.context.launchpadInEvents.subscribe ([this] (LaunchpadEvent& e) { ++events; lastPad = e.index; });
    }

    ~Rig() { p.context.launchpadInEvents.unsubscribe (presses); }

    // Runs blocks without controller input. The buffer is emptied before each one, so afterwards
    // midi holds the output of the last block alone; a caller that wants each block's notes has to
    // run them one by one.
    void blocks (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            midi.clear();
            p.processBlock (audio, midi);
        }
    }

    // One block with three controller events at frames 3, 40 and 50: a pad pressed, the same pad
    // released and a top-row button pressed through controller 91. Delivered input therefore
    // raises events by 3 per call.
    void block (int pad)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, LaunchpadData::padNote (pad), (juce::uint8) 100), 3);
        midi.addEvent (juce::MidiMessage::noteOff (1, LaunchpadData::padNote (pad)), 40);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 91, 127), 50);
        p.processBlock (audio, midi);
    }

    static constexpr int frames = 256;
    ZBAudioProcessor p;
    juce::AudioBuffer<float> audio { 32, frames };
    juce::MidiBuffer midi;
    int presses = -1, events = 0, lastPad = -1;
};

TEST (Processor, AudioCallbackDecodesPressesSendsLightsAndMixes)
{
    Rig rig;
    rig.block (9);

    EXPECT_EQ (rig.events, 3) << "press, release and the top-row press reach the bus";
    // The last of the three events is the top-row press, whose index is 0; the 9 of the pad was
    // overwritten by it.
    EXPECT_EQ (rig.lastPad, 0);
    EXPECT_GT (rig.audio.getMagnitude (0, 0, Rig::frames), 0.0f) << "the voices are mixed";

    // The light is queued between two blocks and leaves with the next one, with its colour 9 as
    // the velocity of the note. The MIDI buffer is emptied first so that the one event found can
    // only be output.
    rig.p.controllerPanel.ledOut.boxOn (5, 9);
    rig.midi.clear();
    rig.p.processBlock (rig.audio, rig.midi);
    ASSERT_EQ (rig.midi.getNumEvents(), 1) << "the LED queue is sent, the incoming MIDI is not";
    EXPECT_EQ ((*rig.midi.begin()).getMessage().getVelocity(), 9);

    rig.p.settings.setProperty (id_blockControllerInput, true, nullptr);
    rig.block (2);
    EXPECT_EQ (rig.events, 3) << "blocked input is decoded but not delivered";

    // The flag is set directly here, without waiting for a block, because the test calls the
    // blocks on its own thread. The magnitude below is taken without a channel argument and so
    // covers all 32 channels.
    rig.p.context.muteOutput = true;
    rig.block (2);
    EXPECT_EQ (rig.audio.getMagnitude (0, Rig::frames), 0.0f);
    EXPECT_EQ (rig.midi.getNumEvents(), 3) << "a muted block leaves the MIDI as it came";
}

// The standalone holder can call with the device's own channel count before it has matched the
// buses: a block of fewer channels than the 32 outputs is filled, not written past.
TEST (Processor, ABlockWithFewerChannelsThanTheOutputsIsWrittenOnlyWhereItHasChannels)
{
    ZBAudioProcessor p;
    p.prepareToPlay (48000.0, 256);

    // The counts stop at different places within the pairs: none at all, half of the first pair,
    // exactly one pair, and 31, where the sixteenth pair has its left channel but no right one.
    for (const int channels : { 0, 1, 2, 31 })
    {
        juce::AudioBuffer<float> audio (channels, 256);
        // JUCE skips the work of clear() on a buffer marked as clear. Without the mark, the
        // processor really has to write to the memory of each channel it was given.
        audio.setNotClear();
        juce::MidiBuffer midi;
        p.processBlock (audio, midi);
        EXPECT_EQ (audio.getNumChannels(), channels);
    }

    p.releaseResources();
}

TEST (Processor, TheRenderMuteWaitsForABlockThatStartedBeforeIt)
{
    Rig rig;
    std::thread audioThread;
    bool entered = false;
    {
        // The block waits for the sample lock inside the mixer, having missed the flag.
        const juce::ScopedLock held (rig.p.context.sampleLock);
        audioThread = std::thread ([&rig] { rig.blocks (1); });

        // Polls for up to ten seconds until the block has begun. It cannot finish meanwhile, as
        // the mixer needs the lock held here, so once seen it stays inside its block scope.
        for (int ms = 0; ms < 10000 && ! (entered = rig.p.outputMute.isInBlock()); ++ms)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        if (entered)
        {
            // With the lock held the block cannot end, so the wait has to run out after 50 ms and
            // report that the output is not quiet yet. A caller must not use the players after a
            // false.
            EXPECT_FALSE (rig.p.outputMute.muteAndWait (50)) << "a block still in the players";
        }
    }

    // The lock is released by the end of the scope above; joining inside it would wait forever.
    // The assertion on entered comes after the join because it returns from the test, and
    // destroying a thread that was not joined ends the program.
    audioThread.join();
    ASSERT_TRUE (entered) << "the audio callback holds a block scope";
    EXPECT_GT (rig.audio.getMagnitude (0, 0, Rig::frames), 0.0f) << "that block still played";

    // Now no block is running, so the wait succeeds, and from here on a block is silent until
    // unmute is called.
    ASSERT_TRUE (rig.p.outputMute.muteAndWait());
    rig.block (2);
    EXPECT_EQ (rig.audio.getMagnitude (0, Rig::frames), 0.0f);

    rig.p.outputMute.unmute();
    rig.blocks (1);
    EXPECT_GT (rig.audio.getMagnitude (0, 0, Rig::frames), 0.0f);
}

TEST (Processor, SteadyStateAudioCallbackAllocatesNothing)
{
    Rig rig;
    // Replaces the plain page of the rig, so that the presses below reach each kind of box and not
    // just the voices that already sound.
    velmor::test::fillPageWithEveryKind (rig.p.context);

    // A beat, its preview and a loop play while the blocks are counted.
    rig.p.beatPlayer.startLocalPlay();
    ASSERT_TRUE (rig.p.beatPlayer.queueBeat (1, juce::JSON::parse (quarterBeat), true, 3, 0));
    rig.p.beatTestPlayer.start (juce::JSON::parse (quarterBeat), 120);
    rig.p.loopPlayer.handleLoopClick (loopBox (6, 2));

    // The callback runs on a thread of its own, as a device's does, and the controller presses
    // every box of the page in turn: sample, loop, note, beat and stop boxes. Warm-up past the
    // first bar line.
    constexpr int pressedPads = 40;
    int allocations = 0;
    std::thread audio ([&]
    {
        // 500 blocks last 2.67 s, longer than a bar at 100 bpm (450 blocks) or at 120 bpm (375).
        // First-time allocations at the bar line are over before counting starts, and the 40 pads
        // have each been pressed at least twelve times.
        for (int i = 0; i < 500; ++i)
            rig.block (i % pressedPads);

        allocations = allocationsDuring ([&]
        {
            for (int i = 0; i < 200; ++i)
            {
                // Lights are queued after the block and sent by the next, so the LED path is part
                // of the count. The modulo keeps the colour within 0 to 119, below the 127 that a
                // MIDI velocity can hold.
                rig.block (i % pressedPads);
                rig.p.controllerPanel.ledOut.boxOn (i % 64, i % 120);
            }
        });
    });
    audio.join();

    // Has to come before the other checks: without counting, the 200 blocks inside
    // allocationsDuring were not run, and events would stand at 3 * 500 instead of 3 * 700.
    if (allocations < 0)
        GTEST_SKIP() << "allocations are counted only in AddressSanitizer builds";

    EXPECT_EQ (allocations, 0);
    EXPECT_GT (rig.p.controllerPanel.ledBlockCounter, 200);
    EXPECT_GT (rig.p.beatTestPlayer.position.load(), 1.0) << "the preview played along";
    EXPECT_EQ (rig.events, 3 * 700) << "every press, release and top-row press reached the bus";
    EXPECT_TRUE (rig.p.beatPlayer.running.load());
}

// A host's MIDI buffer comes with little room. The first block gives it room for the block's whole
// output without allocating on the audio thread, and the presses it held are still read.
TEST (Processor, TheFirstBlockGrowsTheHostsMidiBufferWithoutAllocating)
{
    Rig rig;
    juce::MidiBuffer small;
    small.addEvent (juce::MidiMessage::noteOn (1, LaunchpadData::padNote (9), (juce::uint8) 100), 3);
    small.addEvent (juce::MidiMessage::noteOff (1, LaunchpadData::padNote (9)), 40);

    int allocations = 0;
    std::thread audio ([&]
    {
        allocations = allocationsDuring ([&]
        {
            // Growing the buffer and reading the presses happen in the same call, so the two
            // events have to survive the change of storage. The count of 2 at the end checks this.
            rig.p.processBlock (rig.audio, small);

            // The lights of a whole page fit in it too.
            for (int pad = 0; pad < 64; ++pad)
                rig.p.controllerPanel.ledOut.boxOn (pad, pad % 120);

            // clear() empties a MidiBuffer but keeps its storage, so the second block can use the
            // room made by the first.
            small.clear();
            rig.p.processBlock (rig.audio, small);
        });
    });
    audio.join();

    // Without counting, the blocks do not run at all.
    if (allocations < 0)
        GTEST_SKIP() << "allocations are counted only in AddressSanitizer builds";

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (rig.events, 2) << "the press and release the buffer held were read";
}

// Loops go to the sequencer, which advances only in the controller panel's blocks; a queued loop's
// pad flashes, a playing one pulses, and one that has ended is steady again.
TEST (Processor, LoopSequencerAdvancesWithTheControllerPanelAndItsLoopsLight)
{
    Rig rig;
    auto& p = rig.p;
    const auto& leds = p.controllerPanel.ledOut;

    p.loopPlayer.handleLoopClick (loopBox (6, 2)); // page 0, pad 5; starts the transport at 120 bpm
    // The first loop starts at once as nothing plays yet. The lights are updated every 9 blocks at
    // this rate and block size, so 20 blocks are enough for the pad to start pulsing.
    rig.blocks (20);
    ASSERT_TRUE (p.loopPlayer.getTransport().running);
    EXPECT_EQ (p.loopPlayer.getCurrentAction (2).state, GroupAction::play);
    EXPECT_TRUE (leds.pulsing[5]);
    EXPECT_EQ (p.context.launchpadData.getStopState (2), 1) << "group 2 plays";

    p.loopPlayer.handleLoopClick (loopBox (7, 2)); // pad 6, queued for the next bar
    // Ten blocks include one light update and end at block 30, far from the bar line at 375, so
    // the new loop is still waiting while the old one plays.
    rig.blocks (10);
    EXPECT_TRUE (leds.flashing[6]);
    EXPECT_TRUE (leds.pulsing[5]);

    // With another panel shown only the voices are mixed: the transport stands still.
    const auto before = p.loopPlayer.getTransport().playPosition;
    // A change of panel takes effect in the next block through the mirror. The position has to be
    // exactly the same after five blocks and move again within one block of returning.
    p.settings.setProperty (id_panelType, 3, nullptr);
    rig.blocks (5);
    EXPECT_EQ (p.loopPlayer.getTransport().playPosition, before);
    p.settings.setProperty (id_panelType, 1, nullptr);
    rig.blocks (1);
    EXPECT_GT (p.loopPlayer.getTransport().playPosition, before);

    rig.blocks (400); // past the next bar line (375 blocks a bar)
    EXPECT_EQ (p.loopPlayer.getCurrentAction (2).slotId, 7);
    EXPECT_TRUE (leds.pulsing[6]);
    EXPECT_FALSE (leds.flashing[6]);
    EXPECT_FALSE (leds.pulsing[5]) << "the replaced loop's pad is steady again";
    EXPECT_FALSE (leds.flashing[5]);
}

// The key maps are seeded; a beat plays on its group's MIDI channel and pulses its pad, and the
// next beat of the group flashes until it takes over at the bar line.
TEST (Processor, BeatsPlayAsMidiOnTheirGroupsChannelAndLightTheirPad)
{
    Rig rig;
    auto& p = rig.p;
    const auto& leds = p.controllerPanel.ledOut;
    EXPECT_EQ (p.settings[id_groupKeyMaps].size(), 8);
    EXPECT_EQ (p.settings[id_keyMaps].size(), 11);

    int kicks = 0;
    const auto run = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            rig.blocks (1);

            for (const auto m : rig.midi)
            {
                const auto message = m.getMessage();

                // The lights share this MIDI output as note-ons on channel 1, so without the
                // channel check they would be counted as kicks.
                if (message.isNoteOn() && message.getChannel() == 4)
                {
                    EXPECT_EQ (message.getNoteNumber(), 36);
                    ++kicks;
                }
            }
        }
    };

    p.beatPlayer.startLocalPlay(); // starts the sequencer's transport as well
    ASSERT_TRUE (p.beatPlayer.queueBeat (1, juce::JSON::parse (quarterBeat), true, 3, 0));
    run (20);
    EXPECT_TRUE (p.loopPlayer.getTransport().running);
    EXPECT_TRUE (leds.pulsing[3]);
    EXPECT_GE (kicks, 1) << "the first quarter on group 1's channel (\"group1ch\" 4)";

    ASSERT_TRUE (p.beatPlayer.queueBeat (1, juce::JSON::parse (quarterBeat), true, 4, 0));
    run (10);
    EXPECT_TRUE (leds.flashing[4]) << "queued for the next bar";
    EXPECT_TRUE (leds.pulsing[3]);

    run (500); // past the bar line (450 blocks a bar at 100 bpm)
    EXPECT_TRUE (leds.pulsing[4]);
    EXPECT_FALSE (leds.pulsing[3]);
    // A quarter at 100 bpm is 112.5 blocks, so hits fall at blocks 0, 112.5, 225, 337.5 and 450.
    // The 20 + 10 + 500 blocks run so far contain these five; the next would come at 562.5.
    EXPECT_GE (kicks, 5) << "a bar of quarters and the next beat's first";
}

// "Turn off All Sounds" while a loop and a beat play: silence and no new note for the next bars,
// every sounding note released, and the next press plays again.
TEST (Processor, TurningOffAllSoundsKeepsTheOutputSilentUntilTheNextPress)
{
    Rig rig;
    auto& p = rig.p;
    p.beatPlayer.startLocalPlay();
    ASSERT_TRUE (p.beatPlayer.queueBeat (1, juce::JSON::parse (quarterBeat), true, 3, 0));
    p.loopPlayer.handleLoopClick (loopBox (6, 2));

    std::map<int, int> sounding; // note number on the beat's channel: note-ons less note-offs
    const int beatChannel = p.beatPlayer.getGroupChannel (1); // the lights go out on channel 1
    int noteOns = 0;
    float peak = 0.0f;

    // noteOns and peak start again with each call and describe that stretch only, while sounding
    // goes on through the whole test, so a note begun before the switch-off and released after it
    // comes out even.
    const auto run = [&] (int blocks)
    {
        noteOns = 0;
        peak = 0.0f;

        for (int i = 0; i < blocks; ++i)
        {
            rig.blocks (1);
            peak = std::max (peak, rig.audio.getMagnitude (0, Rig::frames));

            for (const auto m : rig.midi)
            {
                const auto message = m.getMessage();

                if (message.getChannel() != beatChannel)
                    continue;

                if (message.isNoteOn())
                    ++noteOns, ++sounding[message.getNoteNumber()];
                else if (message.isNoteOff())
                    --sounding[message.getNoteNumber()];
            }
        }
    };

    run (400); // past the first bar line (375 blocks a bar at 120 bpm)
    ASSERT_EQ (p.loopPlayer.getCurrentAction (2).state, GroupAction::play);
    ASSERT_GT (peak, 0.0f);
    ASSERT_GT (noteOns, 0);

    p.turnOffAllSounds();
    // Covers three bar lines, the places where a queued loop or beat could start again. The peak
    // includes the very first block after the call, so not even a fading tail is allowed.
    run (3 * 375);
    EXPECT_EQ (peak, 0.0f) << "the loop came back at a bar line";
    EXPECT_EQ (noteOns, 0) << "the beat went on";

    // Below zero is accepted, since an additional note-off does no harm; a count above zero means
    // a note that is never released.
    for (const auto& [note, count] : sounding)
        EXPECT_LE (count, 0) << "note " << note << " was left sounding";

    EXPECT_TRUE (p.loopPlayer.getTransport().running) << "the transport runs on";
    EXPECT_NE (p.loopPlayer.getCurrentAction (2).state, GroupAction::play);

    p.loopPlayer.handleLoopClick (loopBox (6, 2));
    // The transport was not stopped, so the pressed loop may have to wait for the next bar line.
    // 400 blocks are more than the 375 of a bar and reach one from any position.
    run (400);
    EXPECT_GT (peak, 0.0f) << "the next press plays";
}

// A beat note sounding when the blocks stop rendering the beats (another panel shown, the output
// muted for a render or a tempo conversion) still gets its note-off in the next block, whether the
// beat player or the beat preview plays it.
TEST (Processor, BeatNotesSoundingAcrossAPanelSwitchOrAMuteGetTheirNoteOffs)
{
    // The two sources of beat notes differ in how they are started. The preview is put into group
    // 1 as well, so that both play on the channel that the test watches.
    struct Player { const char* name; std::function<void (ZBAudioProcessor&)> start; };
    const Player players[] = {
        { "beat player", [] (ZBAudioProcessor& p)
          {
              p.beatPlayer.startLocalPlay();
              ASSERT_TRUE (p.beatPlayer.queueBeat (1, juce::JSON::parse (quarterBeat), true, 3, 0));
          } },
        { "beat preview", [] (ZBAudioProcessor& p)
          {
              p.beatTestPlayer.buffer.group = 1;
              p.beatTestPlayer.start (juce::JSON::parse (quarterBeat), 120);
          } },
    };

    struct Case { const char* shows; std::function<void (ZBAudioProcessor&)> leaveBeats; };
    const Case cases[] = {
        { "the instrument panel is shown", [] (ZBAudioProcessor& p) { p.settings.setProperty (id_panelType, 2, nullptr); } },
        { "another panel is shown", [] (ZBAudioProcessor& p) { p.settings.setProperty (id_panelType, 3, nullptr); } },
        { "the output is muted", [] (ZBAudioProcessor& p) { p.context.muteOutput = true; } },
    };

    // Six combinations, each with a new rig, because a changed panel or a set mute flag would
    // otherwise carry over into the next case.
    for (const auto& player : players)
    for (const auto& c : cases)
    {
        SCOPED_TRACE (player.name);
        Rig rig;
        auto& p = rig.p;
        const int beatChannel = p.beatPlayer.getGroupChannel (1);
        player.start (p);

        int sounding = 0; // note-ons less note-offs on the beat's channel
        const auto run = [&]
        {
            rig.blocks (1);

            for (const auto m : rig.midi)
            {
                const auto message = m.getMessage();

                if (message.getChannel() == beatChannel)
                    sounding += message.isNoteOn() ? 1 : (message.isNoteOff() ? -1 : 0);
            }
        };

        // Looks for a block that ends with a note still on, so the change below falls between its
        // note-on and its note-off. A note that begins and ends within one block would prove
        // nothing. The limit of 2000 blocks, over 10 s, keeps a silent player from hanging the
        // test.
        for (int i = 0; i < 2000 && sounding == 0; ++i)
            run();

        ASSERT_EQ (sounding, 1) << c.shows << ": a note sounds at the end of a block";

        c.leaveBeats (p);
        // One block only: the note-off has to come in the first block after the change, even if
        // that block is muted or belongs to another panel.
        run();
        EXPECT_EQ (sounding, 0) << c.shows;

        // 400 blocks last 2.13 s and span several quarters at either tempo, enough for a beat that
        // still played to be heard.
        for (int i = 0; i < 400; ++i)
            run();

        EXPECT_EQ (sounding, 0) << c.shows << ": no note starts while the beats are not rendered";
    }
}

// "Turn off All Sounds" while the beat editor previews a beat and auditions a note: the preview
// stops (its play button reads it), every note it sounds is released, and no note follows.
TEST (Processor, TurningOffAllSoundsStopsTheBeatPreview)
{
    Rig rig;
    auto& p = rig.p;
    auto& preview = p.beatTestPlayer;
    preview.buffer.group = 2;
    preview.start (juce::JSON::parse (quarterBeat), 120);
    const int channel = p.beatPlayer.getGroupChannel (2);

    std::map<int, int> sounding;
    int noteOns = 0;

    const auto run = [&] (int blocks)
    {
        noteOns = 0;

        for (int i = 0; i < blocks; ++i)
        {
            rig.blocks (1);

            for (const auto m : rig.midi)
            {
                const auto message = m.getMessage();

                if (message.getChannel() != channel)
                    continue;

                if (message.isNoteOn())
                    ++noteOns, ++sounding[message.getNoteNumber()];
                else if (message.isNoteOff())
                    --sounding[message.getNoteNumber()];
            }
        }
    };

    // At 120 bpm a quarter is 93.75 blocks, so 200 blocks contain the hits at about 0, 94 and 188.
    run (200);
    ASSERT_GT (noteOns, 0) << "the preview plays";
    // Adds an auditioned note to those of the beat, on the same group. The block after it lets the
    // note start, so turning the sounds off finds at least one note sounding.
    preview.audition (0.0f, 100, 40, 2);
    run (1);
    ASSERT_GT (preview.getNumSounding(), 0);

    p.turnOffAllSounds();
    // Checked before another block runs, because the flag has to change in the call itself and not
    // when the audio thread gets to it.
    EXPECT_FALSE (preview.playing) << "the editor's play button would still show Stop";
    run (3 * 375);
    EXPECT_EQ (noteOns, 0) << "the preview went on";
    EXPECT_EQ (preview.getNumSounding(), 0);

    for (const auto& [note, count] : sounding)
        EXPECT_LE (count, 0) << "note " << note << " was left sounding";
}

// With the instrument panel shown, a block's MIDI output is the panel's notes.
TEST (Processor, InstrumentPanelNotesReplaceTheBlocksMidi)
{
    Rig rig;
    auto& p = rig.p;
    p.settings.setProperty (id_panelType, 2, nullptr);
    // The note is handed over between blocks and kept until the next one. That block replaces its
    // whole MIDI content with it, and a second block must not send it again.
    p.instrumentPanel.handleNote (0, true, 60, 100, 1);

    rig.block (9);
    ASSERT_EQ (rig.midi.getNumEvents(), 1) << "the incoming controller MIDI is dropped";
    const auto note = (*rig.midi.begin()).getMessage();
    EXPECT_TRUE (note.isNoteOn());
    EXPECT_EQ (note.getNoteNumber(), 60);
    EXPECT_EQ (note.getChannel(), 10);
    // The three presses from the controller are not delivered while this panel is shown.
    EXPECT_EQ (rig.events, 0);

    rig.blocks (1);
    EXPECT_EQ (rig.midi.getNumEvents(), 0) << "each note goes out once";
}

TEST (Processor, StartupEventReachesTheControllerSubscribers)
{
    ZBAudioProcessor p;
    EXPECT_EQ (p.midiMappings.timesParsed, 1) << "the constructor reads the key maps once";

    std::vector<int> types;
    const int id = p.context.launchpadInEvents.subscribe ([&] (LaunchpadEvent& e) { types.push_back (e.type); });

    // Delivered during the call, so the subscription can end directly afterwards. Comparing the
    // complete list of types shows that exactly one event was sent.
    p.publishStartupEvent();
    p.context.launchpadInEvents.unsubscribe (id);

    EXPECT_EQ (types, std::vector<int> { LaunchpadEvent::startup });
    EXPECT_EQ (p.midiMappings.groupKeyMapIds.size(), 8);
    EXPECT_EQ (p.midiMappings.timesParsed, 2) << "the start-up event reads them once more, not twice";
}

// Hosted, a new host tempo converts the loop boxes of another tempo once the host has been stopped
// for the delay; the output is silent until the conversion has finished.
TEST (Processor, HostTempoChangeConvertsTheLoopsAfterTheDelay)
{
    ZBAudioProcessor p;
    p.standalone = false;
    p.context.config.autoConvertTempo = true;
    p.context.config.autoConvertDelay = 5;

    // The var refers to the box object inside the project data, so the changes made through loop
    // are the ones the processor sees, and the tempo it writes can be read back the same way.
    const auto loop = BoxObjects::getBoxById (p.context.data, 3);
    loop.getDynamicObject()->setProperty (id_type, (int) BoxType::loop);
    loop.getDynamicObject()->setProperty (id_bpm, 120);
    loop.getDynamicObject()->setProperty (id_filePath, "/nowhere/loop.wav");

    // The test plays the host: it sets the tempo and the changed flag by hand and passes the time
    // in milliseconds. The first call takes over the tempo and starts the delay, so 5 s counted
    // from 1000 end at 6000 and 5999 is one short.
    p.hostBpm = 90.0;
    p.hostPositionChanged = true;
    p.followHostTempo (1000.0);
    EXPECT_EQ ((double) p.settings[id_bpm], 90.0);
    EXPECT_TRUE (p.tempoConversionPending.load());

    p.followHostTempo (5999.0);
    EXPECT_FALSE (p.tempoConversionRunning) << "the host has not been stopped long enough";

    p.followHostTempo (6000.0);
    EXPECT_TRUE (p.tempoConversionRunning);
    EXPECT_TRUE (p.context.muteOutput.load());

    // The end of a conversion arrives through the message loop. The file does not exist, yet the
    // conversion has to finish, give the box its new tempo and unmute the output.
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return ! p.tempoConversionRunning; }, 20000));
    EXPECT_FALSE (p.context.muteOutput.load());
    EXPECT_EQ (BoxObjects::getInt (loop, id_bpm), 90);

    // Every loop at the tempo already: the pending conversion is dropped and the output unmuted.
    p.hostBpm = 100.0;
    p.hostPositionChanged = true;
    p.followHostTempo (7000.0);
    // The box reaches the new tempo by hand after the conversion has become pending. When the
    // delay is over, at 12000 or later, no box is left to convert, and the mute set here has to be
    // lifted all the same.
    loop.getDynamicObject()->setProperty (id_bpm, 100);
    p.context.muteOutput = true;
    p.followHostTempo (20000.0);
    EXPECT_FALSE (p.tempoConversionPending.load());
    EXPECT_FALSE (p.tempoConversionRunning);
    EXPECT_FALSE (p.context.muteOutput.load());
}

// A mono WAV of `seconds` of sound at 22.05 kHz.
juce::File writeLoopFile (const juce::File& file, double seconds)
{
    juce::AudioBuffer<float> audio (1, (int) (seconds * 22050.0));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.3f * std::sin ((float) i * 0.05f));

    juce::WavAudioFormat wav;
    // The writer owns the stream and is destroyed when the function returns, which completes the
    // header and closes the file before the caller can use it. Four seconds at 22050 Hz are 88200
    // mono samples.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 22050.0, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

// Hosted, with two loop boxes at 120 bpm on a real file and the host's tempo at 90.
struct HostedConversionRig
{
    // Ends with the new tempo noticed at time 1000 and a conversion pending but not begun. With
    // the delay of 5 s a test starts it by calling followHostTempo (6000.0).
    HostedConversionRig()
    {
        p.standalone = false;
        p.context.config.autoConvertTempo = true;
        p.context.config.autoConvertDelay = 5;
        p.context.config.cacheFolder = folder.getFolder();
        // The same rate as the file's, so loading needs no change of sample rate and the
        // conversion is about tempo alone.
        p.samplePlayer.sampleLoader.outputSampleRate = 22050.0;
        const auto file = writeLoopFile (folder.getFolder().getChildFile ("loop.wav"), 4.0);

        for (int id : { 3, 4 })
        {
            auto* box = BoxObjects::getBoxById (p.context.data, id).getDynamicObject();
            box->setProperty (id_type, (int) BoxType::loop);
            box->setProperty (id_id, id);
            box->setProperty (id_bpm, 120);
            box->setProperty (id_obpm, 120);
            box->setProperty (id_filePath, file.getFullPathName());
        }

        p.hostBpm = 90.0;
        p.hostPositionChanged = true;
        p.followHostTempo (1000.0);
    }

    int bpmOf (int id) { return BoxObjects::getInt (BoxObjects::getBoxById (p.context.data, id), id_bpm); }

    // Declared before the processor and so destroyed after it: the loader may use the loop file
    // and the cache in this folder for as long as the processor exists.
    velmor::test::ScopedTempFolder folder;
    ZBAudioProcessor p;
};

TEST (Processor, AConversionThatEndsDuringARenderLeavesTheOutputMuted)
{
    HostedConversionRig rig;
    auto& p = rig.p;
    p.followHostTempo (6000.0);
    ASSERT_TRUE (p.tempoConversionRunning);

    // The mute has separate holders. The render takes its own hold while the conversion has one
    // already, and the output plays again only when neither is left, whichever ends first.
    ASSERT_TRUE (p.outputMute.muteAndWait (2000, OutputMute::render));
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return ! p.tempoConversionRunning; }, 60000));
    EXPECT_EQ (rig.bpmOf (3), 90);
    EXPECT_TRUE (p.context.muteOutput.load()) << "the render still needs the players";

    p.outputMute.unmute (OutputMute::render);
    EXPECT_FALSE (p.context.muteOutput.load());

    // And the other way round: a render that ends during a conversion.
    p.hostBpm = 100.0;
    // The second half needs a conversion of its own: the tempo of 100 is noticed at 7000, and the
    // delay ends at 12000.
    p.hostPositionChanged = true;
    p.followHostTempo (7000.0);
    p.followHostTempo (12000.0);
    ASSERT_TRUE (p.tempoConversionRunning);
    ASSERT_TRUE (p.outputMute.muteAndWait (2000, OutputMute::render));
    p.outputMute.unmute (OutputMute::render);
    EXPECT_TRUE (p.context.muteOutput.load()) << "the conversion still replaces the loops' audio";

    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return ! p.tempoConversionRunning; }, 60000));
    EXPECT_FALSE (p.context.muteOutput.load());
    EXPECT_EQ (rig.bpmOf (4), 100);
}

// The converted boxes' voices in other groups play the new audio; the preview keeps its own
// sound, even with box 1 (the box its id would name as a box voice) loaded.
TEST (Processor, AConversionMovesTheExtraVoicesButNotThePreview)
{
    HostedConversionRig rig;
    auto& p = rig.p;
    velmor::test::setBox (p.context, 1, { { id_type, (int) BoxType::sample }, { id_id, 1 } });
    // Slots get different end values, 50, 10 and 20, so that a slot which took over the data of
    // another can be recognised by its end.
    velmor::test::addLoadedSlot (p.context, 1, 50);
    velmor::test::setTimeline (p.context, "[{\"l\": [3]}]"); // box 3 in group 1's column: voice 515
    // Voices of a box in other groups have ids offset by multiples of 512, so box 3 in group 1 is
    // slot 3 + 512 = 515. It has to follow the new audio of slot 3 although it is not a box
    // itself.
    velmor::test::addLoadedSlot (p.context, 3 + 512, 10);
    const int preview = velmor::test::addLoadedSlot (p.context, previewSlotId, 20);

    p.followHostTempo (6000.0);
    ASSERT_TRUE (p.tempoConversionRunning);
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return ! p.tempoConversionRunning; }, 60000));
    ASSERT_EQ (rig.bpmOf (3), 90);

    // Slots are shared with the audio thread and the loader, so they are compared under the sample
    // lock.
    const juce::ScopedLock sl (p.context.sampleLock);
    const auto& own = p.context.getSample (3);
    EXPECT_EQ (p.context.getSample (3 + 512).bufferIndex, own.bufferIndex);
    EXPECT_EQ (p.context.getSample (3 + 512).end, own.end);
    EXPECT_EQ (p.context.getSample (previewSlotId).bufferIndex, preview);
    EXPECT_EQ (p.context.getSample (previewSlotId).end, 20);
}

TEST (Processor, AStoppedConversionUnmutesAndIsTriedAgain)
{
    struct Case { const char* shows; std::function<void (SampleLoader&)> stop; };
    const Case cases[] = {
        { "stopTask, as opening another project does", [] (SampleLoader& loader) { loader.stopTask(); } },
        { "a cancel that waits for the thread, as closing the window does", [] (SampleLoader& loader)
          {
              // The flag is set before the thread is told to exit, so the thread cannot end
              // without seeing the cancel. The wait makes sure that it is gone before stopTask
              // tidies up, unlike in the first case.
              loader.cancelled = true;
              loader.signalThreadShouldExit();
              ASSERT_TRUE (loader.waitForThreadToExit (10000));
              loader.stopTask();
          } },
    };

    for (const auto& c : cases)
    {
        HostedConversionRig rig;
        auto& p = rig.p;
        p.followHostTempo (6000.0);
        ASSERT_TRUE (p.tempoConversionRunning) << c.shows;
        ASSERT_TRUE (p.context.muteOutput.load()) << c.shows;

        c.stop (p.samplePlayer.sampleLoader);
        // No completion arrives from a stopped loader, so this regular call has to notice it. It
        // releases the mute, keeps the conversion pending and starts the delay again, hence the
        // next try at 6030 + 5000 = 11030.
        p.followHostTempo (6030.0);
        EXPECT_FALSE (p.tempoConversionRunning) << c.shows;
        EXPECT_FALSE (p.context.muteOutput.load()) << c.shows << ": a stopped conversion never completes; the output must play";
        EXPECT_TRUE (p.tempoConversionPending.load()) << c.shows << ": the boxes it did not reach wait for the next try";

        p.followHostTempo (11030.0);
        ASSERT_TRUE (p.tempoConversionRunning) << c.shows << ": tried again after the delay";
        ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return ! p.tempoConversionRunning; }, 60000)) << c.shows;
        EXPECT_FALSE (p.context.muteOutput.load()) << c.shows;
        EXPECT_EQ (rig.bpmOf (3), 90) << c.shows;
        EXPECT_EQ (rig.bpmOf (4), 90) << c.shows;
    }
}

TEST (Processor, AHostTempoChangeDuringAConversionConvertsAgainAfterIt)
{
    HostedConversionRig rig;
    auto& p = rig.p;
    p.followHostTempo (6000.0);
    ASSERT_TRUE (p.tempoConversionRunning);

    // The host plays on at 100 bpm while the loops are converted to 90. (Playing, the new
    // conversion waits, whatever the processor's own timer does meanwhile.)
    p.hostPlaying = true;
    // The running conversion keeps its target of 90 and is not restarted. The new tempo is stored
    // in the settings at once and waits as a second pending conversion.
    p.hostBpm = 100.0;
    p.hostPositionChanged = true;
    p.followHostTempo (6010.0);
    EXPECT_EQ ((double) p.settings[id_bpm], 100.0);
    EXPECT_TRUE (p.tempoConversionPending.load()) << "the new tempo waits for the running conversion";

    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return ! p.tempoConversionRunning; }, 60000));
    EXPECT_EQ (rig.bpmOf (3), 90);
    EXPECT_TRUE (p.tempoConversionPending.load());

    // The host stops: the conversion follows after the delay (on the processor's clock).
    p.hostPlaying = false;
    // The processor's own timer may call followHostTempo while messages are pumped, using this
    // clock. Made-up times such as 7000 would not fit with its calls, so the test takes the real
    // time and adds the delay to it.
    const double stopped = juce::Time::getMillisecondCounterHiRes();
    p.followHostTempo (stopped);
    EXPECT_FALSE (p.tempoConversionRunning) << "the delay counts from the host's stop";
    // The previous call saw the host stopped for the first time and started the delay there, not
    // at the change of tempo, so exactly 5000 ms later is the earliest start.
    p.followHostTempo (stopped + 5000.0);
    ASSERT_TRUE (p.tempoConversionRunning);
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return ! p.tempoConversionRunning; }, 60000));

    EXPECT_FALSE (p.tempoConversionPending.load());
    EXPECT_FALSE (p.context.muteOutput.load());
    EXPECT_EQ (rig.bpmOf (3), 100) << "the boxes end at the host's newest tempo";
    EXPECT_EQ (rig.bpmOf (4), 100);
}

TEST (Processor, StandaloneNeverConvertsForAHostTempo)
{
    // standalone is left as constructed. The tempo still goes into the settings, but no conversion
    // becomes pending, so the loop boxes keep their own tempo.
    ZBAudioProcessor p;
    p.hostBpm = 90.0;
    p.hostPositionChanged = true;
    p.followHostTempo (1000.0);

    EXPECT_EQ ((double) p.settings[id_bpm], 90.0);
    EXPECT_FALSE (p.tempoConversionPending.load());
}

} // namespace
