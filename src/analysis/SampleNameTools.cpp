#include "analysis/SampleNameTools.h"

#include "analysis/KeyScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
//==============================================================================
// Per-type icon and group of a new box (types 1..106); types 2 and 52 change with a key.
struct TypeLook
{
    int icon;
    int group;
};

const std::array<TypeLook, 106> typeLooks { {
    { 43, 1 }, { 43, 1 }, { 51, 1 }, { 55, 2 }, { 65, 3 }, { 66, 3 }, { 64, 3 }, { 65, 3 },          // 1..8
    { 65, 3 }, { 60, 4 }, { 44, 2 }, { 52, 4 }, { 192, 6 }, { 180, 6 }, { 168, 6 }, { 173, 5 },     // 9..16
    { 149, 5 }, { 133, 6 }, { 145, 6 }, { 171, 6 }, { 163, 6 }, { 229, 8 }, { 240, 7 }, { 202, 7 }, // 17..24
    { 204, 7 }, { 122, 3 }, { 79, 4 }, { 76, 4 }, { 185, 6 }, { 85, 4 }, { 88, 4 }, { 170, 6 },     // 25..32
    { 74, 3 }, { 156, 6 }, { 100, 1 }, { 100, 1 }, { 100, 3 }, { 100, 2 }, { 135, 6 }, { 207, 6 },  // 33..40
    { 68, 3 }, { 192, 6 }, { 178, 6 }, { 248, 8 }, { 67, 3 }, { 61, 2 }, { 115, 3 }, { 191, 6 },    // 41..48
    { 140, 6 }, { 191, 7 }, { 182, 6 }, { 106, 3 }, { 130, 6 }, { 160, 6 }, { 165, 6 }, { 206, 7 }, // 49..56
    { 162, 6 }, { 176, 6 }, { 184, 6 }, { 70, 3 }, { 56, 1 }, { 102, 3 }, { 107, 3 }, { 103, 8 },   // 57..64
    { 262, 8 }, { 127, 6 }, { 101, 3 }, { 207, 8 }, { 92, 4 }, { 261, 8 }, { 110, 3 }, { 104, 3 },  // 65..72
    { 263, 3 }, { 86, 3 }, { 157, 3 }, { 111, 3 }, { 153, 3 }, { 59, 3 }, { 93, 3 }, { 68, 3 },     // 73..80
    { 83, 3 }, { 121, 3 }, { 188, 3 }, { 72, 3 }, { 125, 3 }, { 122, 3 }, { 122, 3 }, { 227, 8 },   // 81..88
    { 53, 3 }, { 264, 3 }, { 239, 4 }, { 149, 5 }, { 173, 5 }, { 168, 6 }, { 127, 6 }, { 130, 6 },  // 89..96
    { 262, 8 }, { 248, 8 }, { 229, 8 }, { 227, 8 }, { 229, 8 }, { 261, 8 }, { 239, 8 }, { 227, 8 }, // 97..104
    { 240, 8 }, { 240, 7 },                                                                          // 105..106
} };

