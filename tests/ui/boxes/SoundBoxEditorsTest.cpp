/*
 * Drives the loop and sample box editors through a HostRig: a test puts a box as JSON on a page
 * and pad, presses the pad so that the host shows and fills the matching panel, then works the
 * controls. Results are read from the panel, from the box object, and from the last-loop or
 * last-sample object in the settings. The rig's loader records the calls it gets, and addVoice
 * gives a slot a sound without it. Tempo, filter and transpose changes stay pending in the panel
 * until they are applied, cancelled or dropped, whereas the other controls write to the box at
 * once.
 */
#include "BoxEditorTestSupport.h"

#include "engine/LoopPlayerProcessor.h"
#include "ui/boxes/BoxPanelParts.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace velmor::test;

namespace
{

// Keeps the list's order, so a test can check a label by its position.
juce::StringArray labelsOf (kv::Select& select)
{
    juce::StringArray labels;

    for (const auto& item : select.list.list.items)
        labels.add (item->text);

    return labels;
}

/** A folder of the test's own, made unique atomically. */
struct Folder
{
    Folder()
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // std::string; afterwards it holds the path of the folder created.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("velmor-soundbox-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (juce::String (pattern));
    }

    // Runs as well when a failed ASSERT returns early from the test, since that also leaves the
    // scope.
    ~Folder() { folder.deleteRecursively(); }

    juce::File folder;
};

//==============================================================================
TEST (SoundBoxEditors, BuiltWithStopHiddenApplyAndCancelDisabledAndTheirTexts)
{
    HostRig rig;

    // The casts give both editors one pointer type, so a single loop can check what they share
    // through their base.
    for (SoundBoxPanel* panel : { (SoundBoxPanel*) &rig.host.loopBoxEditor, (SoundBoxPanel*) &rig.host.sampleBoxEditor })
    {
        EXPECT_FALSE (panel->stopBtn.isVisible());
        EXPECT_TRUE (panel->playBtn.isVisible());
        EXPECT_TRUE (panel->applyFiltersBtn.disabled);
        EXPECT_TRUE (panel->cancelFiltersBtn.disabled);
        // No pad has been pressed yet, so no box has filled the panel.
        EXPECT_FALSE (panel->initialised);
        EXPECT_EQ (panel->hiPassKnob.valueText (1250), "1.25kHz");
        EXPECT_EQ (panel->loPassKnob.valueText (20000), "20.0kHz");
        EXPECT_EQ (panel->loPassKnob.valueText (640), "640Hz");
        EXPECT_EQ (panel->hiPassKnob.defaultValue, 640);
        EXPECT_EQ (panel->loPassKnob.defaultValue, 20000) << "low-pass resets to 20000 in both twins";
        EXPECT_EQ (panel->transposeKnob.valueText (2), "+2");
        EXPECT_EQ (panel->keyCombo.text, "-");
    }

    EXPECT_EQ (rig.host.loopBoxEditor.tempoKnob.valueText (120), "120BPM");
    EXPECT_EQ (rig.host.loopBoxEditor.groupCombo.text, "1");
    EXPECT_EQ (rig.host.loopBoxEditor.durationCombo.text, "1");
    // 100 / 1.5 is 66.67 and shows as 66: the fraction is cut, not rounded.
    EXPECT_EQ (rig.host.sampleBoxEditor.tempoKnobValue (1.5), 66);
    EXPECT_EQ (rig.host.sampleBoxEditor.tempoKnobValue (1.0), 100);

    // Semitones are rounded with halves going away from zero, and the cents make up the
    // difference. So 2.5 is 3 semitones and -50 cents, and -0.5 is -1 semitone and +50 cents.
    const struct { float transpose; int semitones, cents; } transposes[] {
        { 2.3f, 2, 30 }, { -0.5f, -1, 50 }, { 2.5f, 3, -50 }, { -1.3f, -1, -30 }, { 0.0f, 0, 0 },
    };

    for (const auto& t : transposes)
    {
        const auto [semitones, cents] = SoundBoxPanel::transposeKnobValues (t.transpose);
        EXPECT_EQ (semitones, t.semitones) << t.transpose;
        EXPECT_EQ (cents, t.cents) << t.transpose;
    }
}

// Text is inserted at the caret, as typing would do, so that the fields' input filters apply. The
// tempo field drops the letter and stops at three digits: "12a34" leaves "123".
TEST (SoundBoxEditors, FieldsTakeOnlyWhatTheyAccept)
{
    HostRig rig;
    auto& bpm = rig.host.loopBoxEditor.bpmField.editor;
    bpm.insertTextAtCaret ("12a34");
    EXPECT_EQ (bpm.getText(), "123");

    auto& choke = rig.host.sampleBoxEditor.chokeField.editor;
    // Only digits and commas stay. The field lets 600 through, though parseChokeList later drops
    // it: typing filters characters, and parsing checks the range.
    choke.insertTextAtCaret ("5, 7;x,600");
    EXPECT_EQ (choke.getText(), "5,7,600");
}

