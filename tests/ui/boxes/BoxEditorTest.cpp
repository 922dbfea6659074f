/*
 * Checks the host that swaps in the panel for the selected box, and what its panels do to the box
 * model, the settings and the loader. A test puts JSON boxes into the grid of a HostRig and
 * presses a pad; the press shows a panel, whose buttons are then called directly. Results are read
 * back from the model, the settings and the recorded pad and modal events. Work that waits for a
 * busy loader or comes from another thread goes on when the test calls tick(). The last tests
 * measure text contrast from the drawn pixels in both themes.
 */
#include "BoxEditorTestSupport.h"

#include "engine/LoopPlayerProcessor.h"
#include "support/Contrast.h"
#include "support/ProjectFixture.h"
#include "ui/widgets/WidgetTestSupport.h"


#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{

// Types 4 and 9 have no panel of their own, yet a pick of them still counts: panelKind and the
// last box number follow it, and no panel is left showing.
TEST (BoxEditor, APickShowsThePanelOfTheBoxKind)
{
    struct Case
    {
        int type;
        const char* json;
        int panelIndex;   // into the host's children in the order below; -1 for none
    };

    const Case cases[] {
        { 0, R"({"type":0})", 0 },
        { 1, R"({"type":1,"no":36,"group":1,"color":3,"name":"BD"})", 3 },
        { 2, R"({"type":2,"id":6,"group":1,"name":"B","data":{}})", 4 },
        { 3, R"({"type":3,"group":2})", 1 },
        { 4, R"({"type":4})", -1 },
        { 5, R"({"type":5,"id":6,"filePath":"a.wav"})", 6 },
        { 6, R"({"type":6,"id":6,"filePath":"a.wav","bpm":120})", 5 },
        { 7, R"({"type":7,"bpm":133})", 2 },
        { 9, R"({"type":9})", -1 },
    };

    for (const auto& c : cases)
    {
        HostRig rig;
        const std::vector<juce::Component*> panels { &rig.host.emptyBoxEditor, &rig.host.stopBoxEditor,
                                                     &rig.host.tempoBoxEditor,  &rig.host.noteBoxEditor,
                                                     &rig.host.beatBoxEditor,   &rig.host.loopBoxEditor,
                                                     &rig.host.sampleBoxEditor };
        rig.put (0, 5, c.json);
        EXPECT_FALSE (rig.host.panelBuilt) << "NOTHING SELECTED until a pick";

        rig.press (5);

        SCOPED_TRACE (c.json);
        EXPECT_TRUE (rig.host.panelBuilt);
        EXPECT_EQ (rig.host.panelKind, c.type);
        EXPECT_EQ ((int) rig.settings[id_lastBoxNo], 5);
        EXPECT_EQ (rig.shownPanel(), c.panelIndex < 0 ? nullptr : panels[(size_t) c.panelIndex]);
    }
}

TEST (BoxEditor, PressesAreFollowedOnlyWhileTheBoxEditorIsOpenAndOnlyPadPresses)
{
    HostRig rig;
    rig.put (0, 3, R"({"type":7,"bpm":100})");

    rig.settings.setProperty (id_boxEdited, false, nullptr);
    rig.press (3);
    EXPECT_FALSE (rig.host.panelBuilt);

    rig.settings.setProperty (id_boxEdited, true, nullptr);
    rig.context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::padRelease, 3, 0, 0 });
    rig.host.tick();
    EXPECT_FALSE (rig.host.panelBuilt);

    rig.host.destruct();
    rig.press (3);
    EXPECT_FALSE (rig.host.panelBuilt) << "closed: not subscribed";
}

TEST (BoxEditor, ControllerPressesOnAnotherThreadWaitForTheTimer)
{
    HostRig rig;
    rig.put (0, 9, R"({"type":7,"bpm":90})");
    rig.settings.setProperty (id_pageNo, 0, nullptr);

    // join() ends the publishing before anything is checked, so a panel missing below means the
    // host held the press back, not that the thread was late.
    std::thread audio ([&] { rig.context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::padPress, 9, 127, 0 }); });
    audio.join();

    EXPECT_FALSE (rig.host.panelBuilt);
    EXPECT_NE ((int) rig.settings[id_lastBoxNo], 9) << "settings are written on the message thread only";

    rig.host.tick();
    EXPECT_EQ (rig.host.panelKind, 7);
    EXPECT_EQ ((int) rig.settings[id_lastBoxNo], 9);
}

