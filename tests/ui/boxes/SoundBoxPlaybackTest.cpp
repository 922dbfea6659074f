/*
 * Drives the loop and sample box editors through a HostRig, the way a user would: a box goes on a
 * pad, the pad is pressed to show it, and knobs and buttons are worked by direct calls. Time
 * passes only through `ticks`, so the tests can say on which timer call something happens. The
 * rig's loader can be told to refuse a number of requests and lists those it takes, which makes
 * the order and number of reloads checkable. Box ids double as voice ids, so `addVoice` with id 3
 * gives box 3 its audio. The last tests follow whole file imports, one that succeeds and one that
 * fails.
 */
#include "BoxEditorTestSupport.h"
#include "../../samples/SampleFixtures.h"

#include "engine/LoopPlayerProcessor.h"
#include "samples/SampleTools.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{

// Hands back the rig's own editor, so the reference is good only while the rig lives. A type other
// than loop gets the sample editor.
SoundBoxPanel& panelOf (HostRig& rig, int type)
{
    if (type == (int) BoxType::loop)
        return rig.host.loopBoxEditor;

    return rig.host.sampleBoxEditor;
}

// Calls the timer callback directly on the concrete editor, so no real time has to pass and n
// ticks are exactly n calls. The cast to a reference throws std::bad_cast if the panel is neither
// kind of editor.
void ticks (SoundBoxPanel& panel, int n)
{
    for (int i = 0; i < n; ++i)
    {
        if (auto* loop = dynamic_cast<LoopBoxEditor*> (&panel))
            loop->timerCallback();
        else
            dynamic_cast<SampleBoxEditor&> (panel).timerCallback();
    }
}

/** The titles of the spinners shown, and "hidden" for each hiding, in order. */
juce::StringArray spinnerLines (const HostRig& rig)
{
    juce::StringArray lines;

    // `modals` and `payloads` run in parallel: entry i of one belongs to entry i of the other.
    // Modals of other types are skipped.
    for (size_t i = 0; i < rig.modals.size(); ++i)
    {
        if (rig.modals[i] == (int) ModalTypes::spinnerShow)
            lines.add (rig.payloads[i]["title"].toString());
        else if (rig.modals[i] == (int) ModalTypes::spinnerHide)
            lines.add ("hidden");
    }

    return lines;
}

// One sort of box to run a test with. `type` picks the editor in `panelOf` and must agree with the
// type inside `json`, or the test would look at the panel that is not shown.
struct Kind
{
    const char* shows;
    int type;
    const char* json;
};

// Both boxes have id 3, so voice 3 and "reload 3" fit either kind. Tests for loops alone take
// kinds[0], so the loop has to stay first.
const Kind kinds[] {
    { "loop", (int) BoxType::loop, R"({"type":6,"id":3,"bpm":120,"length":1,"group":2})" },
    { "sample", (int) BoxType::sample, R"({"type":5,"id":3})" },
};

/** The kind's box on pad 2 with `path` as its file. */
juce::var putBox (HostRig& rig, const Kind& kind, const juce::String& path)
{
    auto box = rig.put (0, 2, kind.json);
    box.getDynamicObject()->setProperty (id_filePath, path);
    return box;
}