//==============================================================================
// Words that cleanType removes for the types 1..91 (13 has none).
const std::array<std::vector<const char*>, 91> typeWords { {
    /*  1 */ { "drum", "full", "fill", "drm" },
    /*  2 */ { "groove" },
    /*  3 */ { "kick", "drum", "kik", "bass" },
    /*  4 */ { "snare", "drum", "sd", "snr" },
    /*  5 */ { "hihat", "hats", "hat", "hh" },
    /*  6 */ { "hihat", "hat", "open", "ohh", "hho", "op" },
    /*  7 */ { "hihat", "hat", "closed", "close", "chh", "hhc", "cl" },
    /*  8 */ { "hihat", "hat", "pedal", "phh", "hhp" },
    /*  9 */ { "hihat", "hats", "hat", "hh", "half", "hlf", "open", "op" },
    /* 10 */ { "tom" },
    /* 11 */ { "drum", "top", "no_kick" },
    /* 12 */ { "percussion", "perc", "full", "mixed" },
    /* 13 */ {},
    /* 14 */ { "saxophone", "sax" },
    /* 15 */ { "synth", "synt", "syn", "saw" },
    /* 16 */ { "synth", "synt", "syn", "bass", "sub" },
    /* 17 */ { "bass" },
    /* 18 */ { "guitar", "guit", "gtr" },
    /* 19 */ { "guitar", "guit", "gtr", "electric", "elec", "amped" },
    /* 20 */ { "epiano" },
    /* 21 */ { "piano", "pno" },
    /* 22 */ { "sfx", "fx" },
    /* 23 */ { "vocal", "vox", "voc", "sung" },
    /* 24 */ { "vocal", "vox", "voc", "male", "boy", "mal", "sung" },
    /* 25 */ { "vocal", "vox", "voc", "female", "fem", "girl", "sung" },
    /* 26 */ { "shaker", "shake" },
    /* 27 */ { "conga", "perc" },
    /* 28 */ { "bongo", "perc" },
    /* 29 */ { "horn" },
    /* 30 */ { "djembe", "perc" },
    /* 31 */ { "tabla", "perc" },
    /* 32 */ { "rhode" },
    /* 33 */ { "tambourine", "tamb" },
    /* 34 */ { "marimba" },
    /* 35 */ { "brushed", "brush", "drum", "brsh" },
    /* 36 */ { "brushed", "brush", "drum", "kick", "kik" },
    /* 37 */ { "brushed", "brush", "drum", "top" },
    /* 38 */ { "brushed", "brush", "drum", "snare", "snar" },
    /* 39 */ { "mandolin" },
    /* 40 */ { "orchestra", "orch" },
    /* 41 */ { "cymbal", "cymb", "cym", "china" },
    /* 42 */ { "music", "melody", "Melodic" },
    /* 43 */ { "flute" },
    /* 44 */ { "siren" },
    /* 45 */ { "ride" },
    /* 46 */ { "clap", "clp" },
    /* 47 */ { "cabasa", "cabassa" },
    /* 48 */ { "arp" },
    /* 49 */ { "sitar" },
    /* 50 */ { "pad" },
    /* 51 */ { "trumpet", "trm" },
    /* 52 */ { "bell" },
    /* 53 */ { "string" },
    /* 54 */ { "harmonica" },
    /* 55 */ { "organ" },
    /* 56 */ { "choir" },
    /* 57 */ { "accordion" },
    /* 58 */ { "kalimba" },
    /* 59 */ { "bras" },
    /* 60 */ { "crash" },
    /* 61 */ { "rimshot", "rishot", "rimsh", "rim" },
    /* 62 */ { "stick" },
    /* 63 */ { "cowbell", "cow" },
    /* 64 */ { "snap", "thumbs" },
    /* 65 */ { "shot" },
    /* 66 */ { "violin" },
    /* 67 */ { "clave" },
    /* 68 */ { "orchhit" },
    /* 69 */ { "timpani", "timp", "tim" },
    /* 70 */ { "zap" },
    /* 71 */ { "agogo" },
    /* 72 */ { "block", "woodblock", "woodbl", "wood", "bl" },
    /* 73 */ { "click" },
    /* 74 */ { "darbuka", "darabuka" },
    /* 75 */ { "chimes", "chime", "chim", "windchimes", "windchime", "windchim", "chms" },
    /* 76 */ { "glass" },
    /* 77 */ { "triangle" },
    /* 78 */ { "surdu" },
    /* 79 */ { "taiko" },
    /* 80 */ { "splash" },
    /* 81 */ { "bougarabou", "boug" },
    /* 82 */ { "castanets", "castanet" },
    /* 83 */ { "cuica" },
    /* 84 */ { "gong" },
    /* 85 */ { "guiro" },
    /* 86 */ { "hosho" },
    /* 87 */ { "maracas" },
    /* 88 */ { "noise" },
    /* 89 */ { "timbales", "timbale" },
    /* 90 */ { "vibraslap", "vibra", "slap" },
    /* 91 */ { "scratch" },
} };

//==============================================================================
// Key spellings: 18 suffix forms, each applied to the 17 roots.
struct KeySuffix
{
    const char* suffix;
    const char* ending;
};

const std::array<KeySuffix, 18> keySuffixes { {
    { "mn", "m" },      { "mn7", "m7" },      { "major", "" },  { "minor", "m" },  { "major7", "7" },
    { "minor7", "m7" }, { "Major", "" },      { "Minor", "m" }, { "Major7", "7" }, { "Minor7", "m7" },
    { "maj", "" },      { "min", "m" },       { "maj7", "7" },  { "min7", "m7" },  { "Maj", "" },
    { "Min", "m" },     { "Maj7", "7" },      { "Min7", "m7" },
} };

const std::array<const char*, 6> noiseWords { "loopcloud", "loops", "loop", "media", "oneshot", "various" };

