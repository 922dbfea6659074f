/*
 * Checks the built-in percussion kit at three levels: its table of notes and names, the encoded
 * audio behind each row, and the sampler that VirtualDrummerProcessor builds from it. The tests
 * share the kit returned by SamplePacksNS::defaultSamplePackArr(). Row order matters throughout,
 * because the sampler test takes index k to be note 35 + k, the same order that the table test
 * fixes row by row.
 */
#include "engine/DrumKit.h"
#include "engine/DrumKitAudio.h"
#include "engine/VirtualDrummerProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <set>

namespace
{

struct KitCase
{
    int note;
    const char* name;
    const char* shortName;
    const char* category;
};

// Note, display name, short name and family of every row, as the pad labels and pickers show them.
const KitCase kitCases[] {
    { 35, "Acoustic kick",  "AKick", "kick" },
    { 36, "Electric kick",  "EKick", "kick" },
    { 37, "Stick",          "Stick", "stick" },
    { 38, "Snare",          "Snare", "snare" },
    { 39, "Clap",           "Clap",  "clap" },
    { 40, "Electric snare", "ESnar", "snare" },
    { 41, "Low floor tom",  "Tom 1", "tom" },
    { 42, "Closed hi-hat",  "Cl hH", "hi-hat" },
    { 43, "Hi Floor tom",   "Tom 2", "tom" },
    { 44, "Pedal Hi-hat",   "Pe HH", "hi-hat" },
    { 45, "Low Tom",        "Tom 3", "tom" },
    { 46, "open Hi-hat",    "Op HH", "hi-hat" },
    { 47, "Low Mid Tom",    "Tom 4", "tom" },
    { 48, "Hi Mid Tom",     "Tom 5", "tom" },
    { 49, "Crash Cymbal",   "CCy 1", "cymbal" },
    { 50, "Hi Tom",         "Tom 6", "tom" },
    { 51, "Ride Cymbal 1",  "RCy 1", "cymbal" },
    { 52, "Chinese Cymbal", "ChCym", "cymbal" },
    { 53, "Ride Bell",      "RBell", "bell" },
    { 54, "Tambourine",     "Tamb",  "unknown" },
    { 55, "Splash Cymbal",  "SpCym", "cymbal" },
    { 56, "Cowbell",        "CBell", "bell" },
    { 57, "Crash Cymbal",   "CCy 2", "cymbal" },
    { 58, "Vibra Slap",     "VSlap", "unknown" },
    { 59, "Ride Cymbal 2",  "RCy 2", "cymbal" },
    { 60, "Hi Bongo",       "GBong", "unknown" },
    { 61, "Low Bongo",      "LBong", "unknown" },
    { 62, "Muted Hi Conga", "MHCon", "unknown" },
    { 63, "Open Hi Conga",  "OHCon", "unknown" },
    { 64, "Low Conga",      "LCong", "unknown" },
    { 65, "Hi Timbale",     "HTimb", "unknown" },
    { 66, "Lo Timbale",     "LTimb", "unknown" },
    { 67, "Hi Agogo",       "HAgog", "unknown" },
    { 68, "Lo Agogo",       "LAgog", "unknown" },
    { 69, "Cabasa",         "Cabas", "unknown" },
    { 70, "Marakas",        "Marak", "unknown" },
    { 71, "Short Whistle",  "SWhis", "effect" },
    { 72, "Logn Whistle",   "LWhis", "effect" },
    { 73, "Short Guiro",    "SGuir", "unknown" },
    { 74, "Long Guiro",     "LGuir", "unknown" },
    { 75, "Claves",         "Clav",  "unknown" },
    { 76, "Hi Woodblock",   "HWood", "stick" },
    { 77, "Lo Woodblock",   "LWood", "stick" },
    { 78, "Muted Cuica",    "MCuic", "effect" },
    { 79, "Open Cuica",     "OCuic", "effect" },
    { 80, "Muted Triangle", "MTria", "bell" },
    { 81, "Open Triangle",  "OTria", "bell" },
};

} // namespace

TEST (DrumKit, HoldsTheGeneralMidiKitInNoteOrder)
{
    const auto& kit = SamplePacksNS::defaultSamplePackArr();
    // This is an ASSERT because the loop below indexes both tables with the same k. A kit longer
    // than kitCases would otherwise read past the end of the array.
    ASSERT_EQ (kit.size(), std::size (kitCases));

    for (size_t k = 0; k < kit.size(); ++k)
    {
        const auto& row = kitCases[k];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (kit[k].note, row.note);
        EXPECT_EQ (kit[k].name, juce::String (row.name));
        EXPECT_EQ (kit[k].shortName, juce::String (row.shortName));
        // Five characters is the limit, and names such as "Tom 1" or "AKick" use all of it, so one
        // more character would fail.
        EXPECT_LE (kit[k].shortName.length(), 5);
        EXPECT_EQ (kit[k].category, juce::String (row.category));
        EXPECT_EQ (kit[k].gain, 1.0);
    }

    EXPECT_EQ (SamplePacksNS::defaultSamplePack().name, "Default sample pack");
    EXPECT_EQ (SamplePacksNS::defaultSamplePack().samples.size(), kit.size());
}

