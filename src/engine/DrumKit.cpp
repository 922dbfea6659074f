/*
 * Builds the built-in drum kit by joining a table of names and categories with the embedded audio
 * files, entry by entry. Both public functions build their list on first use and return a
 * reference to a static object. The two lists are separate, so using both functions holds the
 * audio twice.
 */
#include "engine/DrumKit.h"

#include "engine/DrumKitAudio.h"

#include <array>

namespace
{
// The text part of one drum sound. The pointers refer to string literals, which last for the whole
// run, so nothing here needs freeing.
struct KitRow
{
    const char* name;
    const char* shortName;
    const char* category;
};

// Notes 35 to 81 in order.
constexpr std::array<KitRow, DrumKitAudio::numFiles> kitRows {{
    { "Acoustic kick",  "AKick", "kick" },
    { "Electric kick",  "EKick", "kick" },
    { "Stick",          "Stick", "stick" },
    { "Snare",          "Snare", "snare" },
    { "Clap",           "Clap",  "clap" },
    { "Electric snare", "ESnar", "snare" },
    { "Low floor tom",  "Tom 1", "tom" },
    { "Closed hi-hat",  "Cl hH", "hi-hat" },
    { "Hi Floor tom",   "Tom 2", "tom" },
    { "Pedal Hi-hat",   "Pe HH", "hi-hat" },
    { "Low Tom",        "Tom 3", "tom" },
    { "open Hi-hat",    "Op HH", "hi-hat" },
    { "Low Mid Tom",    "Tom 4", "tom" },
    { "Hi Mid Tom",     "Tom 5", "tom" },
    { "Crash Cymbal",   "CCy 1", "cymbal" },
    { "Hi Tom",         "Tom 6", "tom" },
    { "Ride Cymbal 1",  "RCy 1", "cymbal" },
    { "Chinese Cymbal", "ChCym", "cymbal" },
    { "Ride Bell",      "RBell", "bell" },
    { "Tambourine",     "Tamb",  "unknown" },
    { "Splash Cymbal",  "SpCym", "cymbal" },
    { "Cowbell",        "CBell", "bell" },
    { "Crash Cymbal",   "CCy 2", "cymbal" },
    { "Vibra Slap",     "VSlap", "unknown" },
    { "Ride Cymbal 2",  "RCy 2", "cymbal" },
    { "Hi Bongo",       "GBong", "unknown" },
    { "Low Bongo",      "LBong", "unknown" },
    { "Muted Hi Conga", "MHCon", "unknown" },
    { "Open Hi Conga",  "OHCon", "unknown" },
    { "Low Conga",      "LCong", "unknown" },
    { "Hi Timbale",     "HTimb", "unknown" },
    { "Lo Timbale",     "LTimb", "unknown" },
    { "Hi Agogo",       "HAgog", "unknown" },
    { "Lo Agogo",       "LAgog", "unknown" },
    { "Cabasa",         "Cabas", "unknown" },
    { "Marakas",        "Marak", "unknown" },
    { "Short Whistle",  "SWhis", "effect" },
    { "Logn Whistle",   "LWhis", "effect" },
    { "Short Guiro",    "SGuir", "unknown" },
    { "Long Guiro",     "LGuir", "unknown" },
    { "Claves",         "Clav",  "unknown" },
    { "Hi Woodblock",   "HWood", "stick" },
    { "Lo Woodblock",   "LWood", "stick" },
    { "Muted Cuica",    "MCuic", "effect" },
    { "Open Cuica",     "OCuic", "effect" },
    { "Muted Triangle", "MTria", "bell" },
    { "Open Triangle",  "OTria", "bell" },
}};

// A row's position decides its note: the first row is 35, "Snare" at index 3 is 38, and the last
// of the 47 is 81. Inserting or moving a row therefore shifts the notes after it.
constexpr int firstNote = 35;

// Row k and file k must describe the same sound, as only their position links them. The table's
// size is numFiles: one row too many does not compile, but one too few would leave null text
// pointers in the last row.
std::vector<Sample> buildKit()
{
    std::vector<Sample> kit;
    kit.reserve (kitRows.size());

    for (size_t k = 0; k < kitRows.size(); ++k)
    {
        const auto& row = kitRows[k];
        const auto& file = DrumKitAudio::files[k];

        Sample s;
        s.name = juce::String::fromUTF8 (row.name);
        s.shortName = juce::String::fromUTF8 (row.shortName);
        s.note = firstNote + (int) k;
        s.gain = 1.0;
        // MemoryBlock copies the bytes, so each Sample owns its audio and does not depend on the
        // embedded data afterwards.
        s.audio = juce::MemoryBlock (file.data, (size_t) file.size);
        s.category = juce::String::fromUTF8 (row.category);
        kit.push_back (std::move (s));
    }

    return kit;
}
} // namespace

const std::vector<Sample>& SamplePacksNS::defaultSamplePackArr()
{
    // C++ runs this initialiser once even if several threads make the first call together; the
    // others wait until the kit is complete. The reference stays valid until the program's statics
    // are destroyed.
    static const std::vector<Sample> kit = buildKit();
    return kit;
}

const SamplePack& SamplePacksNS::defaultSamplePack()
{
    // Its own list, so a run that plays the kit holds one copy of the files, not two.
    static const SamplePack pack ("Default sample pack", buildKit());
    return pack;
}