//==============================================================================
bool isAsciiDigit (juce::juce_wchar c) noexcept    { return c >= '0' && c <= '9'; }
bool isAsciiUpper (juce::juce_wchar c) noexcept    { return c >= 'A' && c <= 'Z'; }
bool isAsciiLetter (juce::juce_wchar c) noexcept   { return isAsciiUpper (c) || (c >= 'a' && c <= 'z'); }

bool isAllDigits (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

/** Decimal value of a digit text; saturates instead of overflowing, which keeps
    long digit runs (dates, serial numbers) far outside every tempo range. */
int64_t digitsValue (const juce::String& digits)
{
    constexpr int64_t limit = 1000000000;
    int64_t value = 0;

    for (auto p = digits.getCharPointer(); ! p.isEmpty(); ++p)
    {
        value = value * 10 + (int64_t) (*p - '0');

        if (value >= limit)
            return limit;
    }

    return value;
}

/** A digit text without its leading zeros ("0" when nothing else is left). */
juce::String withoutLeadingZeros (const juce::String& digits)
{
    auto stripped = digits.trimCharactersAtStart ("0");
    return stripped.isEmpty() ? juce::String ("0") : stripped;
}

juce::String fromCodePoints (const std::vector<juce::juce_wchar>& chars)
{
    if (chars.empty())
        return {};

    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (chars.data())),
                         chars.size());
}

std::vector<juce::juce_wchar> toCodePoints (const juce::String& text)
{
    std::vector<juce::juce_wchar> chars;
    chars.reserve ((size_t) text.length());

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        chars.push_back (*p);

    return chars;
}

/** The file name: the part after the last "/" or "\". */
juce::String fileNameOf (const juce::String& path)
{
    const auto cut = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (cut + 1);
}

/** The file name without its extension: empty when the name starts with its last ".". */
juce::String baseNameOf (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');
    return dot < 0 ? fileName : fileName.substring (0, dot);
}
} // namespace

//==============================================================================
SampleNameTools::SampleNameTools()
{
    for (const auto& row : keyScaleNames)
        keyNames.add (row.text);

    keyAliases.reserve (keySuffixes.size() * keyRootNames.size());

    for (const auto& form : keySuffixes)
        for (const auto* root : keyRootNames)
            keyAliases.push_back (juce::StringArray { juce::String (root) + form.suffix,
                                                      juce::String (root) + form.ending });

    for (const auto& key : keyNames)
        wrappedKeyNames.add ("_" + key + "_");

    for (const auto& alias : keyAliases)
        wrappedAliases.add ("_" + alias[0] + "_");

    audioExtensions = { ".wav", ".aif", ".aiff" };
    typeColors = { 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 22, 16 };
}

//==============================================================================
juce::String SampleNameTools::cleanCharacters (const juce::String& text)
{
    static constexpr const char* punctuation[] = { " ", "-", ".", "(", ")", "[", "]", ":", ";", ",", "!", "?", "'" };

    auto result = text;

    for (const auto* p : punctuation)
        result = result.replace (p, "_");

    return result.replace ("___", "_").replace ("__", "_");
}