//==============================================================================
TEST (SoundBoxPlayback, PlayWithPendingSoundSettingsAppliesThemAndPlaysWhenTheLoaderTookTheReload)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.shows);
        HostRig rig;
        // The voice exists from the start, so what holds playback back below is the waiting reload
        // and not missing audio.
        addVoice (rig.context, 3, 4096, 0.1);
        putBox (rig, kind, "a.wav");
        rig.press (2);
        auto& panel = panelOf (rig, kind.type);

        panel.loPassKnob.setOff (false);
        // The flag picks the filter: false is the low-pass, true the high-pass.
        panel.filterSwitched (false);
        panel.filterChanged (false, 2000);
        ASSERT_TRUE (panel.dspDirty);

        // The press uses up the single refusal, so the request waits in the panel and the first
        // tick's try is the one that gets through.
        rig.loader.refusals = 1;
        panel.playBtn.onClick();
        EXPECT_EQ ((int) rig.boxAt (0, 2)[id_lpf], 2000) << "written at once";
        EXPECT_TRUE (rig.loader.requests.isEmpty());
        EXPECT_TRUE (panel.dspDirty) << "the busy loader did not take it yet";
        EXPECT_TRUE (panel.applyFiltersBtn.disabled);
        EXPECT_FALSE (voicePlays (rig.context, 3));

        ticks (panel, 1);
        EXPECT_TRUE (rig.loader.requests.contains ("reload 3"));
        EXPECT_FALSE (panel.dspDirty);
        EXPECT_EQ (panel.appliedDsp.lpf, 2000);
        EXPECT_TRUE (panel.appliedDsp.lpfOn);
        EXPECT_TRUE (voicePlays (rig.context, 3)) << "played once the reload was done";

        ticks (panel, 1);
        EXPECT_TRUE (panel.stopBtn.isVisible());
        EXPECT_FALSE (panel.playBtn.isVisible());
        // The refused try and its repeat share one spinner: it is shown once and hidden once, not
        // once per try.
        EXPECT_EQ (spinnerLines (rig).joinIntoString (","), "Applying Filters,hidden");
    }
}

TEST (SoundBoxPlayback, ALoopArmedWhileTheTransportRunsBlinksAndASecondPressCallsItOff)
{
    HostRig rig;
    auto& loops = rig.processor.loopPlayer;
    // 88200 frames lasting 2 seconds are one bar of four beats at 120 beats per minute.
    addVoice (rig.context, 3, 88200, 2.0);
    putBox (rig, kinds[0], "a.wav");
    rig.press (2);
    auto& loop = rig.host.loopBoxEditor;

    loops.startLocalPlay (120);
    // With the transport running, the press only arms the loop: the play button stays, and no
    // voice sounds yet.
    loop.playBtn.onClick();
    EXPECT_TRUE (loop.playback->waitingForBar);
    EXPECT_TRUE (loop.playBtn.isVisible());
    EXPECT_FALSE (voicePlays (rig.context, 3));

    std::vector<float> alphas;

    for (int i = 0; i < 4; ++i)
    {
        ticks (loop, 1);
        alphas.push_back (loop.playBtn.getAlpha());
    }

    // The brightness holds for two ticks at a time: the first tick here is the end of a bright
    // pair, the next two are dim, and the fourth is bright again.
    const float expected[] { 1.0f, 0.2f, 0.2f, 1.0f };

    for (size_t i = 0; i < alphas.size(); ++i)
        EXPECT_NEAR (alphas[i], expected[i], 0.01f) << "tick " << i;

    loop.playBtn.onClick();
    EXPECT_FALSE (loop.playback->waitingForBar);
    EXPECT_FLOAT_EQ (loop.playBtn.getAlpha(), 1.0f);
    // Further ticks make sure the timer does not start a loop that was called off.
    ticks (loop, 3);
    EXPECT_FALSE (voicePlays (rig.context, 3));

    // Armed again, the transport stops: the loop starts at once.
    loop.playBtn.onClick();
    // With the transport stopped there is no bar left to wait for, so the next tick starts the
    // armed loop.
    loops.stopLocalPlay();
    ticks (loop, 1);
    EXPECT_TRUE (voicePlays (rig.context, 3));
    EXPECT_TRUE (loop.stopBtn.isVisible());
}

TEST (SoundBoxPlayback, AFileSavedAgainIsReloadedFreshOnceWithinFifteenTicks)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.shows);
        TempFolder folder;
        const auto file = writeAudio (folder / "beat.wav", 1, 8000.0, 8000, sine (200.0, 8000.0), {}, 16);
        HostRig rig;
        putBox (rig, kind, file.getFullPathName());
        rig.press (2);
        auto& panel = panelOf (rig, kind.type);

        // The time is moved 30 seconds ahead so that it surely differs from the one seen when the
        // box was shown, even where file times are coarse.
        ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (30)));
        // The changed time is acted on at the fifteenth tick after the box is shown: fourteen
        // ticks bring no request, one more brings the forced reload.
        ticks (panel, 14);
        EXPECT_TRUE (rig.loader.requests.isEmpty());
        ticks (panel, 1);
        EXPECT_EQ (rig.loader.requests.joinIntoString (","), "reload 3 forced");
        EXPECT_EQ (spinnerLines (rig).joinIntoString (","), "Reloading File,hidden");

        // Thirty ticks leave room for two more rounds of fifteen. If the new time were not
        // remembered, each round would ask for a reload again.
        ticks (panel, 30);
        EXPECT_EQ (rig.loader.requests.size(), 1) << "the new time is the one seen";
    }
}

