// Writes a project file whose first page holds a box of every kind, with short WAV files for the
// sample and loop boxes beside it, for the end-to-end checks of the pad grid and the panels. The loops
// "Groove", "Out 2" and "Out 16" (pads 5, 12 and 13, loop groups 1, 3 and 4) play on output pairs 1, 2
// and 16.
//
//   velmor_grid_project <folder>     writes <folder>/grid.vlm and <folder>/*.wav
//
// First page, pads by row and column (pad = row * 8 + column, box id = pad + 1):
//   row 0     note, beat (no data), stop, program, sample "Kick", loop "Groove" (group 1), tempo 128
//   row 1     pads 9-11: sample "Kick icon", loop "Slow loop" (group 2, 90 BPM), note "Icon note"
//   row 4     the arrangement's boxes: loops "Drums" (group 1), "Bass" (group 2), "Keys" (group 3),
//             all 120 BPM, sample "Hit" (pad 35) and beat "Smoke Beat" (pad 36), whose data has
//             three tracks in "g" (kick, snare, hats over 16 steps)
//   row 5     a block of two loops and a sample: "Block A" (group 4), "Block B" (group 5), "Block hit"
// The arrangement ("timeline") has 24 bars: Drums from bar 1 to 16, Bass from bar 5 to 20, Keys
// from bar 9 to the end; "Hit" on sample track 1 every 4 bars from bar 1, and on track 2 at bar 3
// (velocity 80). The project tempo is 120 BPM, so the whole arrangement lasts 48 s.

#include "beats/BeatFormat.h"
#include "project/ProjectFile.h"
#include "state/BoxObjects.h"
#include "state/Encryption.h"
#include "state/Ids.h"
#include "state/ProgramData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
juce::File writeTone (const juce::File& folder, const juce::String& name, double seconds, double hz)
{
    const auto file = folder.getChildFile (name + ".wav");
    const int frames = (int) (seconds * 44100.0);
    juce::AudioBuffer<float> audio (2, frames);

    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            audio.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / 44100.0));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());

    if (out == nullptr)
        return {};

    if (std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor (out.get(), 44100.0, 2, 16, {}, 0) })
    {
        out.release();
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }

    return file;
}

using Values = std::initializer_list<std::pair<juce::Identifier, juce::var>>;

void setBox (const juce::var& model, int pad, Values values)
{
    auto box = BoxObjects::getBox (model, 0, pad);
    BoxObjects::clear (box);

    for (const auto& [key, value] : values)
        box.getDynamicObject()->setProperty (key, value);

    box.getDynamicObject()->setProperty (id_id, BoxObjects::boxId (0, pad));
}

juce::var object (Values values)
{
    auto* result = new juce::DynamicObject();

    for (const auto& [key, value] : values)
        result->setProperty (key, value);

    return juce::var (result);
}

/** A beat of 16 steps: kick, snare and closed hats, each given as a step mask. */
juce::var smokeBeat()
{
    juce::Array<juce::var> tracks;

    for (const auto& [note, mask] : { std::pair { 36, "00001111" }, std::pair { 38, "00001010" }, std::pair { 42, "00005555" } })
        tracks.add (object ({ { "n", note }, { "d", BeatFormat::expandStepMask (mask) } }));

    return object ({ { "y", "Smoke Beat" }, { "c", "1" }, { "m", "1" }, { "s", 16 }, { "q", 16 }, { "g", tracks } });
}