juce::String SampleNameTools::cleanFileName (const juce::String& name, int tempo) const
{
    const auto chars = toCodePoints (name);

    // 1. Camel-case split: cut before an upper-case letter that follows a non-upper-case
    //    character, once the current piece holds at least two characters.
    juce::StringArray pieces;
    size_t pieceStart = 0;

    for (size_t j = 1; j < chars.size(); ++j)
    {
        if (isAsciiUpper (chars[j]) && ! isAsciiUpper (chars[j - 1]) && j - pieceStart >= 2)
        {
            pieces.add (fromCodePoints ({ chars.begin() + (std::ptrdiff_t) pieceStart, chars.begin() + (std::ptrdiff_t) j }));
            pieceStart = j;
        }
    }

    if (pieceStart < chars.size())
        pieces.add (fromCodePoints ({ chars.begin() + (std::ptrdiff_t) pieceStart, chars.end() }));

    // 2.-4. Trim each piece, split digits from letters, join with underscores.
    juce::String joined;

    for (auto piece : pieces)
    {
        piece = piece.trimCharactersAtStart ("_").trimCharactersAtEnd ("_").trim();

        const auto pc = toCodePoints (piece);
        std::vector<juce::juce_wchar> split;
        split.reserve (pc.size() * 2);

        for (size_t i = 0; i < pc.size(); ++i)
        {
            if (i > 0 && ((isAsciiDigit (pc[i - 1]) && isAsciiLetter (pc[i]))
                          || (isAsciiLetter (pc[i - 1]) && isAsciiDigit (pc[i]))))
                split.push_back ('_');

            split.push_back (pc[i]);
        }

        joined << fromCodePoints (split) << "_";
    }

    auto result = joined.trimCharactersAtStart ("_").trimCharactersAtEnd ("_").trim();

    // 5. Tempo digits, and "bpm" with them.
    if (tempo != 0)
    {
        const juce::String tempoText (tempo);

        if (result.contains (tempoText))
            result = result.replace (tempoText, "", true).replace ("bpm", "", true);
    }

    // 6. The first bracketed part.
    const auto open = result.indexOfChar ('(');
    const auto close = result.indexOfChar (')');

    if (open >= 0 && close >= 0 && open < close)
        result = result.substring (0, open) + result.substring (close + 1);

    // 7. Blanks, hyphens and library noise words.
    result = result.replace (" ", "_").replace ("-", "_");

    for (const auto* word : noiseWords)
        result = result.replace (word, "", true);

    result = result.replace ("__", "_").replace ("__", "_").replace ("__", "_");

    // 8. One audio extension, compared with its letter case.
    for (const auto& extension : audioExtensions)
    {
        if (result.endsWith (extension))
        {
            result = result.dropLastCharacters (extension.length());
            break;
        }
    }

    // 9. One underscore at each end.
    if (result.endsWithChar ('_'))
        result = result.dropLastCharacters (1);

    if (result.startsWithChar ('_'))
        result = result.substring (1);

    return result;
}

juce::String SampleNameTools::removeWordsFromStr (const juce::String& text, const juce::StringArray& words)
{
    auto result = text;

    for (const auto& word : words)
        result = result.replace (word + "s", "", true).replace (word + "es", "", true).replace (word, "", true);

    result = result.replace ("__", "_").replace ("__", "_");

    if (result.endsWithChar ('_'))
        result = result.dropLastCharacters (1);

    return result;
}

bool SampleNameTools::equals (const juce::String& text, const juce::String& word)
{
    return text == word
        || text.contains ("_" + word + "_")
        || text.endsWith ("_" + word)
        || text.startsWith (word + "_");
}

juce::StringArray SampleNameTools::getFoldersArr (const juce::String& path)
{
    juce::StringArray folders;

    if (! path.containsChar ('/'))
        return folders;

    auto rest = path.upToLastOccurrenceOf ("/", false, false);

    for (int i = 0; i < 3; ++i)
    {
        const auto cut = rest.lastIndexOfChar ('/');

        if (cut < 0)
            break;

        if (const auto folder = cleanCharacters (rest.substring (cut + 1)); folder.isNotEmpty())
            folders.add (folder);

        rest = rest.substring (0, cut);
    }

    return folders;
}

juce::String SampleNameTools::getLast2Folders (const juce::String& path)
{
    if (! path.containsChar ('/'))
        return {};

    const auto folderPath = path.upToLastOccurrenceOf ("/", false, false);

    if (folderPath.isEmpty())
        return {};

    if (! folderPath.containsChar ('/'))
        return folderPath;

    const auto lastFolder = folderPath.fromLastOccurrenceOf ("/", false, false);
    const auto rest = folderPath.upToLastOccurrenceOf ("/", false, false);

    if (rest.isEmpty())
        return {};

    if (! rest.containsChar ('/'))
        return rest;

    return rest.fromLastOccurrenceOf ("/", false, false) + "_" + lastFolder;
}

juce::StringArray SampleNameTools::splitStr (const juce::String& text, const juce::String& separators)
{
    juce::StringArray tokens;
    tokens.addTokens (text, separators, "\"");
    return tokens;
}

//==============================================================================
int SampleNameTools::getBpmCase_bpm_ (const juce::String& text) const
{
    return getBpmBefore (text, "_bpm_");
}

int SampleNameTools::getBpmCasebpm_ (const juce::String& text) const
{
    return getBpmBefore (text, "bpm_");
}

int SampleNameTools::getBpmBefore (const juce::String& text, const juce::String& pattern) const
{
    const auto found = text.indexOf (pattern);

    if (found < 0)
        return 0;

    const auto before = text.substring (0, found);
    const auto underscore = before.lastIndexOfChar ('_');

    if (underscore < 0)
        return 0;

    const auto token = before.substring (underscore + 1);

    // An empty token counts as 0, which is below every tempo.
    if (token.isNotEmpty() && ! isAllDigits (token))
        return 0;

    const auto value = digitsValue (token);
    return (value < minBpm || value > maxBpm) ? 0 : (int) value;
}