TEST (SoundBoxPlayback, APanelLeftWhileTheLoaderIsBusyReloadsTheBoxLeftWhenTheLoaderIsFree)
{
    HostRig rig;
    rig.put (0, 2, R"({"type":5,"id":3,"filePath":"a.wav"})");
    rig.put (0, 4, R"({"type":5,"id":5,"filePath":"b.wav"})");
    rig.press (2);
    auto& sample = rig.host.sampleBoxEditor;

    sample.hiPassKnob.setOff (false);
    sample.filterSwitched (true);
    // Leaving box 3 uses up the first refusal and the first tick the second, so the second tick
    // gets the reload through while box 5 is shown.
    rig.loader.refusals = 2;
    rig.press (4);
    ASSERT_EQ (sample.boxId, 5);
    EXPECT_TRUE (rig.loader.requests.isEmpty());

    ticks (sample, 2);
    EXPECT_EQ (rig.loader.requests.joinIntoString (","), "reload 3") << "the box left, not the one shown";
    // The pending high-pass setting is written to the box it was made on; box 5 must not inherit
    // it from the panel they share.
    EXPECT_TRUE (rig.boxAt (0, 2).hasProperty (id_hpf));
    EXPECT_FALSE (rig.boxAt (0, 4).hasProperty (id_hpf));
}

/** The kind's box on `pad` of page 0, with the id of the pad and a file of its own. */
juce::var putBoxOn (HostRig& rig, const Kind& kind, int pad)
{
    auto box = parseJson (kind.json);
    box.getDynamicObject()->setProperty (id_id, pad + 1);
    box.getDynamicObject()->setProperty (id_filePath, "pad" + juce::String (pad) + ".wav");
    // Array::set appends when the index is past the end, so page 0 must already have more than
    // `pad` entries for the box to land on its pad. The page and the returned var share one
    // object: a property set later through the var reaches the box on the pad.
    rig.context.data[id_pages][0].getArray()->set (pad, box);
    return box;
}

/** Switches the shown box's high-pass filter on at `hz`: a sound setting still to apply. */
void changeHighPass (SoundBoxPanel& panel, int hz)
{
    // The knob is switched on before the panel is told, and the frequency comes last, as when a
    // user turns the filter on and then moves it.
    panel.hiPassKnob.setOff (false);
    panel.filterSwitched (true);
    panel.filterChanged (true, hz);
}

