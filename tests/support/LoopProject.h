#pragma once

#include "project/ProjectFile.h"
#include "project/StateText.h"
#include "samples/SampleHelpers.h"
#include "state/BoxObjects.h"
#include "state/Encryption.h"
#include "state/Ids.h"
#include "state/ProgramData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace velmor::test
{

/** The project of many loops that the start-up, idle and xrun scripts measure (written by
    `velmor_project_probe loops`): `count` loop boxes in groups 1 to 8, each playing a WAV file
    of its own in a "loops" folder beside the project, two seconds of a chord at 44.1 kHz (one bar
    at 120 BPM), in a project at 100 BPM. Each box is written as the import writes a loop of that
    file, then brought to the project tempo as the tempo conversion does. */
struct LoopProject
{
    static constexpr int fileTempo = 120;
    static constexpr int projectTempo = 100;
    static constexpr double fileRate = 44100.0;
    static constexpr int fileFrames = 88200;

    static juce::File loopFile (const juce::File& project, int id)
    {
        return project.getParentDirectory().getChildFile ("loops").getChildFile ("loop" + juce::String (id) + ".wav");
    }

    static juce::Result write (const juce::File& project, int count)
    {
        auto model = ProgramData::createDefault();
        loopFile (project, 1).getParentDirectory().createDirectory();

        SampleSettings settings;
        settings.bpm = projectTempo;

        for (int id = 1; id <= count; ++id)
        {
            const auto wav = loopFile (project, id);

            if (! writeLoopFile (wav, id))
                return juce::Result::fail ("could not write " + wav.getFullPathName());

            // What the import's parse makes of the file: a loop of one bar at its tempo.
            SampleFile file (id, wav.getFullPathName(), wav.getFileName(), ".wav", "Loop " + juce::String (id),
                             wav.getSize(), {}, fileFrames, fileFrames / fileRate, fileTempo, fileTempo, 1, 0,
                             1 + (id - 1) % 8, 1, kv::Icon::blank, true, false, 0, 0);

            const auto box = BoxObjects::getBoxById (model, id);
            SampleHelpers::updateSBox (box, file, BoxType::loop, false, settings);

            // The conversion to the project tempo.
            auto* object = box.getDynamicObject();
            object->setProperty (id_tempoRatio, (double) fileTempo / (double) projectTempo);
            object->setProperty (id_bpm, projectTempo);
        }

        juce::ValueTree state ("settings");
        state.setProperty (id_fileName, project.getFileName(), nullptr);
        state.setProperty (id_bpm, projectTempo, nullptr);

        return ProjectFile::write (project, StateText::write (model, state, { id_fileName, id_bpm }), Encryption());
    }

    /** Two seconds of a stereo chord with a beat every half second; `n` tunes it. */
    static bool writeLoopFile (const juce::File& file, int n)
    {
        juce::AudioBuffer<float> audio (2, fileFrames);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double t = i / fileRate;
            const double beat = std::fmod (t, 0.5);
            const auto value = (float) (0.2 * std::exp (-beat * 8.0)
                                        * (std::sin (2 * juce::MathConstants<double>::pi * (110.0 + 5 * n) * t)
                                           + 0.5 * std::sin (2 * juce::MathConstants<double>::pi * 277.0 * t)));
            audio.setSample (0, i, value);
            audio.setSample (1, i, value * 0.9f);
        }

        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), fileRate, 2, 24, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
};

} // namespace velmor::test
