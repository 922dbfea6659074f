/*
 * Pins down how a box, a plain JSON object inside the project model, is read, cleared, filled from
 * a template and addressed by page and pad. The readers are given small parsed boxes and must
 * supply a default for a missing key and a limit for an excessive value. The writers change the
 * object they are handed, so the tests compare the resulting JSON and, where it matters, the
 * identity of the object. Whole-model tests start from ProgramData::createDefault and put their
 * boxes into its page arrays, which the model shares with every juce::var that refers to them.
 */
#include "state/BoxObjects.h"
#include "state/Ids.h"
#include "state/ProgramData.h"

#include <gtest/gtest.h>

namespace
{
    juce::var parse (const juce::String& json) { return juce::JSON::parse (json); }
    // Writes on one line with the properties in the order they were added. Expected strings
    // therefore also fix the key order, and show whether a number was stored as an integer.
    std::string json (const juce::var& v) { return juce::JSON::toString (v, true).toStdString(); }

    TEST (BoxObjects, ReadersFallBackToTheDefaultOfEachKey)
    {
        // A row yields a single value, so rows that check several facts fold them into one: the
        // choke row joins the list's size and its second element, giving "3:17" for three ids of
        // which the second was the string "17".
        struct Row { const char* shows; const char* box; std::function<juce::var (const juce::var&)> read; juce::var expected; };

        // The defaults differ by key: "loop" and "enableVel" are true when absent, the other flags
        // here false. The default for "loop" carries weight, because filling a beat box leaves
        // that key out and a new beat repeats only through the reader's answer. An unknown type
        // such as 9 is passed on as it is, not turned into 0, so it is not taken for an empty box.
        const std::vector<Row> rows {
            { "a box without \"type\" is empty", "{}", [] (auto& b) { return BoxObjects::getType (b); }, 0 },
            { "a type outside 0..7 is kept and matches no kind", R"({"type":9})",
              [] (auto& b) { return BoxObjects::getType (b) == 9 && ! BoxObjects::isType (b, BoxType::empty); }, true },
            { "\"loop\" is true when absent, so a beat without it repeats", R"({"type":2})",
              [] (auto& b) { return BoxObjects::getFlag (b, id_loop); }, true },
            { "\"loop\" false is honoured", R"({"type":6,"loop":false})",
              [] (auto& b) { return BoxObjects::getFlag (b, id_loop); }, false },
            { "\"enableVel\" is true when absent", R"({"type":5})",
              [] (auto& b) { return BoxObjects::getFlag (b, id_enableVel); }, true },
            { "\"error\" is false when absent", R"({"type":5})",
              [] (auto& b) { return BoxObjects::getFlag (b, id_error); }, false },
            { "\"off\" is read as stored", R"({"type":5,"off":true})",
              [] (auto& b) { return BoxObjects::getFlag (b, id_off); }, true },
            { "\"flashing\" and \"pulsing\" default to false on any kind", R"({"type":3})",
              [] (auto& b) { return BoxObjects::getFlag (b, id_flashing) || BoxObjects::getFlag (b, id_pulsing); }, false },
            { "a missing \"vol\" reads as the volume of a new box", R"({"type":5})",
              [] (auto& b) { return BoxObjects::getVolume (b); }, 100 },
            { "processing keys are tested for presence, even when 0", R"({"type":6,"transpose":0})",
              [] (auto& b) { return BoxObjects::hasKey (b, id_transpose) && ! BoxObjects::hasKey (b, id_hpf); }, true },
            { "\"choke\" elements become box identifiers", R"({"type":5,"choke":[3,"17",512.0]})",
              [] (auto& b) { return juce::String (BoxObjects::getChokeIds (b).size()) + ":" + juce::String (BoxObjects::getChokeIds (b)[1]); }, "3:17" },
            { "a \"choke\" that is no array is an empty list", R"({"type":5,"choke":7})",
              [] (auto& b) { return BoxObjects::getChokeIds (b).size(); }, 0 },
            { "a box that is no object answers every default", "12",
              [] (auto& b) { return BoxObjects::getType (b) == 0 && BoxObjects::getFlag (b, id_loop) && BoxObjects::getChokeIds (b).isEmpty(); }, true },
        };

        for (const auto& row : rows)
            EXPECT_EQ (row.read (parse (row.box)), row.expected) << row.shows;
    }