// While the loader is busy, the reloads asked for several boxes all wait, one per box, and
// are carried out in the order they were asked for once it is free.
TEST (SoundBoxPlayback, RefusedReloadsOfSeveralBoxesAreAllCarriedOutInOrder)
{
    struct Case
    {
        const char* shows;
        std::function<void (HostRig&, SoundBoxPanel&)> steps;   // box 3 is shown, the loader busy
        // The exact requests expected, joined by commas, so a missing, doubled or misplaced reload
        // fails alike.
        const char* reloads;
    };

    const Case cases[] {
        { "box 3 left for box 5, whose filters are applied",
          [] (HostRig& rig, SoundBoxPanel& panel)
          {
              changeHighPass (panel, 700);
              rig.press (4);
              changeHighPass (panel, 800);
              panel.applyFiltersBtn.onClick();
          },
          "reload 3,reload 5" },
        { "box 3 left for box 5, left in turn for box 7",
          [] (HostRig& rig, SoundBoxPanel& panel)
          {
              changeHighPass (panel, 700);
              rig.press (4);
              changeHighPass (panel, 800);
              // Leaving box 5 queues its reload behind that of box 3. Box 7 was never changed and
              // adds none.
              rig.press (6);
          },
          "reload 3,reload 5" },
        { "box 3 applied, box 5 applied, box 3 applied again: each once, in the order of its last request",
          [] (HostRig& rig, SoundBoxPanel& panel)
          {
              changeHighPass (panel, 700);
              panel.applyFiltersBtn.onClick();
              rig.press (4);
              changeHighPass (panel, 800);
              panel.applyFiltersBtn.onClick();
              rig.press (2);
              changeHighPass (panel, 900);
              // Box 3 is already waiting here. Asking again moves it to the back instead of adding
              // a second entry: the queue goes from 3 to 3,5 and then to 5,3.
              panel.applyFiltersBtn.onClick();
          },
          "reload 5,reload 3" },
    };

    for (const auto& kind : kinds)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (kind.shows) + ": " + c.shows);
            HostRig rig;

            for (const int pad : { 2, 4, 6 })
                putBoxOn (rig, kind, pad);

            rig.press (2);
            auto& panel = panelOf (rig, kind.type);
            // Each try uses up one refusal, so this number keeps the loader busy through all the
            // steps and ticks until it is set to 0.
            rig.loader.refusals = 1000000;
            c.steps (rig, panel);
            ticks (panel, 5);
            EXPECT_TRUE (rig.loader.requests.isEmpty());

            rig.loader.refusals = 0;
            ticks (panel, 5);
            EXPECT_EQ (rig.loader.requests.joinIntoString (","), c.reloads);
            // An empty request list alone could hide a leftover, so the panel must also say that
            // nothing is waiting any more.
            EXPECT_FALSE (panel.hasWorkPending());
        }
    }
}

// A reload the loader takes after its box was left changes nothing of the box shown by then:
// its pending sound settings stay pending, and Cancel brings back its own.
TEST (SoundBoxPlayback, AReloadTakenAfterItsBoxWasLeftLeavesTheShownBoxAlone)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.shows);
        HostRig rig;
        putBoxOn (rig, kind, 2);
        auto shown = putBoxOn (rig, kind, 4);
        // Set before the pad is pressed, so the panel takes 5000 as a value already applied and
        // not as a pending change.
        shown.getDynamicObject()->setProperty (id_lpf, 5000);

        rig.press (2);
        auto& panel = panelOf (rig, kind.type);
        changeHighPass (panel, 700);
        // The one refusal goes to the try made on leaving box 3, which puts off its reload until
        // the tick below, when box 5 is shown.
        rig.loader.refusals = 1;
        rig.press (4);
        ASSERT_EQ (panel.boxId, 5);

        // Box 5 needs a pending change of its own before that tick; otherwise a reload that
        // wrongly cleared the shown box's state would go unnoticed.
        changeHighPass (panel, 900);
        ASSERT_TRUE (panel.dspDirty);
        ticks (panel, 1);
        ASSERT_EQ (rig.loader.requests.joinIntoString (","), "reload 3") << "box 3's reload is taken now";

        EXPECT_TRUE (panel.dspDirty) << "box 5's own change still waits to be applied";
        EXPECT_FALSE (panel.applyFiltersBtn.disabled);
        // `appliedDsp` is what Cancel goes back to, so it must still hold box 5's stored filters:
        // no high-pass, low-pass at 5000.
        EXPECT_FALSE (panel.appliedDsp.hpfOn);
        EXPECT_TRUE (panel.appliedDsp.lpfOn);
        EXPECT_EQ (panel.appliedDsp.lpf, 5000);

        panel.cancelFiltersBtn.onClick();
        EXPECT_TRUE (panel.hiPassKnob.off) << "Cancel shows box 5's filters, not box 3's";
        EXPECT_FALSE (panel.loPassKnob.off);
        EXPECT_EQ (panel.loPassKnob.value, 5000);
        EXPECT_EQ ((int) rig.boxAt (0, 2)[id_hpf], 700) << "box 3 keeps what it was left with";

        // Left in turn, box 5 has nothing pending: no reload of it.
        rig.press (2);
        // Cancel dropped the 900 Hz change, so leaving box 5 asks for nothing and the list keeps
        // its single entry.
        ticks (panel, 3);
        EXPECT_EQ (rig.loader.requests.joinIntoString (","), "reload 3");
    }
}