TEST (BoxEditor, TheEmptyPanelShowsTheBoxIdAndReopeningShowsNothingSelected)
{
    HostRig rig;
    rig.press (5, 2);

    // Box ids count from 1 over pages of 64 pads: 2 * 64 + 5 + 1 = 134.
    EXPECT_EQ (rig.host.emptyBoxEditor.boxId, 134);
    EXPECT_EQ (rig.host.pageNumber, 2);

    // Closing and opening again clears the shown panel but keeps the pad and page, so the host
    // still knows where the last pick was.
    rig.host.destruct();
    rig.host.destruct();   // harmless twice
    rig.host.subscribeEvents();

    EXPECT_FALSE (rig.host.panelBuilt);
    EXPECT_EQ (rig.host.padIndex, 5);
    EXPECT_EQ (rig.host.pageNumber, 2);
    EXPECT_EQ (rig.shownPanel(), nullptr);
}

TEST (BoxEditor, ANotePickCopiesItsKeysIntoLastNote)
{
    HostRig rig;
    rig.put (0, 0, R"({"type":1,"no":38,"group":1,"color":5,"name":"SN","iconPresent":true,"iconNo":7})");
    rig.press (0);

    const auto last = rig.settings[id_last_note];
    EXPECT_EQ (last[id_name].toString(), "SN");
    EXPECT_TRUE ((bool) last[id_icon_present]);
    EXPECT_EQ ((int) last[id_icon_no], 7);
    EXPECT_EQ ((int) last[id_no], 38);
    // The picked box has color 5; the 14 was in the last note before and must outlive the pick.
    EXPECT_EQ ((int) last[id_color], 14) << "the colour is not copied by a pick";
    EXPECT_EQ (rig.host.noteBoxEditor.nameField.getText(), "SN");
}

TEST (BoxEditor, ATempoBoxWithoutBpmShows120AndGainsNone)
{
    HostRig rig;
    const auto box = rig.put (0, 1, R"({"type":7})");
    rig.press (1);

    EXPECT_EQ (rig.host.tempoBoxEditor.bpmEditor.getText(), "120");
    // The 120 lives in the text field alone. Looking at a box must not alter the model, or a mere
    // pick would count as an edit.
    EXPECT_FALSE (BoxObjects::hasKey (box, id_bpm));
}

TEST (BoxEditor, NewBoxesComeFromTheTemplates)
{
    // The loop and sample panels mark a box without a file as an error when they show it.
    const std::pair<BoxType, const char*> cases[] {
        { BoxType::note, R"({"type": 1, "color": 14, "preset": 1, "name": "CR 1", "no": 49, "group": 1})" },
        { BoxType::beat, R"({"type": 2, "color": 1, "name": "New", "group": 1, "data": {"g": [{"n": 36, "d": []}, {"n": 38, "d": []}, {"n": 50, "d": []}, {"n": 45, "d": []}]}, "id": 140})" },
        { BoxType::loop, R"({"type": 6, "color": 1, "out": 0, "filePath": "", "name": "New", "icon": 0, "vol": 100, "pan": 0, "group": 1, "loop": true, "length": 1, "enableVel": false, "bpm": 100, "obpm": 100, "id": 140, "error": true})" },
        { BoxType::sample, R"({"type": 5, "color": 1, "out": 0, "filePath": "", "name": "New", "icon": 0, "vol": 100, "pan": 0, "group": 0, "off": false, "id": 140, "error": true})" },
    };

    for (const auto& [type, expected] : cases)
    {
        HostRig rig;
        // The old name and vol must be gone afterwards: a new box replaces the keys of the empty
        // one instead of adding to them.
        rig.put (2, 11, R"({"type":0,"name":"old","vol":3})");
        rig.press (11, 2);

        auto& empty = rig.host.emptyBoxEditor;
        auto* button = type == BoxType::note ? &empty.noteBtn : type == BoxType::beat ? &empty.beatBtn
                     : type == BoxType::loop ? &empty.loopBtn : &empty.sampleBtn;
        button->onClick();

        // The whole JSON text is compared, so key order, number format and missing keys count too.
        // Page 2, pad 11 gives the id 2 * 64 + 11 + 1 = 140; the note box carries no id.
        EXPECT_EQ (jsonOf (rig.boxAt (2, 11)), expected);
        EXPECT_EQ (rig.host.panelKind, (int) type) << "the new box's panel is up";
    }
}

