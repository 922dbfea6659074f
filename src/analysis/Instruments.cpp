/*
 * Sorts the 106 fine-grained sample types into broader categories and gives those categories their
 * names. The two tables are joined only by the category code: a type is first turned into a code
 * by position, then the code is searched for among the named rows. Nothing here changes at run
 * time.
 */
#include "analysis/Instruments.h"

// Codes must stay unique, as the search returns the first match. The size is repeated in the
// header: with fewer rows than 61 the array would silently be filled up with rows of code 0 and a
// null name.
const std::array<InstrumentName, 61> instrumentNames { {
    { 1, "Kick" },
    { 2, "Snare" },
    { 3, "Clap" },
    { 4, "Snap" },
    { 5, "Rimshot" },
    { 10, "Hi-Hat Closed" },
    { 11, "Hi-Hat Open" },
    { 12, "Hi-Hat" },
    { 20, "Crash" },
    { 21, "Ride" },
    { 30, "Tom" },
    { 40, "Shaker" },
    { 41, "Cowbell" },
    { 42, "Tambourine" },
    { 43, "Conga" },
    { 44, "Bongo" },
    { 45, "Timbales" },
    { 46, "Triangle" },
    { 47, "Block" },
    { 6, "Drums Full" },
    { 7, "Drums Top" },
    { 8, "Drums Percussion" },
    { 9, "Drums Fill" },
    { 50, "Bass Electric" },
    { 51, "Bass Synth" },
    { 52, "Bass Acoustic" },
    { 53, "Sub Bass" },
    { 100, "Piano" },
    { 102, "Keys" },
    { 101, "Organ" },
    { 110, "Guitar Acoustic" },
    { 111, "Guitar Electric" },
    { 120, "Pluck" },
    { 130, "Synth Lead" },
    { 131, "Synth Pad" },
    { 132, "Synth Chord/Stab" },
    { 140, "Strings" },
    { 150, "Brass" },
    { 160, "Woodwinds" },
    { 161, "Flute" },
    { 162, "Sax" },
    { 163, "Trumpet" },
    { 164, "Cello" },
    { 165, "Harp" },
    { 166, "Kalimba" },
    { 170, "Mallet" },
    { 180, "Arp" },
    { 190, "Choir" },
    { 192, "Vocal Lead" },
    { 191, "Vocal Pad/Backing" },
    { 193, "Vocal FX/Chop" },
    { 201, "SFX Impact" },
    { 202, "SFX Riser" },
    { 203, "SFX Downlifter" },
    { 204, "SFX Sweep/Noise" },
    { 205, "Reverse" },
    { 206, "Glitch" },
    { 207, "Vinyl/Tape Noise" },
    { 209, "Ambience/Texture" },
    { 210, "Crowd/Atmosphere" },
    { 0, "Other" },
} };

// The position is the type, so an entry put in the middle would shift all types after it. Type 5
// is at index 4 and gives 12, "Hi-Hat"; types 13 and 42 give 0.
const std::array<int, 106> sampleTypeInstruments {
    //  1    2    3    4    5    6    7    8    9   10
        6,   9,   1,   2,  12,  11,  10,  10,  11,  30,
    // 11   12   13   14   15   16   17   18   19   20
        7,   8,   0, 162, 130,  51,  50, 110, 111, 102,
    // 21   22   23   24   25   26   27   28   29   30
      100, 204, 192, 191, 191,  40,  43,  44, 150,  48,
    // 31   32   33   34   35   36   37   38   39   40
       48, 102,  42, 170,  48,   1,  48,   2, 120, 140,
    // 41   42   43   44   45   46   47   48   49   50
       20,   0, 161, 202,  21,   3,  40, 180, 120, 131,
    // 51   52   53   54   55   56   57   58   59   60
      163, 170, 140, 160, 101, 190, 160, 166, 150,  20,
    // 61   62   63   64   65   66   67   68   69   70
        5,   5,  41,   4, 201, 140,  48, 201,  48, 201,
    // 71   72   73   74   75   76   77   78   79   80
       48,  47,   5,  48, 170, 204,  46,  48,  48,  20,
    // 81   82   83   84   85   86   87   88   89   90
       48,  48,  48,  48,  48,  40,  40, 204,  45,  48,
    // 91   92   93   94   95   96   97   98   99  100
      193,  52,  53, 132, 164, 165, 201, 202, 203, 204,
    //101  102  103  104  105  106
      205, 206, 207, 209, 210, 193
};

int getInstrumentForType (int sampleType)
{
    // Checked before the cast, since a type of 0 or less would wrap to a huge index. Type 106
    // reads index 105, type 107 falls through to 0.
    if (sampleType >= 1 && sampleType <= (int) sampleTypeInstruments.size())
        return sampleTypeInstruments[(size_t) sampleType - 1];

    return 0;
}

juce::String getInstrumentName (int code)
{
    for (const auto& row : instrumentNames)
        if (row.code == code)
            return row.name;

    return {};
}

juce::String getInstrumentDisplayName (int code)
{
    // Code 0 has a row and shows "Other"; only codes without one become "Unknown". Type 30, for
    // example, maps to 48 and shows "Unknown".
    const auto name = getInstrumentName (code);
    return name.isEmpty() ? juce::String ("Unknown") : name;
}