    // The volume is a percentage, so 80 gives 0.8. Pan lowers only the channel it moves away from:
    // at -50 the left stays at 1.0 and the right falls to 1 - 50 / 100 = 0.5, while the centre
    // costs neither channel any level. Pan is limited before it is used, so 250 acts as 100, and a
    // negative volume ends at 0, where a negative gain would flip the phase.
    TEST (BoxObjects, VolumeAndPanGiveTheChannelGains)
    {
        struct Row { const char* shows; const char* box; float left, right; };

        const std::vector<Row> rows {
            { "centre leaves both channels at the volume", R"({"vol":80,"pan":0})", 0.8f, 0.8f },
            { "pan -100 silences the right channel", R"({"vol":100,"pan":-100})", 1.0f, 0.0f },
            { "pan 100 silences the left channel", R"({"vol":100,"pan":100})", 0.0f, 1.0f },
            { "pan -50 halves the right channel", R"({"vol":100,"pan":-50})", 1.0f, 0.5f },
            { "a box without \"vol\" plays at full volume", R"({"pan":0})", 1.0f, 1.0f },
            { "a pan beyond the range is held at its end", R"({"vol":100,"pan":250})", 0.0f, 1.0f },
            { "a negative volume is silence, not an inverted signal", R"({"vol":-40})", 0.0f, 0.0f },
        };

        for (const auto& row : rows)
        {
            const auto gains = BoxObjects::getGains (parse (row.box));
            EXPECT_FLOAT_EQ (gains.left, row.left) << row.shows;
            EXPECT_FLOAT_EQ (gains.right, row.right) << row.shows;
        }
    }

    // Stored values can lie far outside what the controls allow, so the readers limit them. The
    // value 1e300 fits no integer type, which means a whole-number setting has to be limited
    // before it is converted; converting first would not reliably end at the limit.
    TEST (BoxObjects, SoundSettingsAreHeldToTheRangesOfTheirControls)
    {
        struct Row { const char* shows; const char* box; std::function<double (const juce::var&)> read; double expected; };

        // The limits follow from the controls: 12 semitones plus 0.499 of fine tuning make 12.499,
        // and tempos from 40 to 200 bpm give ratios from 40 / 200 = 0.2 to 200 / 40 = 5. A ratio
        // of -2 is passed through unlimited, since raising it to 0.2 would make a bad value look
        // valid. Output pairs count from 0, so the sixteenth is 15. The fallback for a length
        // applies only when the key is absent: -5 with fallback 7 gives 0, not 7.
        const std::vector<Row> rows {
            { "a transposition of eight octaves is one octave and the fine tuning", R"({"transpose":96})",
              [] (auto& b) { return BoxObjects::getTranspose (b); }, 12.499 },
            { "and downwards", R"({"transpose":-1e300})", [] (auto& b) { return BoxObjects::getTranspose (b); }, -12.499 },
            { "a transposition in range is kept with its fine tuning", R"({"transpose":-3.25})",
              [] (auto& b) { return BoxObjects::getTranspose (b); }, -3.25 },
            { "no transposition is 0", "{}", [] (auto& b) { return BoxObjects::getTranspose (b); }, 0.0 },
            { "a tempo ratio above 200 over 40 bpm", R"({"tempoRatio":1e300})", [] (auto& b) { return BoxObjects::getTempoRatio (b); }, 5.0 },
            { "a tempo ratio below 40 over 200 bpm", R"({"tempoRatio":0.0001})", [] (auto& b) { return BoxObjects::getTempoRatio (b); }, 0.2 },
            { "a ratio that is no positive number stays, for the loader to refuse", R"({"tempoRatio":-2})",
              [] (auto& b) { return BoxObjects::getTempoRatio (b); }, -2.0 },
            { "no tempo ratio is 1", "{}", [] (auto& b) { return BoxObjects::getTempoRatio (b); }, 1.0 },
            { "a high-pass above 20 kHz", R"({"hpf":1e300})", [] (auto& b) { return BoxObjects::getFilter (b, id_hpf, 640); }, 20000 },
            { "a low-pass below 20 Hz", R"({"lpf":-7})", [] (auto& b) { return BoxObjects::getFilter (b, id_lpf, 20000); }, 20 },
            { "an absent filter takes its knob's default", "{}", [] (auto& b) { return BoxObjects::getFilter (b, id_hpf, 640); }, 640 },
            { "a volume above the knob's 200 %", R"({"vol":1e300})", [] (auto& b) { return BoxObjects::getVolume (b); }, 200 },
            { "a pan beyond full left", R"({"pan":-1e300})", [] (auto& b) { return BoxObjects::getPan (b); }, -100 },
            { "an output pair beyond the sixteenth", R"({"out":99})", [] (auto& b) { return BoxObjects::getOut (b); }, 15 },
            { "an output pair below the first", R"({"out":-3})", [] (auto& b) { return BoxObjects::getOut (b); }, 0 },
            { "a loop longer than the duration control's 32 bars", R"({"length":1e300})",
              [] (auto& b) { return BoxObjects::getLength (b, 0); }, 32 },
            { "a negative length is no length", R"({"length":-5})", [] (auto& b) { return BoxObjects::getLength (b, 7); }, 0 },
            { "an absent length is the fallback", "{}", [] (auto& b) { return BoxObjects::getLength (b, 3); }, 3 },
        };

        for (const auto& row : rows)
            EXPECT_DOUBLE_EQ (row.read (parse (row.box)), row.expected) << row.shows;
    }