TEST (BoxEditor, ALastLoopWithoutTempoGives120AndItsIdIsTheBoxId)
{
    HostRig rig;
    // This last loop takes the place of the built-in template, whose bpm is 100, so the 120 is the
    // fallback for a template without a tempo. Its id 3 must give way to the box's own, 1 * 64 + 0
    // + 1 = 65.
    rig.settings.setProperty (id_lastLoop, parseJson (R"({"name":"L","id":3})"), nullptr);
    rig.press (0, 1);
    rig.host.emptyBoxEditor.loopBtn.onClick();

    const auto box = rig.boxAt (1, 0);
    EXPECT_EQ ((int) box[id_bpm], 120);
    EXPECT_EQ ((int) box[id_obpm], 120);
    EXPECT_EQ ((int) box[id_id], 65);
}

TEST (BoxEditor, LeavingABeatBoxKeepsItAsTheNextBeatTemplate)
{
    HostRig rig;
    rig.put (0, 2, R"({"type":2,"id":3,"group":4,"color":9,"name":"Groove","data":{"q":8}})");
    rig.press (2);
    // The second press leaves the beat box, which is when it is copied into lastBeat. Pad 3 was
    // given no box, so the empty panel with the button used below comes up.
    rig.press (3);

    const auto last = rig.settings[id_lastBeat];
    EXPECT_EQ (last[id_name].toString(), "Groove");
    EXPECT_EQ ((int) last[id_group], 4);

    rig.host.emptyBoxEditor.beatBtn.onClick();
    const auto box = rig.boxAt (0, 3);
    EXPECT_EQ (box[id_name].toString(), "Groove");
    EXPECT_EQ ((int) box[id_color], 9);
    // The name and colour come from the copy, the id from the pad: 0 * 64 + 3 + 1 = 4, not the 3
    // of the box that was left.
    EXPECT_EQ ((int) box[id_id], 4);
    EXPECT_FALSE (BoxObjects::hasKey (box, id_loop));
}

TEST (BoxEditor, AfterUndoTheHostEditsTheInstalledModel)
{
    HostRig rig;
    rig.put (0, 4, R"({"type":7,"bpm":100})");
    rig.context.undoRedo.saveState (rig.context.data);
    rig.press (4);

    // This var holds a reference to the old box, so the box outlives the undo and can be checked
    // for stray writes at the end.
    const auto before = rig.boxAt (0, 4);
    ASSERT_TRUE (rig.context.undo());

    const auto installed = rig.boxAt (0, 4);
    ASSERT_NE (installed.getDynamicObject(), before.getDynamicObject());

    auto& tempo = rig.host.tempoBoxEditor;
    // The text is set without a change message, so it is bpmLeft() that carries the 150 into the
    // box.
    tempo.bpmEditor.setText ("150", false);
    tempo.bpmLeft();

    EXPECT_EQ ((int) installed[id_bpm], 150) << "the box of the model now installed";
    EXPECT_EQ ((int) before[id_bpm], 100) << "the released box is never written";
}

//==============================================================================
/** A host with a loop on pad 0 of page 0 (box 1, group 3) whose voice plays, and a sample on
    pad 1 (box 2). */
struct Playing : HostRig
{
    Playing()
    {
        // Both players are prepared and the slots are in place before playSync starts box 1 for 4
        // bars in group 3, the group whose action the tests read.
        processor.samplePlayer.prepareToPlay (44100.0, 512, 2);
        processor.loopPlayer.prepareToPlay (44100.0, 512);
        put (0, 0, R"({"type":6,"id":1,"group":3,"bpm":120,"obpm":120,"filePath":"a.wav","length":1})");
        put (0, 1, R"({"type":5,"id":2,"group":0,"filePath":"b.wav","obpm":90})");
        addLoadedSlot (context, 1, 4 * 88200);
        addLoadedSlot (context, 2, 88200);
        processor.loopPlayer.playSync (1, 4, 3, 0, true);
    }