//==============================================================================
TEST (SoundBoxEditors, InitFillsTheControlsAndMirrorsTheBoxIntoTheLastObject)
{
    // One box and what its panel should show. A switch that is on is tempoOn here but off == false
    // on the knob, hence the negation in the check.
    struct Case
    {
        const char* what;
        bool loop;
        const char* json;
        int tempoKnob;
        bool tempoOn;
        int transpose, fine;
        const char* bpmText;   // loop only
    };

    // A loop's tempo knob shows obpm divided by tempoRatio: 120 / 0.8 is 150. A sample has 100 in
    // place of obpm: 100 / 0.7 is 142.86, cut to 142. The presence of a ratio is what turns the
    // tempo switch on.
    const Case cases[] {
        { "loop without obpm shows its bpm", true, R"({"type":6,"id":1,"bpm":97})", 97, false, 0, 0, "97" },
        { "loop without bpm shows 100", true, R"({"type":6,"id":1})", 100, false, 0, 0, "100" },
        { "obpm 120 at ratio 0.8 shows 150, on", true, R"({"type":6,"id":1,"bpm":150,"obpm":120,"tempoRatio":0.8})", 150, true, 0, 0, "120" },
        { "obpm 120 without ratio shows 120, off", true, R"({"type":6,"id":1,"bpm":120,"obpm":120})", 120, false, 0, 0, "120" },
        { "fractional obpm shows its digits", true, R"({"type":6,"id":1,"bpm":97,"obpm":97.25})", 97, false, 0, 0, "97.25" },
        { "transpose 2.5 gives 3 and -50", true, R"({"type":6,"id":1,"transpose":2.5})", 100, false, 3, -50, "100" },
        { "sample ratio 0.7 shows 142 (cut)", false, R"({"type":5,"tempoRatio":0.7})", 142, true, 0, 0, "" },
        { "sample transpose -1.3 gives -1 and -30", false, R"({"type":5,"transpose":-1.3})", 100, false, -1, -30, "" },
        { "sample without sound keys", false, R"({"type":5})", 100, false, 0, 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new rig for each case, so no settings or boxes carry over from the one before.
        HostRig rig;
        // Plants a ratio in the last object before the box is shown. For a box without a ratio,
        // the check below then proves that showing it removes the old key, not merely that none
        // was added.
        rig.settings.getProperty (c.loop ? id_lastLoop : id_lastSample).getDynamicObject()->setProperty (id_tempoRatio, 2.0);
        rig.put (0, 3, c.json);
        rig.press (3);

        SoundBoxPanel& panel = c.loop ? (SoundBoxPanel&) rig.host.loopBoxEditor : (SoundBoxPanel&) rig.host.sampleBoxEditor;
        ASSERT_TRUE (panel.isVisible());
        EXPECT_TRUE (panel.initialised);
        EXPECT_EQ (panel.tempoKnob.value, c.tempoKnob);
        EXPECT_EQ (panel.tempoKnob.off, ! c.tempoOn);
        EXPECT_EQ (panel.transposeKnob.value, c.transpose);
        EXPECT_EQ (panel.transposeFineKnob.value, c.fine);
        // No case has a filter key, so both filters rest at their defaults, switched off.
        EXPECT_EQ (panel.hiPassKnob.value, 640);
        EXPECT_TRUE (panel.hiPassKnob.off);
        EXPECT_EQ (panel.loPassKnob.value, 20000);
        EXPECT_TRUE (panel.loPassKnob.off);
        EXPECT_TRUE (panel.applyFiltersBtn.disabled);

        const auto last = rig.settings.getProperty (c.loop ? id_lastLoop : id_lastSample);
        EXPECT_EQ (last.hasProperty (id_tempoRatio), c.tempoOn) << "the last object follows the switch";

        if (c.loop)
        {
            EXPECT_EQ (rig.host.loopBoxEditor.bpmField.editor.getText(), c.bpmText);
        }
    }
}

// Shows a loop box that has nearly all its keys set and checks that they reach the controls and
// the last-loop object. Its file does not exist, so the same box also covers the state without a
// sound.
TEST (SoundBoxEditors, InitOfALoopBox)
{
    HostRig rig;
    rig.settings.setProperty (id_pageNo, 1, nullptr);
    rig.put (1, 9, R"({"type":6,"id":74,"name":"Groove","color":5,"out":2,"loop":false,"bpm":100,"obpm":90,
                       "length":4,"group":3,"icon":44,"vol":80,"pan":-20,"instrument":2,"key":22,"filePath":"g.wav"})");
    rig.press (9, 1);
    auto& loop = rig.host.loopBoxEditor;

    EXPECT_EQ (loop.boxId, 74);
    EXPECT_EQ (loop.nameField.editor.getText(), "Groove");
    EXPECT_EQ (loop.groupCombo.text, "3");
    EXPECT_EQ (loop.durationCombo.text, "4");
    EXPECT_FALSE (loop.loopCheckbox.on);
    EXPECT_EQ (loop.volKnob.value, 80);
    EXPECT_EQ (loop.panKnob.value, -20);
    EXPECT_EQ (loop.outCombo.selectedValue, 2);
    EXPECT_EQ (loop.keyCombo.text, "C#m");
    EXPECT_EQ (loop.autoBpmBtn.text, "Auto L");
    // The field shows the stored "g.wav" resolved to a full path, while the last object keeps it
    // as stored.
    EXPECT_EQ (loop.filePathField.editor.getText(), "/loops/g.wav");
    EXPECT_EQ ((int) rig.settings[id_lastBoxNo], 9);

    const auto last = rig.settings.getProperty (id_lastLoop);
    EXPECT_EQ (last[id_name].toString(), "Groove");
    EXPECT_EQ ((int) last[id_group], 3);
    EXPECT_EQ ((int) last[id_length], 4);
    // With bpm and obpm both present and no ratio, the two tempos are copied separately and
    // neither replaces the other.
    EXPECT_EQ ((int) last[id_bpm], 100);
    EXPECT_EQ ((double) last[id_obpm], 90.0);
    EXPECT_EQ (last[id_filePath].toString(), "g.wav") << "the stored path, not the resolved one";
    EXPECT_FALSE ((bool) last[id_loop]);

    // A missing file: nothing loaded, the buttons that need it disabled, "error" untouched.
    EXPECT_TRUE (rig.loader.loaded.empty());
    // Converting and saving metadata both need the file.
    EXPECT_TRUE (loop.convertBtn.disabled);
    EXPECT_TRUE (loop.saveMetaBtn.disabled);
    EXPECT_FALSE (rig.boxAt (1, 9).hasProperty (id_error));

    // Changing the method updates the letter on the button and its tooltip together.
    loop.setBpmMethod (LoopBoxEditor::defaultMethod);
    EXPECT_EQ (loop.autoBpmBtn.text, "Auto D");
    EXPECT_EQ (loop.autoBpmBtn.getTooltip(), "Automatic Set BPM using default algorithm");
}