TEST (SoundBoxPlayback, TheChartShowsTheSpectrumOfTheBoxsVoice)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.shows);
        HostRig rig;
        putBox (rig, kind, "a.wav");
        rig.press (2);
        EXPECT_FALSE (panelOf (rig, kind.type).filtersChart.isSpectrumShown()) << "no voice";

        addVoice (rig.context, 3, 4096, 0.1);
        // Pressing the same pad again shows the box anew, and that alone finds the voice: no tick
        // runs in between.
        rig.press (2);
        EXPECT_TRUE (panelOf (rig, kind.type).filtersChart.isSpectrumShown());
    }
}

TEST (SoundBoxPlayback, TheWaveformShowsTheLoopsBarsAndAClickPlaysItFromThere)
{
    TempFolder folder;
    const auto file = writeAudio (folder / "loop.wav", 1, 44100.0, 88200, sine (200.0, 44100.0), {}, 16);
    HostRig rig;
    auto& loops = rig.processor.loopPlayer;
    // 88200 frames over 2 seconds at the rig's 120 beats per minute make one bar of four beats,
    // hence the 1 bar and the end time of 2.0 below.
    addVoice (rig.context, 3, 88200, 2.0);
    putBox (rig, kinds[0], file.getFullPathName());
    rig.press (2);
    auto& loop = rig.host.loopBoxEditor;
    ticks (loop, 1);

    EXPECT_EQ (loop.waveform.getBounds(), juce::Rectangle<int> (15, 69, 434, 143));
    EXPECT_EQ (loop.waveform.bars, 1);
    EXPECT_EQ (loop.waveform.beatsPerBar, 4);
    EXPECT_DOUBLE_EQ (loop.waveform.endTime, 2.0);
    EXPECT_DOUBLE_EQ (loop.waveform.lengthSeconds, 2.0);

    loops.startLocalPlay (120);
    loop.waveform.onClick (0.5);
    EXPECT_FALSE (voicePlays (rig.context, 3)) << "not while the transport runs";

    loops.stopLocalPlay();
    // The click gives a fraction of the width: 0.5 of 88200 frames starts the voice at frame
    // 44100.
    loop.waveform.onClick (0.5);
    EXPECT_TRUE (voicePlays (rig.context, 3));
    EXPECT_EQ (rig.processor.samplePlayer.voiceInfo (3).position, 44100);
}

TEST (SoundBoxPlayback, ABufferLoadedAfterTheLoopWasShownGivesItsLengths)
{
    HostRig rig;
    putBox (rig, kinds[0], "a.wav");
    rig.press (2);
    auto& loop = rig.host.loopBoxEditor;
    ticks (loop, 1);
    ASSERT_DOUBLE_EQ (loop.fileSeconds, 0.0);

    // The project's load puts the voice in later.
    addVoice (rig.context, 3, 88200, 2.0);
    // A tick is enough to find the new buffer; the pad need not be pressed again. The lengths, the
    // playback and the chart all have to follow it.
    ticks (loop, 1);
    EXPECT_DOUBLE_EQ (loop.numSamples, 88200.0);
    EXPECT_DOUBLE_EQ (loop.fileSeconds, 2.0);
    EXPECT_DOUBLE_EQ (loop.playDuration, 2.0);
    EXPECT_DOUBLE_EQ (loop.playback->durationSamples, 88200.0) << "a click plays from the right frame";
    EXPECT_DOUBLE_EQ (loop.waveform.lengthSeconds, 2.0);
    EXPECT_TRUE (loop.filtersChart.isSpectrumShown());
}