int SampleNameTools::getBpmFromName (const juce::String& path, int preferredTempo, int) const
{
    const auto text = cleanCharacters (baseNameOf (fileNameOf (path)) + "_").toLowerCase();

    if (const auto bpm = getBpmCase_bpm_ (text); bpm != 0)
        return bpm;

    if (const auto bpm = getBpmCasebpm_ (text); bpm != 0)
        return bpm;

    int64_t chosen = -1;
    bool preferredFound = false;

    for (const auto& token : splitStr (text, "_"))
    {
        if (! isAllDigits (token) || token.startsWithChar ('0'))
            continue;

        const auto value = digitsValue (token);

        if (value == preferredTempo && value >= minBpm && value <= maxBpm)
            preferredFound = true;

        if (chosen < 0 || std::abs (value - defaultBpm) < std::abs (chosen - defaultBpm))
            chosen = value;
    }

    if (preferredFound)
        return preferredTempo;

    if (chosen >= minBpm && chosen <= maxBpm)
        return (int) chosen;

    const auto folders = getLast2Folders (cleanCharacters (path));

    if (folders.isEmpty())
        return 0;

    if (const auto bpm = getBpmCase_bpm_ (folders); bpm != 0)
        return bpm;

    return getBpmCasebpm_ (folders);
}

double SampleNameTools::getBpm (const juce::String& path, double lengthSeconds, int tagTempo, int fallbackTempo) const
{
    const auto nameTempo = getBpmFromName (path, fallbackTempo);

    const auto fits = [lengthSeconds] (int tempo)
    {
        return std::fmod (lengthSeconds, 60.0 / tempo) < 0.0001;
    };

    int result = 0;

    if (nameTempo != 0 && fits (nameTempo))
    {
        result = nameTempo;
    }
    else if (tagTempo != 0 && (fits (tagTempo) || tagTempo != 120))
    {
        result = tagTempo;
    }
    else if (nameTempo != 0)
    {
        result = nameTempo;
    }
    else
    {
        // Estimate from the length: the beat count (a power of two) that gives the
        // tempo nearest to the default, the smaller count on a tie.
        double best = 0.0;

        if (lengthSeconds > 0.0 && std::isfinite (lengthSeconds))
        {
            for (int beats = 2; beats <= 512; beats *= 2)
            {
                const auto candidate = beats * 60.0 / lengthSeconds;

                if (std::abs (candidate - defaultBpm) < std::abs (best - defaultBpm))
                    best = candidate;
            }
        }

        const auto estimate = std::trunc (std::round (best * 100.0) / 100.0);

        if (estimate < minBpm || estimate > maxBpm)
            result = tagTempo != 0 ? tagTempo : fallbackTempo;
        else
            result = (int) estimate;
    }

    if (result < minBpm || result > maxBpm)
        result = fallbackTempo;

    return (double) result;
}

//==============================================================================
juce::String SampleNameTools::getRawKey (const juce::String& text) const
{
    for (int i = 0; i < wrappedKeyNames.size(); ++i)
        if (text.contains (wrappedKeyNames[i]))
            return keyNames[i];

    for (int i = 0; i < wrappedAliases.size(); ++i)
        if (text.contains (wrappedAliases[i]))
            return keyAliases[(size_t) i][0];

    return {};
}

juce::String SampleNameTools::getCanonicalKey (const juce::String& rawKey) const
{
    for (const auto& alias : keyAliases)
        if (alias[0] == rawKey)
            return alias[1];

    return rawKey;
}