    TEST (BoxObjects, ClearingLeavesOnlyTypeZeroInTheSameObject)
    {
        auto model = ProgramData::createDefault();
        // The id matches the address, counting from 1 with 64 pads to a page: 2 x 64 + 9 + 1 =
        // 138.
        model[id_pages][2].getArray()->set (9, parse (R"({"type":6,"id":138,"filePath":"/a.wav","vol":100,"extra":1})"));

        // Fetched after the box was put in place, because set replaces the array element and an
        // earlier handle would refer to the old object. The address kept below shows that clearing
        // empties this object and does not swap in a new one, which would leave other holders with
        // stale contents.
        const auto box = BoxObjects::getBox (model, 2, 9);
        const auto* object = box.getDynamicObject();
        BoxObjects::clear (box);

        EXPECT_EQ (json (model[id_pages][2][9]), R"({"type": 0})");
        EXPECT_EQ (model[id_pages][2][9].getDynamicObject(), object) << "holders of the box see the cleared object";
    }

    // The kind comes from the type argument, not from the template: a template of type 5 filled as
    // a loop gives type 6. Likewise the id argument wins over a template's own "id", so 56 becomes
    // 9, and a note gets no id at all. Keys foreign to the kind are dropped, such as "vol" for a
    // note or "length" for a sample.
    TEST (BoxObjects, NewBoxesTakeTheirKindsKeysFromTheTemplate)
    {
        struct Row { const char* shows; BoxType type; const char* templ; int id; const char* expected; };

        // For a loop, "bpm" falls back to 120 and "obpm" to the resulting "bpm": a template with
        // only bpm 100 gives 100 for both, one with 128 and 90 keeps the two apart. Processing
        // keys get no default and appear only if the template has them, since their mere presence
        // has a meaning to the readers.
        const std::vector<Row> rows {
            { "note: the template keys without id", BoxType::note,
              R"({"type":1,"color":14,"preset":1,"name":"CR 1","no":49,"group":1,"vol":100})", 7,
              R"({"type": 1, "color": 14, "preset": 1, "name": "CR 1", "no": 49, "group": 1})" },
            { "note: icon keys come along when the template has them", BoxType::note,
              R"({"color":2,"name":"Hat","no":42,"group":2,"preset":1,"iconPresent":true,"iconNo":30})", 7,
              R"({"type": 1, "color": 2, "preset": 1, "name": "Hat", "no": 42, "group": 2, "iconPresent": true, "iconNo": 30})" },
            { "beat: no \"loop\" key even when the template has one, plus the box id", BoxType::beat,
              R"({"type":2,"color":1,"name":"New","group":1,"loop":true,"data":{"g":[]}})", 70,
              R"({"type": 2, "color": 1, "name": "New", "group": 1, "data": {"g": []}, "id": 70})" },
            { "sample: processing keys and choke only when present", BoxType::sample,
              R"({"type":5,"color":1,"out":0,"filePath":"","name":"New","icon":0,"vol":100,"pan":0,"id":0,"loop":true,"length":0,"hpf":200})", 3,
              R"({"type": 5, "color": 1, "out": 0, "filePath": "", "name": "New", "icon": 0, "vol": 100, "pan": 0, "group": 0, "off": false, "hpf": 200, "id": 3})" },
            { "loop: the template tempo is kept", BoxType::loop,
              R"({"type":5,"color":1,"out":0,"filePath":"","name":"New","icon":0,"vol":100,"pan":0,"id":56,"group":1,"loop":true,"length":1,"enableVel":false,"bpm":100})", 9,
              R"({"type": 6, "color": 1, "out": 0, "filePath": "", "name": "New", "icon": 0, "vol": 100, "pan": 0, "group": 1, "loop": true, "length": 1, "enableVel": false, "bpm": 100, "obpm": 100, "id": 9})" },
            { "loop: every base key is written, a missing volume as 100, tempo as 120 and source tempo as the tempo; no \"stretch\" for a loop", BoxType::loop,
              R"({"name":"L","transpose":-2,"stretch":1})", 512,
              R"({"type": 6, "color": 0, "out": 0, "filePath": "", "name": "L", "icon": 0, "vol": 100, "pan": 0, "group": 0, "loop": true, "length": 0, "enableVel": true, "bpm": 120, "obpm": 120, "transpose": -2, "id": 512})" },
            { "loop: a source tempo in the template is kept", BoxType::loop,
              R"({"name":"L","bpm":128,"obpm":90})", 2,
              R"({"type": 6, "color": 0, "out": 0, "filePath": "", "name": "L", "icon": 0, "vol": 100, "pan": 0, "group": 0, "loop": true, "length": 0, "enableVel": true, "bpm": 128, "obpm": 90, "id": 2})" },
            { "a beat from an empty template still holds its base keys", BoxType::beat, "{}", 4,
              R"({"type": 2, "color": 0, "name": "", "group": 0, "data": {}, "id": 4})" },
        };

        for (const auto& row : rows)
        {
            // The box starts with contents of its own to show that filling removes them first. The
            // old bpm of 90 would show up in the loop row without a tempo, which must give 120.
            const auto box = parse (R"({"type":7,"bpm":90,"left":"over"})");
            EXPECT_TRUE (BoxObjects::fillFromTemplate (box, row.type, parse (row.templ), row.id)) << row.shows;
            EXPECT_EQ (json (box), row.expected) << row.shows;
        }
    }