// A loop without "length" is one bar long, as the arrangement and the tags take it: its
// waveform has its bar and its cursor runs.
TEST (SoundBoxEditors, ALoopWithoutALengthIsOneBarLong)
{
    // One bar of 4/4 at 120 lasts 4 * 60 / 120 = 2 s, two bars 4 s. The voice lasts 4 s in both
    // cases, so the 2 s expected in the first must come from the bar count and not from the
    // buffer.
    const struct { const char* json; int bars; double seconds; } cases[] {
        { R"({"type":6,"id":1,"bpm":120,"filePath":"a.wav"})", 1, 2.0 },
        { R"({"type":6,"id":1,"bpm":120,"length":2,"filePath":"a.wav"})", 2, 4.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        HostRig rig;
        rig.settings.setProperty (id_bpm, 120, nullptr);
        rig.settings.setProperty (id_timeSigNumerator, 4, nullptr);
        addVoice (rig.context, 1, 176400, 4.0);
        rig.put (0, 0, c.json);
        rig.press (0);
        auto& loop = rig.host.loopBoxEditor;
        // The tick is called by hand, so the test need not wait for the timer.
        loop.timerCallback();

        EXPECT_EQ (loop.length, c.bars);
        EXPECT_EQ (loop.durationCombo.text, juce::String (c.bars));
        EXPECT_EQ ((int) rig.settings.getProperty (id_lastLoop)[id_length], c.bars);
        EXPECT_DOUBLE_EQ (loop.playDuration, c.seconds);
        EXPECT_EQ (loop.waveform.bars, c.bars);
        EXPECT_DOUBLE_EQ (loop.waveform.lengthSeconds, c.seconds);
    }
}

// An id that is missing, 0, negative or too large is replaced by the pad's own number, counted
// from 1: pad 12 on page 0 gives 13. It is written back to the box, so the box and its slot agree
// from then on.
TEST (SoundBoxEditors, ALoopWithoutAValidIdPlaysInItsPadsSlot)
{
    for (const auto* json : { R"({"type":6})", R"({"type":6,"id":0})", R"({"type":6,"id":900})", R"({"type":6,"id":-3})" })
    {
        SCOPED_TRACE (json);
        HostRig rig;
        rig.put (0, 12, json);
        rig.press (12);
        EXPECT_EQ (rig.host.loopBoxEditor.boxId, 13);
        EXPECT_EQ ((int) rig.boxAt (0, 12)[id_id], 13);
    }
}

TEST (SoundBoxEditors, InitOfASampleBox)
{
    HostRig rig;
    // Two outputs make one stereo pair, so the labels from the second pair on carry the "!" that
    // marks a pair the device lacks.
    rig.processor.samplePlayer.outputChannels = 2;
    rig.settings.setProperty (id_pageNo, 2, nullptr);
    rig.put (2, 4, R"({"type":5,"id":7,"name":"Snare","choke":[5,12,60],"filePath":"s.wav","vol":90})");
    rig.press (4, 2);
    auto& sample = rig.host.sampleBoxEditor;

    // A page holds 64 pads and ids count from 1, so pad 4 on page 2 is 133; the stored 7 is passed
    // over. A loop box differs here, as it keeps a valid stored id.
    EXPECT_EQ (sample.boxId, 2 * 64 + 4 + 1) << "the pad's id, not the stored one";
    EXPECT_EQ (sample.chokeField.editor.getText(), "5,12,60");
    EXPECT_TRUE (sample.velocityCheckbox.on) << "no enableVel reads as ticked";
    EXPECT_FALSE (sample.offCheckbox.on);

    // The sample is loaded whenever it has a path and no slot; none came, so it is marked.
    ASSERT_EQ (rig.loader.loaded.size(), 1u);
    EXPECT_EQ (rig.loader.loaded[0], 133);
    // The rig's loader notes the request but fills no slot, so the box ends up marked with an
    // error and the panel has 0 samples.
    EXPECT_TRUE ((bool) rig.boxAt (2, 4)[id_error]);
    EXPECT_EQ (sample.numSamples, 0.0);

    const auto labels = labelsOf (sample.outCombo);
    ASSERT_EQ (labels.size(), 16);
    EXPECT_EQ (labels[0], "1 / 2");
    EXPECT_EQ (labels[1], "3 / 4 !");
    EXPECT_EQ (labels[15], "31 / 32 !");

    const auto last = rig.settings.getProperty (id_lastSample);
    EXPECT_EQ (last[id_name].toString(), "Snare");
    // The last sample gets the full path, unlike the last loop, which gets the stored one.
    EXPECT_EQ (last[id_filePath].toString(), "/loops/s.wav") << "the resolved path";
    EXPECT_EQ (last[id_choke].size(), 3);
    // The box has no such key; the default the checkbox shows is written out to the last object.
    EXPECT_TRUE ((bool) last[id_enableVel]);
    EXPECT_EQ ((int) last[id_vol], 90);
}

TEST (SoundBoxEditors, ABoxWithAVoiceIsNotLoadedAgainAndKeepsItsError)
{
    HostRig rig;
    // Slot 5 is the one pad 4 on page 0 plays in, so the box finds its sound there.
    addVoice (rig.context, 5, 88200, 2.0);
    rig.put (0, 4, R"({"type":5,"filePath":"s.wav","error":true})");
    rig.press (4);

    // With a sound in the slot there is no load, and so no result that could set or remove the
    // error.
    EXPECT_TRUE (rig.loader.loaded.empty());
    EXPECT_TRUE ((bool) rig.boxAt (0, 4)[id_error]);
    EXPECT_EQ (rig.host.sampleBoxEditor.numSamples, 88200.0);
}

TEST (SoundBoxEditors, ChokeListsKeepTheBoxIdsTyped)
{
    // An entry counts if it consists of digits alone and lies in 1 to 512. In "5, 7,x,600,12" the
    // 7 goes because of its leading space, x is no number and 600 is too large, which leaves 5 and
    // 12. Duplicates and the order typed are kept, leading zeros are dropped, and a number too
    // long for an int is left out rather than wrapped.
    const struct { const char* text; const char* cleaned; } cases[] {
        { "5, 7,x,600,12", "5,12" }, { "3,,4", "3,4" }, { "", "" }, { "0,512,513", "512" },
        { "7,7", "7,7" }, { "0005", "5" }, { "99999999999999999999", "" }, { "\"5,6\",8", "8" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray ids;

        for (const auto id : SampleBoxEditor::parseChokeList (c.text))
            ids.add (juce::String (id));

        EXPECT_EQ (ids.joinIntoString (","), c.cleaned) << c.text;
    }

    HostRig rig;
    rig.put (0, 1, R"({"type":5,"choke":[9]})");
    rig.press (1);
    auto& sample = rig.host.sampleBoxEditor;
    // Passing false sets the text without a change message, so the handler has to be called by
    // hand.
    sample.chokeField.editor.setText ("5,600", false);
    sample.chokeField.onFocusLost();

    // Losing focus parses the list once, then puts the cleaned text in the field and the ids in
    // the box as an array.
    EXPECT_EQ (sample.chokeField.editor.getText(), "5");
    EXPECT_EQ (jsonOf (rig.boxAt (0, 1)[id_choke]), "[5]");
    EXPECT_EQ (jsonOf (rig.settings.getProperty (id_lastSample)[id_choke]), "[9]") << "the last object keeps what was shown";
}

// The file matches when its read length equals its bars at the project tempo, with a small
// tolerance: against 4 s, 4.0002 passes and 4.04 does not. A length of 0 bars or a read time of 0
// counts as no match.
TEST (SoundBoxEditors, CheckTimesComparesTheFileWithItsBars)
{
    HostRig rig;
    rig.settings.setProperty (id_bpm, 120, nullptr);
    rig.settings.setProperty (id_timeSigNumerator, 4, nullptr);
    rig.put (0, 0, R"({"type":6,"id":1,"bpm":120,"length":2,"filePath":"a.wav"})");
    rig.press (0);
    auto& loop = rig.host.loopBoxEditor;

    // 2 bars at 120 in 4/4 last 4 s.
    const struct { double readSeconds; int length; bool matches; } cases[] {
        { 4.0, 2, true }, { 4.0002, 2, true }, { 4.04, 2, false }, { 4.0, 0, false }, { 0.0, 2, false },
    };

    for (const auto& c : cases)
    {
        // The rig has no voice for this box, so the figures checkTimes works from are set by hand,
        // and again on each pass so that no case depends on the one before.
        loop.fileSeconds = 4.0;
        loop.numSamples = 176400.0;
        loop.readSeconds = c.readSeconds;
        loop.length = c.length;
        loop.checkTimes();
        EXPECT_EQ (loop.lengthMatches, c.matches) << c.readSeconds << " s, " << c.length << " bars";
        EXPECT_EQ (loop.projectBpm, 120);
    }

    loop.length = 2;
    loop.checkTimes();
    EXPECT_DOUBLE_EQ (loop.playDuration, 4.0);
    // This agrees with the file's rate: 176400 samples in 4 s is 44100 a second, and 4 s of play
    // takes 176400 of them.
    EXPECT_DOUBLE_EQ (loop.durationSamples, 176400.0);
}

//==============================================================================
TEST (SoundBoxEditors, LayoutPlacesTheControlsOnTheirRows)
{
    // The expected positions are in pixels. The panel first has the width the host gives it, then
    // is resized to 470 by 627 for the remaining checks.
    HostRig rig;
    auto& loop = rig.host.loopBoxEditor;
    auto& sample = rig.host.sampleBoxEditor;
    EXPECT_EQ (loop.getWidth(), 464) << "the host gives the panels its width";
    EXPECT_EQ (loop.clearBoxBtn.getX(), 436);

    for (SoundBoxPanel* panel : { (SoundBoxPanel*) &loop, (SoundBoxPanel*) &sample })
    {
        panel->setSize (470, 627);
        // The button keeps 28 pixels from the right edge: 464 - 28 is 436 above, and 470 - 28 is
        // 442 here.
        EXPECT_EQ (panel->clearBoxBtn.getX(), 442);
        EXPECT_EQ (panel->dbg1Btn.getX(), 330);
        EXPECT_EQ (panel->convertBtn.getX(), 56);
        EXPECT_EQ (panel->nameField.getY(), 237);
        EXPECT_EQ (panel->iconPicker.getY(), 265);
        EXPECT_EQ (panel->colourPicker.getY(), 293);
        EXPECT_EQ (panel->outCombo.getY(), 321);
        EXPECT_EQ (panel->keyCombo.getBounds(), juce::Rectangle<int> (382, 321, 60, panel->keyCombo.getHeight()));
        EXPECT_EQ (panel->instrumentCombo.getY(), 349);
        EXPECT_EQ (panel->soundPanel.getBounds(), juce::Rectangle<int> (25, 470, 412, 110));
        EXPECT_EQ (panel->loPassKnob.getPosition(), juce::Point<int> (40, 510));
        EXPECT_EQ (panel->transposeFineKnob.getPosition(), juce::Point<int> (360, 510));
        EXPECT_EQ (panel->filtersChart.getBounds(), juce::Rectangle<int> (36, 481, 149, 20));
        EXPECT_EQ (panel->stopBtn.getPosition(), panel->playBtn.getPosition()) << "hidden controls are placed too";

        // The list type is spelled out because the pointers are of different classes, from which
        // no common type would be deduced.
        for (juce::Component* c : std::initializer_list<juce::Component*> { &panel->nameField, &panel->iconPicker, &panel->colourPicker,
                                                                             &panel->outCombo, &panel->instrumentCombo, &panel->keyCombo,
                                                                             &panel->volKnob, &panel->applyFiltersBtn, &panel->clearBoxBtn })
            EXPECT_GT (c->getHeight(), 0) << "every control gets its style's height";

        // filterChartBounds overrides the chart's built-in place, and takes effect at the next
        // resized(). A width of 0 means that no override is set.
        panel->filterChartBounds = { 10, 20, 0, 40 };
        panel->resized();
        EXPECT_EQ (panel->filtersChart.getBounds(), juce::Rectangle<int> (36, 481, 149, 20)) << "a bound of width 0 is ignored";
        panel->filterChartBounds = { 10, 20, 30, 40 };
        panel->resized();
        EXPECT_EQ (panel->filtersChart.getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
    }

    EXPECT_EQ (loop.bpmField.getY(), 377);
    EXPECT_EQ (loop.loopCheckbox.getY(), 405);
    EXPECT_EQ (loop.groupCombo.getPosition(), juce::Point<int> (382, 349));
    EXPECT_EQ (loop.durationCombo.getPosition(), juce::Point<int> (382, 377));
    // Centres the button on the field beside it: half the difference in height is added to the
    // row's top.
    EXPECT_EQ (loop.autoBpmBtn.getY(), 377 + (loop.bpmField.getHeight() - loop.autoBpmBtn.getHeight()) / 2);
    EXPECT_EQ (sample.chokeField.getY(), 377);
    EXPECT_EQ (sample.velocityCheckbox.getY(), 410);
    // The second checkbox sits 4 pixels under the first, whose top is 410: 410 + its height + 4.
    EXPECT_EQ (sample.offCheckbox.getY(), 414 + sample.velocityCheckbox.getHeight());
}

//==============================================================================
TEST (SoundBoxEditors, SharedHandlersWriteTheBoxAndTheLastObject)
{
    HostRig rig;
    // Four outputs make two pairs, so choice 1 is present and choice 4 is not; the output checks
    // further down rely on this.
    rig.processor.samplePlayer.outputChannels = 4;
    rig.put (0, 2, R"({"type":5,"id":3,"name":"Pad C","key":1,"vol":100})");
    rig.press (2);
    auto& sample = rig.host.sampleBoxEditor;
    // Copies of a juce::var share the object they refer to, so box and last show what the handlers
    // write later without being fetched again.
    const auto box = rig.boxAt (0, 2);
    const auto last = rig.settings.getProperty (id_lastSample);
    // Drops the events that pressing the pad caused, so that the count below covers the handlers
    // alone.
    rig.pads.clear();

    sample.nameField.editor.setText ("A name longer than twelve", false);
    sample.nameField.onTextChange (sample.nameField.editor.getText());
    // Names are cut to 12 characters in the box, in the last object and in the field itself.
    EXPECT_EQ (box[id_name].toString(), "A name longe");
    EXPECT_EQ (last[id_name].toString(), "A name longe");
    EXPECT_EQ (sample.nameField.editor.getText(), "A name longe");

    // A key change also renames a box whose name contains the old key's text: "Pad C" with key 1
    // becomes "Pad Am" with key 34.
    sample.setName ("Pad C");
    sample.keyChosen (34);   // Am
    EXPECT_EQ (box[id_name].toString(), "Pad Am");
    EXPECT_EQ ((int) box[id_key], 34);
    // Key 0 means no key: its text leaves the name along with the space before it, and the
    // property is removed rather than stored as 0.
    sample.keyChosen (0);
    EXPECT_EQ (box[id_name].toString(), "Pad");
    EXPECT_FALSE (box.hasProperty (id_key));
    EXPECT_FALSE (last.hasProperty (id_key));

    // An old key without text (an unassigned value) never renames: its search would be a space.
    sample.setName ("a b c");
    // Stores the old key straight in the box, since going through keyChosen would already run the
    // renaming.
    BoxPanelParts::setProperty (rig.context, box, id_key, 19);
    sample.keyChosen (1);
    EXPECT_EQ (box[id_name].toString(), "a b c");

    sample.volumeChanged (150);
    EXPECT_EQ ((int) box[id_vol], 150);
    EXPECT_EQ ((int) last[id_vol], 150);
    // The recorded line starts with the slot and the volume and ends with the output choice, which
    // is why the same line ends in 4 after outputChosen (4).
    EXPECT_EQ (rig.loader.params.joinIntoString (";"), "3 150 0 0");

    sample.colourChosen (9);
    sample.iconChosen (50);
    sample.instrumentChosen (4);
    EXPECT_EQ ((int) box[id_color], 9);
    EXPECT_EQ ((int) last[id_icon], 50);
    EXPECT_EQ ((int) box[id_instrument], 4);
    EXPECT_GE (rig.count (rig.pads, LaunchpadEvent::modelChanged), 2);

    // A pair the device lacks silences the voice at once; the choice is kept.
    addVoice (rig.context, 3, 1000, 0.1, true);
    // Choices count from 0, so 1 is the pair 3 / 4, which a device with four outputs has; the
    // voice plays on.
    sample.outputChosen (1);
    EXPECT_TRUE (voicePlays (rig.context, 3));
    sample.outputChosen (4);
    EXPECT_FALSE (voicePlays (rig.context, 3));
    EXPECT_EQ ((int) box[id_out], 4);
    EXPECT_EQ (rig.loader.params[rig.loader.params.size() - 1], "3 150 0 4");

    // The sample's own checkboxes.
    sample.offClicked();
    EXPECT_TRUE ((bool) box[id_off]);
    EXPECT_TRUE ((bool) last[id_off]);
    // The box had no enableVel, which reads as ticked, so the first click stores false.
    sample.velocityClicked();
    EXPECT_FALSE ((bool) box[id_enableVel]);
}

TEST (SoundBoxEditors, SoundKnobsStayPendingUntilApplyAndCancelReturns)
{
    HostRig rig;
    // With hpf alone stored, the high-pass knob starts on at 300 and the low-pass starts off; the
    // chart modes below build on this.
    rig.put (0, 2, R"({"type":5,"id":3,"hpf":300})");
    rig.press (2);
    auto& sample = rig.host.sampleBoxEditor;
    const auto box = rig.boxAt (0, 2);

    // The ends are held to 0.499 so that a value splits back into the same semitone. -3 with -50
    // cents gives -3.499, which rounds to -3; an exact -3.5 would round to -4 and move the knob.
    EXPECT_FLOAT_EQ (SoundBoxPanel::fineTranspose (50), 0.499f);
    EXPECT_FLOAT_EQ (SoundBoxPanel::fineTranspose (-50), -0.499f);
    EXPECT_FLOAT_EQ (SoundBoxPanel::fineTranspose (25), 0.25f);

    sample.transposeKnob.setOff (false);
    // setOff changes the knob's state, and the test then calls the handler itself, as it does for
    // the other switches here.
    sample.transposeSwitched();
    EXPECT_FALSE (sample.transposeFineKnob.off) << "the fine knob follows the switch";
    sample.transposeKnob.setValue (-3);
    sample.transposeFineKnob.setValue (-50);
    sample.transposeChanged();
    EXPECT_FLOAT_EQ (sample.dsp.transpose, -3.499f);
    EXPECT_TRUE (sample.dspDirty);
    EXPECT_FALSE (sample.applyFiltersBtn.disabled);
    EXPECT_FALSE (box.hasProperty (id_transpose)) << "pending until Apply";

    // The chart's band: both on and equal 0, high below 3, above 4; one alone 1 or 2.
    sample.loPassKnob.setOff (false);
    // The flag tells the filters apart: true for high-pass, false for low-pass. High at 300 lies
    // below low at 20000, hence mode 3.
    sample.filterSwitched (false);
    EXPECT_EQ (sample.filtersChart.mode, 3);
    sample.filterChanged (true, 20000);
    EXPECT_EQ (sample.filtersChart.mode, 0);
    sample.filterChanged (true, 20001);
    EXPECT_EQ (sample.filtersChart.mode, 4);
    // With the high-pass off the low-pass is alone, mode 1; once both are off the mode is 0, the
    // same as for two equal frequencies.
    sample.hiPassKnob.setOff (true);
    sample.filterSwitched (true);
    EXPECT_EQ (sample.filtersChart.mode, 1);
    sample.loPassKnob.setOff (true);
    sample.filterSwitched (false);
    EXPECT_EQ (sample.filtersChart.mode, 0);
    EXPECT_EQ (FiltersChart::modeOf (true, 100, false, 0), 2);

    sample.tempoKnob.setOff (false);
    sample.tempoSwitched();
    sample.tempoChanged (150);
    // The ratio is the inverse of the speed shown: 150 on the knob gives 100 / 150, so a faster
    // sample has a ratio below 1.
    EXPECT_DOUBLE_EQ (sample.dsp.tempoRatio, 100.0 / 150.0);

    // Cancel goes back to what the box holds: high-pass on at 300, the rest off and at their
    // defaults. The chart returns to mode 2, the high-pass alone.
    sample.cancelFilters();
    EXPECT_FALSE (sample.dspDirty);
    EXPECT_TRUE (sample.applyFiltersBtn.disabled);
    EXPECT_TRUE (sample.cancelFiltersBtn.disabled);
    EXPECT_TRUE (sample.tempoKnob.off);
    EXPECT_EQ (sample.tempoKnob.value, 100);
    EXPECT_FALSE (sample.hiPassKnob.off);
    EXPECT_EQ (sample.hiPassKnob.value, 300);
    EXPECT_TRUE (sample.transposeFineKnob.off);
    EXPECT_EQ (sample.filtersChart.mode, 2);

    // Apply stores the keys of the switches that are on, and reloads.
    sample.tempoKnob.setOff (false);
    sample.tempoSwitched();
    sample.tempoChanged (200);
    // 200 on the knob is a ratio of 0.5. The high-pass is on, so its 300 is stored again; the
    // low-pass is off, so no key is written for it.
    sample.applyFiltersBtn.onClick();
    EXPECT_DOUBLE_EQ ((double) box[id_tempoRatio], 0.5);
    EXPECT_EQ ((int) box[id_hpf], 300);
    EXPECT_FALSE (box.hasProperty (id_lpf));
    EXPECT_DOUBLE_EQ ((double) rig.settings.getProperty (id_lastSample)[id_tempoRatio], 0.5);
    EXPECT_TRUE (rig.loader.requests.contains ("reload 3"));
    EXPECT_FALSE (sample.dspDirty);
}

TEST (SoundBoxEditors, ClearAsksFirstWithTheTwinsTexts)
{
    HostRig rig;
    std::vector<juce::StringArray> asked;
    bool answer = false;
    // Stands in for the dialog: it records the texts and answers at once, so the effect of a click
    // can be checked on the next line. The answer is captured by reference and can be switched
    // between the two boxes.
    rig.processor.confirm = [&] (const juce::String& title, const juce::String& text, const juce::String& button,
                                 std::function<void (bool)> onResult)
    {
        asked.push_back ({ title, text, button });
        onResult (answer);
    };

    rig.put (0, 2, R"({"type":5,"id":3,"name":"S"})");
    rig.press (2);
    rig.host.sampleBoxEditor.clearBoxClicked();
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].joinIntoString ("|"), "Clear Sample Box|Are you sure you want to clear this sample box?|OK");
    EXPECT_EQ (BoxObjects::getType (rig.boxAt (0, 2)), 5) << "a no changes nothing";

    rig.put (0, 3, R"({"type":6,"id":4,"name":"L"})");
    rig.press (3);
    answer = true;
    rig.host.loopBoxEditor.clearBoxClicked();
    ASSERT_EQ (asked.size(), 2u);
    EXPECT_EQ (asked[1].joinIntoString ("|"), "Clear Loop Box|Are you sure you want to clear this loop box?|OK");
    EXPECT_EQ (BoxObjects::getType (rig.boxAt (0, 3)), 0);
    // Once cleared, the pad has no type, and the host replaces the loop panel with the one for
    // empty boxes.
    EXPECT_EQ (rig.shownPanel(), &rig.host.emptyBoxEditor);
}

TEST (SoundBoxEditors, SaveMetadataReportsTheWritersFailure)
{
    HostRig rig;
    juce::StringArray alerts;
    // Joins title and text into one string, so the test can check the caption by its start and
    // find the file's name in the rest.
    rig.processor.alert = [&] (const juce::String& title, const juce::String& text) { alerts.add (title + ": " + text); };
    rig.put (0, 2, R"({"type":5,"filePath":"missing.wav"})");
    rig.press (2);
    rig.host.sampleBoxEditor.saveMetaClicked();

    ASSERT_EQ (alerts.size(), 1);
    EXPECT_TRUE (alerts[0].startsWith ("Save Metadata: ")) << alerts[0];
    EXPECT_TRUE (alerts[0].contains ("missing.wav")) << alerts[0];
}

// First checks the command built for various paths, then that the button passes it on. A refused
// path gives an empty list, which starts nothing.
TEST (SoundBoxEditors, TheExternalAppGetsOnlyRegularAudioFilesAndNoShell)
{
    Folder temp;
    const auto& dir = temp.folder;
    const auto write = [&] (const juce::String& name)
    {
        auto f = dir.getChildFile (name);
        f.replaceWithText ("x");
        return f.getFullPathName();
    };

    const auto audio = write ("kick.wav");
    // The name holds spaces, quotes and shell syntax. The path has to arrive unchanged as one list
    // element, since no shell is there to split or expand it.
    const auto quoted = write ("a $(touch pwned) 'b' \"c\"; rm -rf x.aiff");
    const auto script = write ("run.sh");
    // Shows that the extension alone does not decide: a folder ending in .wav is refused.
    dir.getChildFile ("folder.wav").createDirectory();
    const auto folder = dir.getChildFile ("folder.wav").getFullPathName();

    const struct { const char* what; juce::String path; bool opens; } cases[] {
        { "an audio file", audio, true },
        { "shell text in the name stays one argument", quoted, true },
        { "a script", script, false },
        { "a folder with an audio extension", folder, false },
        { "a missing file", dir.getChildFile ("gone.wav").getFullPathName(), false },
        { "a relative path", "kick.wav", false },
        { "nothing", {}, false },
    };

    for (const auto& c : cases)
    {
        const auto command = SoundBoxPanel::externalAppCommand (c.path);

        if (c.opens)
        {
            // The list has two elements, the program and the path, joined here with "|" for a
            // readable comparison.
            EXPECT_EQ (command.joinIntoString ("|"), "xdg-open|" + c.path) << c.what;
        }
        else
            EXPECT_TRUE (command.isEmpty()) << c.what;
    }

    // The button hands the list to the process starter; without a file it starts nothing.
    HostRig rig;
    std::vector<juce::StringArray> started;
    // Replaces the process starter, so that nothing is opened while the test runs.
    rig.host.sampleBoxEditor.startProcess = [&] (const juce::StringArray& command) { started.push_back (command); return true; };
    // The joined string lives until the call ends, so the pointer is valid for put. The plain file
    // name is used because the quotes in the other one would need escaping in JSON.
    rig.put (0, 2, (R"({"type":5,"filePath":")" + audio + R"("})").toRawUTF8());
    rig.press (2);
    rig.host.sampleBoxEditor.openExternalClicked();
    rig.put (0, 3, R"({"type":5,"filePath":"missing.wav"})");
    rig.press (3);
    rig.host.sampleBoxEditor.openExternalClicked();
    // The second click, on the box whose file is missing, adds nothing to the list.
    ASSERT_EQ (started.size(), 1u);
    EXPECT_EQ (started[0][1], audio);
}

//==============================================================================
TEST (SoundBoxEditors, LoopHandlersForTempoLengthAndGroup)
{
    HostRig rig;
    Folder temp;
    const auto file = temp.folder.getChildFile ("a.wav");
    // The file has to exist for the box to count as having one, but its content plays no part.
    file.replaceWithText ("not read: the voice's buffer gives the length");
    rig.settings.setProperty (id_timeSigNumerator, 4, nullptr);
    // Slot 1 gets 352800 samples lasting 8 s, not playing, with 96 as the tempo that the A method
    // finds later.
    addVoice (rig.context, 1, 352800, 8.0, false, 96);
    rig.put (0, 0, (R"({"type":6,"id":1,"bpm":100,"obpm":100,"length":8,"group":1,"filePath":")" + file.getFullPathName()
                    + R"("})").toRawUTF8());
    rig.press (0);
    auto& loop = rig.host.loopBoxEditor;
    const auto box = rig.boxAt (0, 0);
    ASSERT_DOUBLE_EQ (loop.fileSeconds, 8.0);

    // The bars follow from seconds * bpm / 60 / 4, then go to a length on offer. 30 and 201 are
    // out of range and leave both obpm and length alone, while 40 and 200 are taken.
    const struct { const char* typed; bool taken; int length; } typings[] {
        { "30", false, 8 }, { "201", false, 8 },
        { "120", true, 4 },    // 8 s at 120 in 4/4: 4 bars
        { "45", true, 2 },     // 1.5 bars round to 2
        { "90", true, 2 },     // 3 bars snap to 2
        { "200", true, 7 },    // 6.67 bars round to 7
        { "40", true, 1 },     // 1.33 bars: below 2 is 1
    };

    // The rows share one box, so the length of 8 expected for the first two is the one the box was
    // put with.
    for (const auto& t : typings)
    {
        loop.bpmField.editor.setText (t.typed, false);
        loop.onBpmEditorUpdate();
        // For a refused entry the stored tempo must differ from the typed one, so one comparison
        // serves both outcomes.
        EXPECT_EQ ((int) box[id_obpm] == juce::String (t.typed).getIntValue(), t.taken) << t.typed;
        EXPECT_EQ ((int) box[id_length], t.length) << t.typed;
    }

    // 28 s at 120 would be 14 bars, which is no choice: the length stays.
    loop.durationChosen (12);
    // 28 * 120 / 60 / 4 is 14 bars. The length was set to 12 just before, so an unchanged value
    // can be told from a new one.
    loop.fileSeconds = 28.0;
    loop.bpmField.editor.setText ("120", false);
    loop.onBpmEditorUpdate();
    EXPECT_EQ ((int) box[id_length], 12) << "14 bars is no choice: the length stays";
    EXPECT_EQ ((int) box[id_bpm], 120) << "with the tempo knob off bpm follows at once";
    // Returns to the voice's real length before the automatic methods run.
    loop.fileSeconds = 8.0;

    // The length method.
    EXPECT_EQ (LoopBoxEditor::lengthMethodBpm (4.0), 120);
    // The figures fit eight beats, or 480 / seconds: 4.0 gives 120, and 3.3 gives 145.45, taken as
    // 145.
    EXPECT_EQ (LoopBoxEditor::lengthMethodBpm (3.3), 145);
    EXPECT_EQ (LoopBoxEditor::lengthMethodBpm (0.0), 0);
    EXPECT_EQ (LoopBoxEditor::lengthMethodBpm (0.5), 0) << "half a second or less gives nothing";

    // The automatic tempo button cycles L, A, D, P, I; A reads the buffer's tag tempo.
    loop.setBpmMethod (LoopBoxEditor::acidMethod);
    // A click runs the method shown and then moves the button on to the next, so A fills in 96 and
    // the button reads D.
    loop.autoBpmClicked();
    EXPECT_EQ (loop.bpmField.editor.getText(), "96");
    EXPECT_EQ ((int) box[id_obpm], 96);
    EXPECT_EQ (loop.autoBpmBtn.text, "Auto D");

    // Tempo knob: on, at 150: bpm 150 and the ratio pending.
    loop.tempoKnob.setOff (false);
    loop.tempoSwitched();
    loop.tempoChanged (150);
    EXPECT_DOUBLE_EQ (loop.bpm, 150.0);
    // A loop's ratio is its original tempo over the one chosen, here 96 / 150. The panel's bpm
    // changes at once, while the box gets bpm and ratio when Apply is clicked.
    EXPECT_DOUBLE_EQ (loop.dsp.tempoRatio, 96.0 / 150.0);
    loop.applyFiltersBtn.onClick();
    EXPECT_EQ ((int) box[id_bpm], 150);
    EXPECT_DOUBLE_EQ ((double) box[id_tempoRatio], 96.0 / 150.0);

    // Looping.
    loop.loopClicked();
    // The box had no loop key, which counts as looping, so the first click stores false.
    EXPECT_FALSE ((bool) box[id_loop]);
    EXPECT_FALSE ((bool) rig.settings.getProperty (id_lastLoop)[id_loop]);
}

