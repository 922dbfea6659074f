// Writes a project file whose first page holds a box of every kind, with short WAV files for the
// sample and loop boxes beside it, for the end-to-end checks of the pad grid.
//
//   velmor_grid_project <folder>     writes <folder>/grid.vlm and <folder>/*.wav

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

void setBox (const juce::var& model, int pad, std::initializer_list<std::pair<juce::Identifier, juce::var>> values)
{
    auto box = BoxObjects::getBox (model, 0, pad);
    BoxObjects::clear (box);

    for (const auto& [key, value] : values)
        box.getDynamicObject()->setProperty (key, value);

    box.getDynamicObject()->setProperty (id_id, BoxObjects::boxId (0, pad));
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
    const auto model = ProgramData::createDefault();

    setBox (model, 0, { { id_type, 1 }, { id_color, 5 }, { id_name, "Note" }, { id_no, 36 }, { id_group, 0 } });
    setBox (model, 1, { { id_type, 2 }, { id_color, 9 }, { id_name, "Beat" }, { id_group, 2 }, { id_loop, true } });
    setBox (model, 2, { { id_type, 3 }, { id_group, 3 } });
    setBox (model, 3, { { id_type, 4 }, { id_color, 13 } });
    setBox (model, 4, { { id_type, 5 }, { id_color, 13 }, { id_name, "Kick" }, { id_filePath, kick.getFullPathName() } });
    setBox (model, 5, { { id_type, 6 }, { id_color, 17 }, { id_name, "Groove" }, { id_bpm, 120 }, { id_group, 1 },
                        { id_filePath, groove.getFullPathName() } });
    setBox (model, 6, { { id_type, 7 }, { id_bpm, 128 } });
    setBox (model, 9, { { id_type, 5 }, { id_color, 21 }, { id_name, "Kick icon" }, { id_icon, 40 },
                        { id_filePath, kick.getFullPathName() } });
    setBox (model, 10, { { id_type, 6 }, { id_color, 25 }, { id_name, "Slow loop" }, { id_bpm, 90 }, { id_group, 2 },
                         { id_icon, 18 }, { id_filePath, groove.getFullPathName() } });
    setBox (model, 11, { { id_type, 1 }, { id_color, 29 }, { id_name, "Icon note" }, { id_no, 38 }, { id_group, 4 },
                         { id_icon_present, true }, { id_icon_no, 191 } });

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