    // Box and template are the same object here, so the template's values must be taken before the
    // box is emptied; otherwise colour 3, volume 80 and the file path would be lost to defaults.
    // The "error" flag is not carried over, and the type changes from 5 to 6.
    TEST (BoxObjects, ABoxRefilledFromItselfKeepsItsKeys)
    {
        const auto box = parse (R"({"type":5,"color":3,"vol":80,"filePath":"/a.wav","error":true})");
        EXPECT_TRUE (BoxObjects::fillFromTemplate (box, BoxType::loop, box, 12));
        EXPECT_EQ (json (box), R"({"type": 6, "color": 3, "out": 0, "filePath": "/a.wav", "name": "", "icon": 0, "vol": 80, "pan": 0, "group": 0, "loop": true, "length": 0, "enableVel": true, "bpm": 120, "obpm": 120, "id": 12})");
    }

    // A refused kind must return false before anything is changed: the volume is still there and
    // the template's bpm has not arrived. A target that is no object is refused as well, since it
    // has no properties to fill.
    TEST (BoxObjects, KindsTheUserCannotCreateAreLeftAlone)
    {
        for (auto type : { BoxType::empty, BoxType::stop, BoxType::program, BoxType::tempo })
        {
            const auto box = parse (R"({"type":5,"vol":100})");
            EXPECT_FALSE (BoxObjects::fillFromTemplate (box, type, parse (R"({"bpm":90})"), 1)) << (int) type;
            EXPECT_EQ (json (box), R"({"type": 5, "vol": 100})");
        }

        EXPECT_FALSE (BoxObjects::fillFromTemplate (juce::var (3), BoxType::note, parse ("{}"), 1));
    }