    int slotCount (int id)
    {
        // The slot list is read under its lock, and the slots are counted rather than searched, so
        // a duplicate would show as 2.
        const juce::ScopedLock sl (context.sampleLock);
        return (int) std::count_if (context.sampleSlots.begin(), context.sampleSlots.end(),
                                    [id] (const SampleData& s) { return s.id == id; });
    }
};

TEST (BoxEditorActions, ClearingAPlayingLoopStopsItFreesItsGroupAndLeavesAnEmptyBox)
{
    Playing rig;
    ASSERT_EQ (rig.processor.loopPlayer.getCurrentAction (3).state, GroupAction::play);
    rig.press (0);
    rig.host.loopBoxEditor.onClearBox();

    EXPECT_EQ (jsonOf (rig.boxAt (0, 0)), R"({"type": 0})");
    EXPECT_EQ (rig.slotCount (1), 0);
    EXPECT_EQ (rig.slotCount (2), 1);
    EXPECT_EQ (rig.processor.loopPlayer.getCurrentAction (3).state, GroupAction::none);
    EXPECT_EQ (rig.host.panelKind, 0);
    EXPECT_EQ (rig.count (rig.pads, LaunchpadEvent::modelChanged), 1);
}

TEST (BoxEditorActions, ClearingAnEmptyBoxOrBeforeAPickDoesNothing)
{
    Playing rig;
    // No pad was picked yet, so there is no box to clear, and the loop on pad 0 must not be taken
    // for one.
    rig.host.clearBox();
    EXPECT_EQ (BoxObjects::getType (rig.boxAt (0, 0)), 6);

    rig.press (7);
    rig.host.clearBox();
    EXPECT_TRUE (rig.pads.size() == 1u) << "only the press";
}