// Moving a playing loop to another group has to free the old group and start the loop in the new
// one, but only while the transport runs.
TEST (SoundBoxEditors, AGroupChangeResyncsAPlayingLoop)
{
    HostRig rig;
    auto& loops = rig.processor.loopPlayer;
    addVoice (rig.context, 1, 88200, 2.0, true);
    rig.put (0, 0, R"({"type":6,"id":1,"bpm":120,"length":1,"group":2,"filePath":"a.wav"})");
    rig.press (0);
    auto& loop = rig.host.loopBoxEditor;

    loops.startLocalPlay (120);
    ASSERT_TRUE (loops.getTransport().running);
    // Starts slot 1 in group 2, the group stored in the box. The ASSERT secures this starting
    // point, without which the check that the old group lets go would pass for nothing.
    loops.playSync (1, 1, 2, 0, true);
    ASSERT_EQ (loops.getCurrentAction (2).state, (int) GroupAction::play);

    loop.groupChosen (5);
    EXPECT_EQ ((int) rig.boxAt (0, 0)[id_group], 5);
    EXPECT_EQ ((int) rig.settings.getProperty (id_lastLoop)[id_group], 5);
    EXPECT_NE (loops.getCurrentAction (2).state, (int) GroupAction::play) << "the old group lets it go";
    EXPECT_EQ (loops.getCurrentAction (5).state, (int) GroupAction::play);
    // The new group plays the same slot, so the loop has moved and no other has been started.
    EXPECT_EQ (loops.getCurrentAction (5).slotId, 1);

    // With the transport stopped a playing loop is only faded out.
    loops.stopLocalPlay();
    {
        // The flag is set under the sample lock, in a scope of its own so that the lock is
        // released before groupChosen runs.
        const juce::ScopedLock sl (rig.context.sampleLock);
        rig.context.getSample (1).playing = true;
    }
    loop.groupChosen (6);
    // The voice is marked as playing, yet group 6 gets no play action, since there is no running
    // transport to join.
    EXPECT_NE (loops.getCurrentAction (6).state, (int) GroupAction::play);
}

} // namespace