    // Copying a juce::var that holds an object or array shares it by reference. If the nested
    // values were copied that way, editing a new box would also change the template and every
    // later box made from it.
    TEST (BoxObjects, NewBoxesShareNoObjectWithTheirTemplate)
    {
        const auto beatTemplate = parse (R"({"color":1,"name":"New","group":1,"data":{"g":[{"n":36,"d":""}]}})");
        const auto sampleTemplate = parse (R"({"vol":100,"choke":[4,5]})");

        const auto beat = parse ("{}");
        const auto sample = parse ("{}");
        BoxObjects::fillFromTemplate (beat, BoxType::beat, beatTemplate, 2);
        BoxObjects::fillFromTemplate (sample, BoxType::sample, sampleTemplate, 3);

        // The edits go to different depths, the data object itself and an object inside its "g"
        // array, because a copy of the outer level alone would still share the inner ones.
        beat[id_data].getDynamicObject()->setProperty (id_y, "Edited");
        beat[id_data][id_g][0].getDynamicObject()->setProperty (id_n, 40);
        sample[id_choke].getArray()->add (9);

        EXPECT_EQ (json (beatTemplate), R"({"color": 1, "name": "New", "group": 1, "data": {"g": [{"n": 36, "d": ""}]}})");
        EXPECT_EQ (json (sampleTemplate), R"({"vol": 100, "choke": [4, 5]})");
    }

    // Saving and opening must not drop what this code does not create or know, so the boxes carry
    // kinds that fillFromTemplate refuses and keys such as "custom" and "unknownKey".
    TEST (BoxObjects, StopProgramAndTempoBoxesSurviveOpenAndSave)
    {
        auto model = ProgramData::createDefault();
        // A reference into the model's own array; a copy of the array would leave the new boxes
        // out of the saved text.
        auto& pages = *model[id_pages].getArray();
        pages.getReference (0).getArray()->set (0, parse (R"({"type":3,"group":4,"active":true})"));
        pages.getReference (0).getArray()->set (1, parse (R"({"type":4})"));
        pages.getReference (5).getArray()->set (63, parse (R"({"type":7,"bpm":128,"custom":"kept"})"));
        pages.getReference (5).getArray()->set (62, parse (R"({"type":6,"vol":100,"unknownKey":[1,2]})"));

        const auto saved = juce::JSON::toString (model);
        const auto reopened = juce::JSON::parse (saved);

        // Checked with ASSERT, because the lookups further down make sense only if the reopened
        // text is still a project model.
        ASSERT_TRUE (ProgramData::isProjectModel (reopened));
        // Equal text after a second write covers all pages at once, including key order. The
        // single boxes are then checked against literals, since both texts would also agree if a
        // box had already been lost in the first write.
        EXPECT_EQ (juce::JSON::toString (reopened), saved);
        EXPECT_EQ (json (reopened[id_pages][0][0]), R"({"type": 3, "group": 4, "active": true})");
        EXPECT_EQ (json (reopened[id_pages][0][1]), R"({"type": 4})");
        EXPECT_EQ (json (reopened[id_pages][5][63]), R"({"type": 7, "bpm": 128, "custom": "kept"})");
        EXPECT_EQ (json (reopened[id_pages][5][62]), R"({"type": 6, "vol": 100, "unknownKey": [1, 2]})");
    }

    TEST (BoxObjects, OutOfRangeAddressesGiveNoBox)
    {
        const auto model = ProgramData::createDefault();

        struct Row { int page, pad; };
        // These addresses lie one step outside the valid pages 0 to 7 and pads 0 to 63. Callers
        // get a void value and can test for it.
        for (const auto& row : std::vector<Row> { { -1, 0 }, { 8, 0 }, { 0, -1 }, { 0, 64 } })
            EXPECT_TRUE (BoxObjects::getBox (model, row.page, row.pad).isVoid()) << row.page << "/" << row.pad;

        // The same answer is due when the model itself is malformed: no model at all, or a page
        // that is the number 5 where an array of boxes belongs.
        EXPECT_TRUE (BoxObjects::getBox (juce::var(), 0, 0).isVoid());
        EXPECT_TRUE (BoxObjects::getBox (parse (R"({"pages":[5]})"), 0, 0).isVoid());
    }
}