//==============================================================================
SampleTypes SampleNameTools::getType (const juce::String& name, bool hasTempo, bool hasKey)
{
    const auto n = name.toLowerCase();

    const auto has = [&n] (std::initializer_list<const char*> words)
    {
        for (const auto* w : words)
            if (n.contains (w))
                return true;

        return false;
    };

    const auto word = [&n] (const char* w) { return equals (n, w); };

    const auto guitarRule = [&] { return has ({ "elec", "amp" }) ? stElectricGuitar : stGuitar; };

    const auto bassRule = [&]
    {
        if (has ({ "drum", "kick" }))                  return stKick;
        if (has ({ "syn", "saw" }))                    return stSynthBass;
        if (has ({ "acoustic", "acou", "upright" }))   return stAcousticBass;
        return stBass;
    };

    const auto vocalRule = [&]
    {
        if (has ({ "fem" }))   return stFemaleVocal;
        if (has ({ "mal" }))   return stMaleVocal;
        return stVocal;
    };

    const auto brushRule = [&]
    {
        if (has ({ "kick", "kik" }) && ! has ({ "snar" }))   return stBrushKick;
        if (has ({ "snar" }) && ! has ({ "kick" }))          return stBrushSnare;
        if (has ({ "top", "no_kick" }))                      return stBrushTop;
        return stBrushes;
    };

    // A closed hi-hat spelled "clsd" holds "sd", which would otherwise read as a snare.
    const auto snareRule = [&] { return (! hasTempo && has ({ "clsd" })) ? stClosedHiHat : stSnare; };

    const auto hiHatRule = [&]
    {
        if (has ({ "half", "hlf" }))                        return stHalfOpenHiHat;
        if (has ({ "open" }) || word ("op"))                return stOpenHiHat;
        if (has ({ "close", "clsd" }) || word ("cl"))       return stClosedHiHat;
        if (has ({ "pedal" }))                              return stPedalHiHat;
        return stHiHat;
    };

    // The order of these tests decides between overlapping words.
    if (has ({ "shake" }))                       return stShaker;
    if (has ({ "triangle" }))                    return stTriangle;
    if (has ({ "splash" }))                      return stSplash;
    if (has ({ "vibra" }))                       return stVibraslap;
    if (has ({ "scratch" }))                     return stScratch;
    if (has ({ "gong" }))                        return stGong;
    if (has ({ "cuica" }))                       return stCuica;
    if (has ({ "hosho" }))                       return stHosho;
    if (has ({ "timbale" }))                     return stTimbales;
    if (has ({ "guiro" }))                       return stGuiro;
    if (has ({ "maracas" }))                     return stMaracas;
    if (has ({ "guit", "gtr" }))                 return guitarRule();
    if (has ({ "crash" }))                       return stCrash;
    if (has ({ "horn" }))                        return stHorn;
    if (has ({ "castanet" }))                    return stCastanets;
    if (has ({ "cong" }))                        return stConga;
    if (has ({ "bong" }))                        return stBongo;
    if (has ({ "tamb" }))                        return stTambourine;
    if (has ({ "cabas" }))                       return stCabasa;
    if (has ({ "boug" }))                        return stBougarabou;
    if (has ({ "bass" }))                        return bassRule();
    if (has ({ "epian", "epno" }))               return stElectricPiano;
    if (has ({ "pno", "pian" }))                 return stPiano;
    if (has ({ "djembe" }))                      return stDjembe;
    if (has ({ "rhode" }))                       return stRhodes;
    if (has ({ "organ" }))                       return stOrgan;
    if (has ({ "mandolin" }))                    return stMandolin;
    if (has ({ "flute" }))                       return stFlute;
    if (has ({ "siren" }))                       return stSiren;
    if (has ({ "rid" }))                         return stRide;
    if (has ({ "agogo" }))                       return stAgogo;
    if (has ({ "clave" }))                       return stClave;
    if (has ({ "taiko" }))                       return stTaiko;
    if (has ({ "vox", "voc", "sung" }))          return vocalRule();
    if (has ({ "bell" }))                        return stBell;
    if (has ({ "block", "wood", "table" }))      return stBlock;
    if (has ({ "brush", "brsh" }))               return brushRule();
    if (has ({ "snar", "snr" }))                 return snareRule();
    if (! hasTempo && has ({ "sd" }))            return snareRule();
    if (word ("sn") || word ("sd"))              return snareRule();
    if (has ({ "top", "no_kick" }))              return stTop;
    if (hasTempo && has ({ "drum", "drm" }))     return stDrums;
    if (hasTempo && ! hasKey && has ({ "fill", "break" }))
        return stDrums;
    if (has ({ "hihat" }) || word ("hat") || has ({ "hats", "closed", "clsd", "chat", "openhat" }))
        return hiHatRule();
    if (has ({ "ohh", "hho" }))                  return stOpenHiHat;
    if (has ({ "chh", "hhc" }))                  return stClosedHiHat;
    if (has ({ "phh", "hhp" }))                  return stPedalHiHat;
    if (has ({ "hh" }))                          return stHiHat;
    if (has ({ "trumpet", "trm" }))              return stTrumpet;
    if (has ({ "impact", "boom" }))              return stImpact;
    if (has ({ "hit" }) && ! has ({ "hihat", "orch" }))
        return stImpact;
    if (has ({ "riser", "rise", "buildup", "build_up" }))
        return stRiser;
    if (has ({ "downlift", "fall", "dropdown" })) return stDownlifter;
    if (has ({ "sweep", "whoosh" }))             return stSweep;
    if (has ({ "revers" }) && ! has ({ "reverb" }))
        return stReverse;
    if (has ({ "glitch" }))                      return stGlitch;
    if (has ({ "vinyl", "tape", "crackle" }))    return stVinylNoise;
    if (has ({ "crowd", "audienc" }))            return stCrowd;
    if (has ({ "ambi", "atmos", "texture", "drone" }))
        return stAmbience;
    if (has ({ "fx", "sfx" }))                   return stFx;
    if (has ({ "marimb" }))                      return stMarimba;
    if (has ({ "cym", "china" }))                return stCymbal;
    if (has ({ "clap" }))                        return stClap;
    if (has ({ "tom" }))                         return stTom;
    if (has ({ "boy" }))                         return stMaleVocal;
    if (has ({ "female" }))                      return stFemaleVocal;
    if (has ({ "male" }))                        return stMaleVocal;
    if (has ({ "girl" }))                        return stFemaleVocal;
    if (has ({ "chim", "windchim", "chms" }))    return stChimes;
    if (has ({ "sax" }))                         return stSax;
    if (has ({ "harp" }) && ! has ({ "sharp" })) return stHarp;
    if (has ({ "arp" }))                         return stArp;
    if (has ({ "sitar" }))                       return stSitar;
    if (has ({ "pad" }))                         return stPad;
    if (has ({ "tabl" }))                        return stTabla;
    if (has ({ "cello" }))                       return stCello;
    if (has ({ "string" }))                      return stStrings;
    if (has ({ "groove" }))                      return stGroove;
    if (has ({ "harmonica" }))                   return stHarmonica;
    if (has ({ "accordion" }))                   return stAccordion;
    if (has ({ "choir" }))                       return stChoir;
    if (has ({ "kalimba" }))                     return stKalimba;
    if (has ({ "bras" }))                        return stBrass;
    if (has ({ "kick", "kik" }) || word ("bd"))  return stKick;
    if (has ({ "rishot", "rim" }))               return stRimshot;
    if (has ({ "stick" }))                       return stStick;
    if (has ({ "cow" }))                         return stCowbell;
    if (has ({ "music", "melod" }))              return stMusic;
    if (has ({ "snap", "thumbs" }))              return stSnap;
    if (has ({ "shot" }))                        return stShot;
    if (has ({ "violin" }))                      return stViolin;
    if (has ({ "timpani", "timp", "tim" }))      return stTimpani;
    if (has ({ "zap" }))                         return stZap;
    if (has ({ "click" }))                       return stClick;
    if (has ({ "glass" }))                       return stGlass;
    if (has ({ "surdu" }))                       return stSurdo;
    if (has ({ "darbuka", "darabuka" }))         return stDarbuka;
    if (has ({ "stab" }))                        return stSynthStab;
    if (has ({ "chord" }) && has ({ "syn", "key" }))
        return stSynthStab;
    if (has ({ "syn", "keys", "saw" }))          return stSynth;
    if (has ({ "sub" }))                         return stSubBass;
    if (has ({ "noise" }))                       return stNoise;
    if (has ({ "perc" }))                        return stPercussion;
    if (has ({ "orchhit", "orch_hit" }))         return stOrchestraHit;
    if (has ({ "orch" }))                        return stOrchestra;
    if (has ({ "flam" }))                        return stSnare;
    if (has ({ "beat", "full" }))                return stDrums;
    if (! hasTempo && has ({ "drum", "fill", "drm", "break" }))
        return stDrums;

    return stNone;
}