// Decodes each sample in full instead of trusting its header, so a file that opens but cannot be
// read also fails here.
TEST (DrumKit, EverySoundIsItsOwnShortOggVorbisFile)
{
    juce::OggVorbisAudioFormat ogg;
    std::set<juce::String> distinct;
    size_t totalBytes = 0;

    for (const auto& sample : SamplePacksNS::defaultSamplePackArr())
    {
        SCOPED_TRACE (sample.name);
        totalBytes += sample.audio.getSize();
        // The fingerprint is the hex text of at most the first 4096 bytes, and jmin keeps the read
        // inside shorter files. Two samples sharing that prefix collapse into one set entry, which
        // makes the count after the loop fall short of the kit size.
        distinct.insert (juce::String::toHexString (sample.audio.getData(), (int) juce::jmin<size_t> (sample.audio.getSize(), 4096)));

        // The false argument makes the stream read the sample's own memory without copying, so the
        // sample must outlive the reader, as it does within this loop. The true argument deletes
        // the stream if no reader can be made; otherwise the reader owns it.
        std::unique_ptr<juce::AudioFormatReader> reader (
            ogg.createReaderFor (new juce::MemoryInputStream (sample.audio, false), true));
        ASSERT_NE (reader, nullptr);

        // Length is frames divided by rate, so 22,050 frames at 44,100 Hz count as 0.5 seconds,
        // whatever the number of channels.
        const double seconds = (double) reader->lengthInSamples / reader->sampleRate;
        EXPECT_GE (seconds, 0.05);
        EXPECT_LE (seconds, 2.0);

        // The buffer takes its size from the reader, so a single read covers the whole file and
        // the level checks below see every sample.
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));

        // Heard at a sensible level, never clipping; and it ends quietly.
        const float peak = audio.getMagnitude (0, audio.getNumSamples());
        EXPECT_GT (peak, 0.3f);
        EXPECT_LT (peak, 1.0f);
        // Takes the loudest value of the last 32 samples over all channels, less than a
        // millisecond at 44.1 kHz. A sound cut off while still ringing would exceed the limit.
        EXPECT_LT (audio.getMagnitude (audio.getNumSamples() - 32, 32), 0.05f);
    }

    // Each note has its own sound, and the whole kit stays small in the program.
    EXPECT_EQ (distinct.size(), SamplePacksNS::defaultSamplePackArr().size());
    // The sum counts encoded bytes, not decoded audio. The limit of 524,288 bytes leaves about 11
    // KB on average for each of the 47 sounds.
    EXPECT_LT (totalBytes, (size_t) 512 * 1024);
}

TEST (DrumKit, CopiesOwnTheirAudio)
{
    const auto& original = SamplePacksNS::defaultSamplePackArr().front();
    Sample copy = original;
    // Memory blocks compare by content, while the getData() checks below compare addresses.
    // Together they show equal bytes held in separate storage, both between copy and original and
    // between the kit and the embedded array.
    ASSERT_EQ (copy.audio, original.audio);
    EXPECT_NE (copy.audio.getData(), original.audio.getData());
    EXPECT_NE (original.audio.getData(), (const void*) DrumKitAudio::files[0].data);
}

TEST (DrumKit, TheSamplerHasSixteenVoicesAndOneSoundPerNote)
{
    VirtualDrummerProcessor drummer;
    // Building the app's processor must not pay for decoding a kit nothing plays.
    EXPECT_FALSE (drummer.isKitDecoded());

    // The first getSynth() call does the decoding, as the flag changing from false to true shows.
    // The second call must return the same object, so references taken earlier stay usable.
    auto& synth = drummer.getSynth();
    EXPECT_TRUE (drummer.isKitDecoded());
    EXPECT_EQ (&drummer.getSynth(), &synth);
    EXPECT_EQ (synth.getNumVoices(), 16);
    ASSERT_EQ (synth.getNumSounds(), 47);

    for (int k = 0; k < 47; ++k)
    {
        // The raw pointer outlives the temporary returned by getSound() because the synth keeps
        // its own reference. The cast gives null for another kind of sound, hence the ASSERT
        // before it is used.
        auto* sound = dynamic_cast<juce::SamplerSound*> (synth.getSound (k).get());
        ASSERT_NE (sound, nullptr);
        EXPECT_EQ (sound->getName(), SamplePacksNS::defaultSamplePackArr()[(size_t) k].name);
        ASSERT_NE (sound->getAudioData(), nullptr);
        EXPECT_GT (sound->getAudioData()->getNumSamples(), 0);

        // Tries the full MIDI range, so a sound that also answers to a neighbouring note fails.
        // Sound 0 may answer only to 35 and sound 46 only to 81.
        for (int note = 0; note < 128; ++note)
            EXPECT_EQ (sound->appliesToNote (note), note == 35 + k) << "sound " << k << ", note " << note;
    }
}