namespace
{

// There are two ways out of a panel with pending settings. Pressing another pad stores them and
// reloads the sound; converting the box throws them away.
TEST (SoundBoxEditors, LeavingAPanelAppliesPendingSoundSettingsAndConvertingDropsThem)
{
    HostRig rig;
    rig.put (0, 2, R"({"type":5,"id":3})");
    // A box of another type, so that pressing its pad makes the host leave the sample panel.
    rig.put (0, 3, R"({"type":7,"bpm":120})");
    rig.press (2);
    auto& sample = rig.host.sampleBoxEditor;

    sample.tempoKnob.setOff (false);
    sample.tempoSwitched();
    sample.tempoChanged (50);
    sample.chokeField.editor.setText ("4,x", false);
    // Reports the typing but not a loss of focus, so the list is still unparsed when the panel is
    // left.
    sample.chokeField.onTextChange ("4,x");
    ASSERT_TRUE (sample.dspDirty);

    rig.press (3);
    const auto left = rig.boxAt (0, 2);
    // 50 on the tempo knob gives 100 / 50 = 2.0.
    EXPECT_DOUBLE_EQ ((double) left[id_tempoRatio], 2.0) << "applied when the panel was left";
    EXPECT_TRUE (rig.loader.requests.contains ("reload 3"));
    EXPECT_EQ (jsonOf (left[id_choke]), "[4]") << "a choke list typed but not parsed is kept";
    EXPECT_FALSE (sample.initialised);

    // Empties the record so that the check after the conversion cannot see the reload from the
    // first half.
    rig.loader.requests.clear();
    rig.press (2);
    sample.transposeKnob.setOff (false);
    sample.transposeSwitched();
    ASSERT_TRUE (sample.dspDirty);
    // The box has no sound to convert, so the button is enabled by hand before its handler is
    // called.
    sample.convertBtn.setDisabled (false);
    sample.convertBtn.onClick();
    EXPECT_FALSE (rig.loader.requests.contains ("reload 3")) << "a conversion drops them";
    EXPECT_FALSE (rig.boxAt (0, 2).hasProperty (id_transpose));
}

// Both panel types make the same two calls: one to forget when a box is shown, and one to delete
// stale files, naming the box's slot, when it is left.
TEST (SoundBoxEditors, ShowingABoxForgetsTheCacheFilesWrittenAndLeavingItDeletesTheStaleOnes)
{
    for (const auto* json : { R"({"type":5,"id":3})", R"({"type":6,"id":3})" })
    {
        SCOPED_TRACE (json);
        HostRig rig;
        rig.put (0, 2, json);
        rig.put (0, 3, R"({"type":7,"bpm":120})");

        rig.press (2);
        EXPECT_EQ (rig.loader.cacheFileCalls.joinIntoString (","), "forget");
        rig.press (3);
        // The record was not cleared, so the first call is still in it. The box on pad 3 has
        // another type and adds no forget of its own.
        EXPECT_EQ (rig.loader.cacheFileCalls.joinIntoString (","), "forget,delete stale 3");
    }
}

} // namespace