TEST (BoxEditorActions, SampleToLoopFollowsTheConverter)
{
    struct Case
    {
        const char* name;
        int result;
        bool autoTempo;
        bool reload;     // under the spinner
        int panelKind;
    };

    // The converter's result picks the path: 1 is converted, 2 is converted but in need of a
    // reload, 3 is refused. A reload also follows result 1 when auto tempo is on, because the
    // loop's 90 differs from the project's 120.
    const Case cases[] {
        { "done, at the project tempo already", 1, false, false, 6 },
        { "done, but at another tempo: reloaded at the project tempo", 1, true, true, 6 },
        { "done, the box must be reloaded", 2, false, true, 6 },
        { "not convertible: a fresh sample box", 3, true, false, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Playing rig;
        rig.settings.setProperty (id_autoConvertTempo, c.autoTempo, nullptr);
        rig.settings.setProperty (id_bpm, 120, nullptr);
        rig.loader.convert = [&rig, &c] (int id, BoxType type)
        {
            // On 1 and 2 the fake writes the loop box itself, since the host relies on the
            // converter for that. On 3 it leaves the box alone, so the host has to make the new
            // one.
            if (c.result != 3)
                BoxObjects::fillFromTemplate (BoxObjects::getBoxById (rig.context.data, id), type,
                                              parseJson (R"({"bpm":90,"obpm":90,"filePath":"b.wav"})"), id);
            return c.result;
        };

        rig.press (1);
        rig.modals.clear();
        rig.host.sampleBoxEditor.onConvertToLoop();

        EXPECT_EQ (rig.loader.requests.contains ("reload 2"), c.reload);
        EXPECT_EQ (rig.host.isConverting(), c.reload);

        if (c.reload)
        {
            ASSERT_EQ (rig.modals.size(), 1u);
            EXPECT_EQ (rig.modals[0], (int) ModalTypes::spinnerShow);
            EXPECT_EQ (rig.payloads[rig.payloads.size() - 1]["title"].toString(), "Converting...");
            EXPECT_EQ (rig.host.panelKind, BoxEditor::noPanel);

            rig.loader.busy = true;
            rig.host.tick();
            EXPECT_TRUE (rig.host.isConverting()) << "waits for the loader";

            rig.loader.busy = false;
            rig.pads.clear();
            rig.host.tick();
            EXPECT_EQ (rig.count (rig.pads, LaunchpadEvent::modelChanged), 1);
        }

        const auto box = rig.boxAt (0, 1);
        EXPECT_FALSE (rig.host.isConverting());
        EXPECT_EQ (rig.modals.back(), (int) ModalTypes::conversionFinished);
        EXPECT_EQ (rig.host.panelKind, c.panelKind);

        if (c.result != 3 && c.autoTempo)
        {
            // Loop tempo over project tempo: 90 / 120 = 0.75, and bpm moves to the project's 120.
            EXPECT_DOUBLE_EQ ((double) box[id_tempoRatio], 0.75);
            EXPECT_EQ ((int) box[id_bpm], 120);
        }
        else if (c.result != 3)
        {
            EXPECT_FALSE (BoxObjects::hasKey (box, id_tempoRatio));
        }
        else
        {
            // The sample panel mirrored the box it showed into "lastSample".
            EXPECT_EQ (box[id_filePath].toString(), rig.settings.getProperty (id_lastSample)[id_filePath].toString())
                << "from \"lastSample\"";
            EXPECT_EQ (box[id_type], juce::var (5));
        }
    }
}

TEST (BoxEditorActions, ARefusedReloadIsAskedAgainUntilTheLoaderTakesIt)
{
    Playing rig;
    // Reports a reload but leaves the box as it was, which is why the panel at the end is still of
    // kind 5.
    rig.loader.convert = [] (int, BoxType) { return 2; };
    // The button's own request and the first tick are refused; the second tick gets the reload
    // accepted, and the third, with the loader idle, finishes the conversion.
    rig.loader.refusals = 2;

    rig.press (1);
    rig.host.sampleBoxEditor.onConvertToLoop();
    EXPECT_FALSE (rig.loader.requests.contains ("reload 2"));

    rig.host.tick();
    EXPECT_TRUE (rig.host.isConverting());
    rig.host.tick();

    EXPECT_TRUE (rig.loader.requests.contains ("reload 2"));
    rig.host.tick();
    EXPECT_FALSE (rig.host.isConverting());
    EXPECT_EQ (rig.host.panelKind, 5);
}

TEST (BoxEditorActions, LoopToSampleFollowsTheConverter)
{
    for (const int result : { 1, 2, 3 })
    {
        SCOPED_TRACE (result);
        Playing rig;
        rig.loader.convert = [&rig, result] (int id, BoxType type)
        {
            if (result != 3)
                BoxObjects::fillFromTemplate (BoxObjects::getBoxById (rig.context.data, id), type, parseJson ("{}"), id);
            return result;
        };

        rig.press (0);
        rig.pads.clear();
        rig.host.loopBoxEditor.onConvertToSample();

        // The single convert line holds for all three results: even a 2 asks for no reload in this
        // direction.
        EXPECT_EQ (rig.loader.requests, juce::StringArray { "convert 1 to 5" }) << "no reload";
        EXPECT_EQ (rig.host.panelKind, result == 3 ? 6 : 5);
        // Result 2 is the odd one, with no modelChanged; 1 and 3 give one each.
        EXPECT_EQ (rig.count (rig.pads, LaunchpadEvent::modelChanged), result == 2 ? 0 : 1);
    }
}

// The beat editor's own texts as the host draws them, measured from the pixels in both themes:
// in the light one the "Loop" label was #F5F5F5 on #D9D9DA (1.29:1), the step counter #F3F3F3
// on #E4E4E4 (1.15:1), the captions over the swing controls #BBBBBB on #E4E4E4 and the letters
// over the grid's side columns #999999 on #E4E4E4 (2.24:1).
TEST (BoxEditor, TheBeatEditorsTextsReadOnThePanelInBothThemes)
{
    struct Area
    {
        const char* what;
        juce::Rectangle<int> inEditor;
        double least;   // small antialiased text never reaches its colour's full contrast
    };

    // The rectangles are x, y, width and height inside the beat editor and follow its layout, so a
    // moved control needs its area moved too, or the test measures bare ground.
    const Area areas[] {
        { "the \"Loop\" label and its box", { 320, 10, 58, 24 }, 4.5 },
        { "the step counter", { 37, 42, 46, 20 }, 4.5 },
        { "the captions over the swing controls", { 273, 34, 130, 6 }, 3.0 },
        { "the letters \"P S\" over the play and select column", { 10, 68, 28, 13 }, 3.0 },
        { "the letters \"M S\" over the mute and solo column", { 428, 68, 30, 13 }, 3.0 },
    };

    for (const auto* name : { "Dark", "Light" })
    {
        HostRig rig;
        ScopedTheme theme (name);   // after the processor, which selects the theme of its settings
        rig.put (0, 2, R"({"type":2,"id":3,"group":1,"color":9,"name":"Groove","data":{"g":[{"n":36,"d":[100]}]}})");
        rig.press (2);
        ASSERT_EQ (rig.shownPanel(), &rig.host.beatBoxEditor);

        // The host is drawn as a whole, so the texts lie on the ground they have on screen; the
        // areas are moved by the editor's position to match the image.
        const auto image = rig.host.createComponentSnapshot (rig.host.getLocalBounds());
        const auto editorTopLeft = rig.host.beatBoxEditor.getPosition();

        for (const auto& area : areas)
        {
            const auto text = measureDrawnText (image, area.inEditor + editorTopLeft);
            EXPECT_GE (text.ratio, area.least) << name << ": " << area.what << " on #" << text.ground.toDisplayString (false);
        }
    }
}

} // namespace