//==============================================================================
TEST (SoundBoxPlayback, ALoopImportedAtAnotherTempoTakesTheProjectTempoWithoutItsOldSoundSettings)
{
    // The length fits the tempo in the file's name: 16 beats at 90 per minute last 10.667 seconds,
    // which at 8000 frames a second is 85333 frames.
    TempFolder files, cache;
    // Four bars at 90 beats per minute.
    const auto file = writeAudio (files / "Groove 90bpm.wav", 1, 8000.0, 85333, sine (200.0, 8000.0), {}, 16);
    HostRig rig;
    rig.context.config.cacheFolder = cache.get();
    rig.settings.setProperty (id_bpm, 120, nullptr);
    // The old box carries a tempo, a filter, a transposition and a volume that all differ from
    // what the import should leave, so anything carried over shows.
    rig.put (0, 4, R"({"type":6,"id":5,"bpm":100,"obpm":100,"length":2,"lpf":800,"transpose":2.0,"vol":40,
                       "name":"Old","filePath":"old.wav"})");
    rig.press (4);
    auto& loop = rig.host.loopBoxEditor;

    loop.fileImport->filesChosen (loop.boxId, { file });
    // The condition ticks the panel each time it is checked, so the editor's timer work goes on
    // while the import is awaited.
    ASSERT_TRUE (pumpUntil ([&]
    {
        ticks (loop, 1);
        return ! loop.fileImport->loadingFile;
    }));

    const auto box = rig.boxAt (0, 4);
    EXPECT_EQ (box[id_name].toString(), loop.nameField.editor.getText());
    EXPECT_NE (box[id_name].toString(), "Old");
    EXPECT_EQ (loop.filePathField.editor.getText(), file.getFullPathName());
    EXPECT_DOUBLE_EQ ((double) box[id_obpm], 90.0);
    EXPECT_EQ ((int) box[id_bpm], 120);
    // The ratio is the file's own tempo over the project's: 90 / 120 = 0.75.
    EXPECT_DOUBLE_EQ ((double) box[id_tempoRatio], 0.75);
    EXPECT_FALSE (box.hasProperty (id_lpf));
    EXPECT_FALSE (box.hasProperty (id_transpose));
    EXPECT_EQ ((int) box[id_vol], 100);
    EXPECT_TRUE (rig.loader.requests.contains ("reload 5")) << "the conversion's reload";

    // The settings remember the loop as it is after the import, so the old filter must be missing
    // there too.
    const auto last = rig.settings.getProperty (id_lastLoop);
    EXPECT_EQ ((int) last[id_bpm], 120);
    EXPECT_DOUBLE_EQ ((double) last[id_tempoRatio], 0.75);
    EXPECT_FALSE (last.hasProperty (id_lpf));

    EXPECT_FALSE (loop.dspDirty);
    EXPECT_TRUE (loop.loPassKnob.off);
    EXPECT_FALSE (loop.tempoKnob.off);
    EXPECT_EQ (loop.tempoKnob.value, 120);
    EXPECT_EQ (loop.volKnob.value, 100);
    EXPECT_EQ (spinnerLines (rig).strings.getLast(), "hidden") << "the import's spinner goes";
}

TEST (SoundBoxPlayback, AFailedSampleImportKeepsTheBoxAndItsName)
{
    TempFolder files, cache;
    const auto broken = files / "broken.wav";
    // Plain text under a .wav name cannot be read as audio, which makes the import fail after the
    // file was chosen.
    ASSERT_TRUE (broken.replaceWithText ("not audio"));
    HostRig rig;
    rig.context.config.cacheFolder = cache.get();
    rig.put (0, 2, R"({"type":5,"id":3,"name":"Kick","filePath":"kick.wav"})");
    rig.press (2);
    auto& sample = rig.host.sampleBoxEditor;

    sample.fileImport->filesChosen (sample.boxId, { broken });
    ASSERT_TRUE (pumpUntil ([&]
    {
        ticks (sample, 1);
        return ! sample.fileImport->loadingFile;
    }));

    // The name is checked in the box and in the field, since either could have taken "broken" from
    // the chosen file.
    EXPECT_EQ (rig.boxAt (0, 2)[id_name].toString(), "Kick");
    EXPECT_EQ (sample.nameField.editor.getText(), "Kick");
    EXPECT_TRUE (sample.initialised);
}

} // namespace