/** 24 bars: loop runs in groups 1 to 3 and sample cells on tracks 1 and 2 (box ids as above). */
juce::var arrangement()
{
    constexpr int drums = 33, bass = 34, keys = 35, hit = 36;
    juce::Array<juce::var> rows;

    for (int bar = 0; bar < 24; ++bar)
    {
        juce::Array<juce::var> loops { 0, 0, 0, 0, 0, 0, 0, 0 };
        juce::Array<juce::var> samples { object ({}), object ({}), object ({}), object ({}) };

        if (bar == 0)  loops.set (0, drums);
        if (bar == 16) loops.set (0, -1);
        if (bar == 4)  loops.set (1, bass);
        if (bar == 20) loops.set (1, -1);
        if (bar == 8)  loops.set (2, keys);

        if (bar % 4 == 0)
            samples.set (0, object ({ { "i", hit }, { "v", 100 } }));

        if (bar == 2)
            samples.set (1, object ({ { "i", hit }, { "v", 80 } }));

        rows.add (object ({ { "l", loops }, { "s", samples } }));
    }

    return rows;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velmor_grid_project <folder>\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    const auto kick = writeTone (folder, "Kick", 0.4, 60.0);
    const auto groove = writeTone (folder, "Groove 120bpm", 2.0, 220.0);
    const auto drums = writeTone (folder, "Drums 120bpm", 2.0, 110.0);
    const auto bass = writeTone (folder, "Bass 120bpm", 2.0, 55.0);
    const auto keys = writeTone (folder, "Keys 120bpm", 2.0, 330.0);
    const auto hit = writeTone (folder, "Hit", 0.2, 880.0);
    const auto model = ProgramData::createDefault();

    setBox (model, 0, { { id_type, 1 }, { id_color, 5 }, { id_name, "Note" }, { id_no, 36 }, { id_group, 0 } });
    setBox (model, 1, { { id_type, 2 }, { id_color, 9 }, { id_name, "Beat" }, { id_group, 2 }, { id_loop, true } });
    setBox (model, 2, { { id_type, 3 }, { id_group, 3 } });
    setBox (model, 3, { { id_type, 4 }, { id_color, 13 } });
    setBox (model, 4, { { id_type, 5 }, { id_color, 13 }, { id_name, "Kick" }, { id_vol, 100 },
                        { id_filePath, kick.getFullPathName() } });
    setBox (model, 5, { { id_type, 6 }, { id_color, 17 }, { id_name, "Groove" }, { id_bpm, 120 }, { id_group, 1 },
                        { id_vol, 100 }, { id_out, 0 }, { id_filePath, groove.getFullPathName() } });
    setBox (model, 6, { { id_type, 7 }, { id_bpm, 128 } });
    setBox (model, 9, { { id_type, 5 }, { id_color, 21 }, { id_name, "Kick icon" }, { id_icon, 40 }, { id_vol, 80 },
                        { id_filePath, kick.getFullPathName() } });
    setBox (model, 10, { { id_type, 6 }, { id_color, 25 }, { id_name, "Slow loop" }, { id_bpm, 90 }, { id_group, 2 },
                         { id_icon, 18 }, { id_vol, 80 }, { id_filePath, groove.getFullPathName() } });
    setBox (model, 11, { { id_type, 1 }, { id_color, 29 }, { id_name, "Icon note" }, { id_no, 38 }, { id_group, 4 },
                         { id_icon_present, true }, { id_icon_no, 191 } });
    setBox (model, 12, { { id_type, 6 }, { id_color, 33 }, { id_name, "Out 2" }, { id_bpm, 120 }, { id_group, 3 },
                         { id_vol, 100 }, { id_out, 1 }, { id_filePath, groove.getFullPathName() } });
    setBox (model, 13, { { id_type, 6 }, { id_color, 37 }, { id_name, "Out 16" }, { id_bpm, 120 }, { id_group, 4 },
                         { id_vol, 100 }, { id_out, 15 }, { id_filePath, groove.getFullPathName() } });

    const auto loop = [&model] (int pad, const juce::String& name, int group, int colour, const juce::File& file) {
        setBox (model, pad, { { id_type, 6 }, { id_color, colour }, { id_name, name }, { id_bpm, 120 }, { id_group, group },
                              { id_vol, 90 }, { id_filePath, file.getFullPathName() } });
    };
    const auto sample = [&model] (int pad, const juce::String& name, int colour, const juce::File& file) {
        setBox (model, pad, { { id_type, 5 }, { id_color, colour }, { id_name, name }, { id_vol, 90 },
                              { id_filePath, file.getFullPathName() } });
    };

    loop (32, "Drums", 1, 33, drums);
    loop (33, "Bass", 2, 37, bass);
    loop (34, "Keys", 3, 41, keys);
    sample (35, "Hit", 45, hit);
    setBox (model, 36, { { id_type, 2 }, { id_color, 9 }, { id_name, "Smoke Beat" }, { id_group, 1 }, { id_data, smokeBeat() } });
    loop (40, "Block A", 4, 49, groove);
    loop (41, "Block B", 5, 5, drums);
    sample (42, "Block hit", 21, kick);

    model.getDynamicObject()->setProperty (id_timeline, arrangement());

    juce::XmlElement state (id_saveData);
    state.setAttribute (id_data, juce::JSON::toString (model, true));
    state.setAttribute (id_version, 1);
    state.setAttribute (id_bpm, 120);

    const auto target = folder.getChildFile ("grid.vlm");
    const auto result = ProjectFile::write (target, state.toString(), Encryption());

    if (result.failed())
    {
        std::cerr << result.getErrorMessage() << "\n";
        return 1;
    }

    std::cout << target.getFullPathName() << "\n";
    return 0;
}