namespace
{
/** Where a knob draws its label and its value, in its parent. */
juce::Rectangle<int> knobLabelArea (const kv::Knob& knob)
{
    // Rounded outwards to whole pixels, so no edge of the text is cut off, then moved from knob to
    // parent coordinates.
    return juce::Rectangle<float> (knob.labelX, knob.labelY, knob.labelWidth, knob.labelFontHeight).getSmallestIntegerContainer()
         + knob.getPosition();
}

juce::Rectangle<int> knobValueArea (const kv::Knob& knob)
{
    // The value sits above a margin at the bottom: in a knob 60 high, with margin 4 and font
    // height 12, the area runs from 44 to 56.
    const auto top = (float) knob.getHeight() - knob.valueMarginHeight - knob.valueFontHeight;
    return juce::Rectangle<float> (0.0f, top, (float) knob.getWidth(), knob.valueFontHeight).getSmallestIntegerContainer()
         + knob.getPosition();
}
} // namespace

// The loop editor's sound section as the host draws it, measured from the pixels in both themes:
// the "D S P" heading read at 1.5:1 in the light theme and 1.9:1 in the dark one, the knobs'
// labels and values at 1.7:1 to 2.9:1 in the light theme and down to 2.7:1 in the dark one.
TEST (BoxEditor, TheLoopEditorsSoundSectionReadsInBothThemes)
{
    for (const auto* name : { "Dark", "Light" })
    {
        HostRig rig;
        // Theme and look are both locals of the loop body, so those of one pass are gone before
        // the next begins.
        ScopedTheme theme (name);
        ScopedAppLook look;
        rig.put (0, 0, R"({"type":6,"id":1,"group":3,"bpm":120,"obpm":120,"filePath":"a.wav","length":1})");
        rig.press (0);
        auto& editor = rig.host.loopBoxEditor;
        ASSERT_EQ (rig.shownPanel(), &editor);

        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());

        struct Area
        {
            juce::String what;
            juce::Rectangle<int> inEditor;
            double least;   // the knobs' small antialiased texts never reach their colour's full contrast
        };

        std::vector<Area> areas { { "the \"D S P\" heading", { 200, 480, 60, 25 }, 4.5 } };

        for (auto* knob : { &editor.volKnob, &editor.panKnob, &editor.loPassKnob, &editor.hiPassKnob, &editor.tempoKnob,
                            &editor.transposeKnob, &editor.transposeFineKnob })
        {
            // A knob that is switched off has to stay readable too; its state goes into the text,
            // so a failure tells which look was measured.
            const auto state = juce::String (knob->off ? ", switched off" : "");
            areas.push_back ({ "the label of the knob \"" + knob->label + "\"" + state, knobLabelArea (*knob), 3.0 });
            areas.push_back ({ "the value of the knob \"" + knob->label + "\"" + state, knobValueArea (*knob), 3.0 });
        }

        for (const auto& area : areas)
        {
            const auto text = measureDrawnText (image, area.inEditor);
            EXPECT_GE (text.ratio, area.least) << name << ": " << area.what << " on #" << text.ground.toDisplayString (false);
        }
    }
}