juce::String SampleNameTools::cleanType (const juce::String& name, int type)
{
    if (type < 1 || type > (int) typeWords.size() || typeWords[(size_t) type - 1].empty())
        return name;

    juce::StringArray words;

    for (const auto* w : typeWords[(size_t) type - 1])
        words.add (w);

    return removeWordsFromStr (name, words);
}

//==============================================================================
bool SampleNameTools::isLoopWord (const juce::String& text)
{
    const auto t = text.toLowerCase().replaceCharacters ("-_.", "   ");
    return t.containsWholeWord ("loop") || t.containsWholeWord ("loops");
}

NameInfo SampleNameTools::getNameInfo (const juce::String& path, int projectTempo) const
{
    NameInfo info;

    const auto nameText = baseNameOf (fileNameOf (path)) + "_";
    const auto underscored = nameText.replaceCharacters (" -.", "___");

    // 1. Tempo from the name or its folders.
    info.bpm = getBpmFromName (path, projectTempo);
    const bool nameTempoFound = info.bpm > 0;

    // 2. Key; a second, longer spelling found once the first is gone wins.
    auto rawKey = getRawKey (underscored);

    if (rawKey.isNotEmpty())
    {
        if (const auto secondKey = getRawKey (underscored.replace ("_" + rawKey + "_", "_")); secondKey.length() > rawKey.length())
            rawKey = secondKey;

        info.key = getCanonicalKey (rawKey);
    }

    // 3. Cleaned name without the key spelling and the tempo.
    const auto withoutKey = rawKey.isNotEmpty() ? underscored.replace ("_" + rawKey + "_", "_")
                                                : underscored.replace ("__", "_");
    const auto cleaned = cleanFileName (withoutKey, info.bpm);

    // 4. Type from the file name.
    int type = getType (cleaned, nameTempoFound, info.key.isNotEmpty());

    // 5. Folders may refine an unknown or general drum type.
    const auto folders = getFoldersArr (path);

    if (type == stNone || type == stDrums || type == stPercussion)
    {
        for (const auto& folder : folders)
        {
            if (folder.contains ("bass_vs_kick"))
                continue;

            const int t = getType (folder, nameTempoFound, false);

            if (type == stDrums && t == stBass)
                continue;

            if (type == stNone && t != stNone)
            {
                type = t;
                break;
            }

            if (t == stNone || t == stDrums || t == stPercussion || t == stMusic)
                continue;

            type = t;
            break;
        }
    }

    // 6. Remaining words, with key spellings brought to their canonical names.
    auto words = splitStr (cleanType (cleaned, type), "_");

    for (auto& w : words)
        w = getCanonicalKey (w);

    // 7. Last resort: the last two folders; a key alone means melodic material.
    if (type == stNone)
    {
        type = getType (cleanFileName (getLast2Folders (path), 0), nameTempoFound, false);

        if (type == stNone && info.key.isNotEmpty())
            type = stMusic;
    }

    info.type = (SampleTypes) type;

    // 8. Display words: no empty words, no key names.
    for (int i = words.size(); --i >= 0;)
        if (words[i].isEmpty() || keyNames.contains (words[i]))
            words.remove (i);

    // 9. Trailing number, kept as digits so that any length is safe.
    juce::String trailingNumber ("0");

    for (int i = words.size(); --i >= 0;)
    {
        if (isAllDigits (words[i]))
        {
            trailingNumber = withoutLeadingZeros (words[i]);
            break;
        }
    }

    // 10. A leading number goes to the end.
    if (words.size() >= 2 && isAllDigits (words[0]))
        words.move (0, words.size() - 1);

    // 11. Words starting with the number are dropped.
    for (int i = words.size(); --i >= 0;)
        if (words[i].startsWith (trailingNumber))
            words.remove (i);

    // 12. Display text: label, key, then the first four characters of each word.
    juce::String display;

    if (const auto label = getSampleTypeLabel (type); label.isNotEmpty())
        display << label << " ";

    if (info.key.isNotEmpty())
        display << info.key << " ";

    for (const auto& w : words)
        display << w.substring (0, 4) << " ";

    // 13. Name cut to fit with the number suffix.
    const auto suffix = trailingNumber != "0" ? " " + trailingNumber : juce::String();
    const auto room = maxNameLength - suffix.length();

    info.name = display.substring (0, room).trim() + suffix;

    // 14. Colour, icon and group of the type.
    info.color = typeColors[type % typeColors.size()];

    if (type >= 1 && type <= (int) typeLooks.size())
    {
        const auto& look = typeLooks[(size_t) type - 1];
        const bool withKey = info.key.isNotEmpty();

        info.icon = (kv::Icon) look.icon;
        info.group = look.group;

        if (type == stGroove && withKey)
        {
            info.icon = kv::Icon::musicNotes2;
            info.group = 6;
        }
        else if (type == stBell && withKey)
        {
            info.group = 6;
        }
    }

    // 15. Loop: a tempo, or the word "loop(s)" in the name or a folder.
    info.isLoop = nameTempoFound || isLoopWord (nameText)
               || std::any_of (folders.begin(), folders.end(), [] (const auto& folder) { return isLoopWord (folder); });

    return info;
}
