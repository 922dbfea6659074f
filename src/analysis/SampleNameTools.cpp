/*
 * Turns a sample's path into a NameInfo: tempo, key, instrument type, short display name, icon,
 * colour, group and a loop flag. getNameInfo drives the work and its order matters: the tempo and
 * the key are found first, because cleanName and the type rules need them, and the words left
 * after cleaning become the display name. Text is reduced to words between underscores, which the
 * searches for tempo, key and type then match against fixed tables. The juce::String methods are
 * thin wrappers that convert to UTF-8 views and call the byte-based helpers. The key tables are
 * built once, shared by the instances and only read afterwards.
 */
#include "analysis/SampleNameTools.h"

#include "analysis/KeyScale.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
//==============================================================================
// Per-type icon and group of a new box (types 1..106); types 2 and 52 change with a key.
struct TypeLook
{
    // Cast to kv::Icon without a check in getNameInfo, so renumbering that enum changes the icons
    // shown without any compile error.
    int icon;
    int group;
};

// Indexed by type - 1, so a row inserted in the middle shifts the look of all later types. A type
// of 0 or above 106 finds no row, and its icon and group stay as NameInfo initialises them.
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
    // Written directly after a root to form a spelling as it stands in file names. For a root R,
    // the entry { "min7", "m7" } accepts R + "min7".
    const char* suffix;
    // Written after the same root to give the canonical form, here R + "m7". An empty ending means
    // a plain major key, so R + "maj" becomes just R.
    const char* ending;
};

// The lookup compares letter case exactly, which is why small and capitalised forms are listed
// separately; a spelling in capitals such as "MIN" is not matched. The order also ranks the
// aliases: rawKeyOf prefers the earlier entry when a name holds several.
const std::array<KeySuffix, 18> keySuffixes { {
    { "mn", "m" },      { "mn7", "m7" },      { "major", "" },  { "minor", "m" },  { "major7", "7" },
    { "minor7", "m7" }, { "Major", "" },      { "Minor", "m" }, { "Major7", "7" }, { "Minor7", "m7" },
    { "maj", "" },      { "min", "m" },       { "maj7", "7" },  { "min7", "m7" },  { "Maj", "" },
    { "Min", "m" },     { "Maj7", "7" },      { "Min7", "m7" },
} };

// Removed in this order wherever they occur, even inside a longer word. The longer words must come
// before "loop": taking "loop" out first would leave "cloud" from "loopcloud" and a stray "s" from
// "loops".
const std::array<const char*, 6> noiseWords { "loopcloud", "loops", "loop", "media", "oneshot", "various" };

//==============================================================================
// Names are handled as UTF-8 bytes. Every word, separator and rule text is ASCII,
// and letter case is folded for ASCII letters only, as the C locale the program runs
// in does for every character; so working on bytes finds what working on characters
// would, and only lengths that are shown (display names) are counted in characters.
using Text = std::string;
using View = std::string_view;

// The view borrows the string's own buffer, so the juce::String must stay alive and unchanged for
// as long as the view, or any part cut from it, is in use.
View viewOf (const juce::String& s) noexcept  { return { s.toRawUTF8(), s.getNumBytesAsUTF8() }; }
juce::String toString (View v)                { return juce::String::fromUTF8 (v.data(), (int) v.size()); }

// The bytes of a multi-byte character lie outside the ASCII range whether char is signed or not,
// so this test and the letter tests below are false for them and never cut or change such a
// character.
bool isAsciiDigit (char c) noexcept   { return c >= '0' && c <= '9'; }
bool isAsciiUpper (char c) noexcept   { return c >= 'A' && c <= 'Z'; }
bool isAsciiLetter (char c) noexcept  { return isAsciiUpper (c) || (c >= 'a' && c <= 'z'); }
// 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
bool isBlank (char c) noexcept        { return c == ' ' || (c >= 9 && c <= 13); }
bool isLetterOrDigit (char c) noexcept { return isAsciiLetter (c) || isAsciiDigit (c); }
char toLowerAscii (char c) noexcept   { return isAsciiUpper (c) ? (char) (c - 'A' + 'a') : c; }
// UTF-8 continuation bytes have the bit form 10xxxxxx; any other byte begins a character. In "é"
// (0xC3 0xA9) the first byte masks to 0xC0 and counts, the second masks to 0x80 and does not.
bool startsCharacter (char c) noexcept { return (static_cast<unsigned char> (c) & 0xc0) != 0x80; }

bool contains (View text, View part) noexcept { return text.find (part) != View::npos; }

Text lowerCase (View text)
{
    Text result (text);

    for (auto& c : result)
        c = toLowerAscii (c);

    return result;
}

bool isAllDigits (View text) noexcept
{
    // An empty text is not a number. bpmFromName relies on this, since it reads the token's first
    // byte right after this test.
    return ! text.empty() && std::all_of (text.begin(), text.end(), isAsciiDigit);
}

/** Decimal value of a digit text; saturates instead of overflowing, which keeps
    long digit runs (dates, serial numbers) far outside every tempo range. */
int64_t digitsValue (View digits) noexcept
{
    // Before each step the value is below the limit, so value * 10 + 9 stays under ten thousand
    // million and fits easily. "20240115" comes back exactly, while "12345678901" reaches
    // 1234567890 after ten digits and returns 1000000000. An empty text gives 0.
    constexpr int64_t limit = 1000000000;
    int64_t value = 0;

    for (const auto c : digits)
    {
        value = value * 10 + (int64_t) (c - '0');

        if (value >= limit)
            return limit;
    }

    return value;
}

/** A digit text without its leading zeros ("0" when nothing else is left). */
Text withoutLeadingZeros (View digits)
{
    // "007" becomes "7" and "000" becomes "0"; getNameInfo reads "0" as "no number to show".
    const auto first = digits.find_first_not_of ('0');
    return first == View::npos ? Text ("0") : Text (digits.substr (first));
}

size_t numCharacters (View text) noexcept
{
    return (size_t) std::count_if (text.begin(), text.end(), startsCharacter);
}

/** The first `count` characters of a text (all of it when shorter; none for count <= 0). */
View firstCharacters (View text, int count) noexcept
{
    if (count <= 0)
        return {};

    // The count goes down only at the start of a character, and the cut is made where the next one
    // begins, so a multi-byte character is never split. For "été12" and a count of 4 the starts
    // are at bytes 0, 2, 3 and 5; the fifth start, byte 6, ends the result as "été1".
    for (size_t i = 0; i < text.size(); ++i)
        if (startsCharacter (text[i]) && count-- == 0)
            return text.substr (0, i);

    return text;
}

// Strips any number of the character from both ends. The result still points into the caller's
// text; nothing is copied.
View trimmedChars (View text, char c) noexcept
{
    while (! text.empty() && text.front() == c)  text.remove_prefix (1);
    while (! text.empty() && text.back() == c)   text.remove_suffix (1);
    return text;
}

View trimmedBlanks (View text) noexcept
{
    while (! text.empty() && isBlank (text.front()))  text.remove_prefix (1);
    while (! text.empty() && isBlank (text.back()))   text.remove_suffix (1);
    return text;
}

/** Position of `part` at or after `from`, comparing ASCII letters without case. */
size_t findIgnoringCase (View text, View part, size_t from) noexcept
{
    // Must precede the loop below only as a shortcut; the loop's bound i + part.size() keeps each
    // comparison inside the text.
    if (part.size() > text.size())
        return View::npos;

    for (auto i = from; i + part.size() <= text.size(); ++i)
    {
        size_t k = 0;

        while (k < part.size() && toLowerAscii (text[i + k]) == toLowerAscii (part[k]))
            ++k;

        if (k == part.size())
            return i;
    }

    return View::npos;
}

/** Replaces every occurrence from the left; the search goes on behind each inserted
    text, so an insertion never takes part in a later match. */
Text replaced (View text, View from, View to, bool ignoreCase = false)
{
    // `from` must hold at least one byte: an empty one would be found again at the same place and
    // the loop below would not end.
    const auto find = [&] (size_t at) { return ignoreCase ? findIgnoringCase (text, from, at) : text.find (from, at); };

    auto at = find (0);

    if (at == View::npos)
        return Text (text);

    Text result;
    result.reserve (text.size());
    // First byte not yet copied. For "a___b" with "__" to "_", the match at 1 writes "a_" and
    // moves this to 3; the single "_" left there no longer matches, so the result is "a__b". That
    // is why callers that shrink runs of underscores repeat the call.
    size_t done = 0;

    for (; at != View::npos; at = find (done))
    {
        result.append (text.substr (done, at - done)).append (to);
        done = at + from.size();
    }

    return result.append (text.substr (done));
}

Text replacedChars (View text, View chars, char with)
{
    // One byte is exchanged for one byte, so length and positions stay the same. `chars` is a set
    // of single ASCII characters, not a word.
    Text result (text);

    for (auto& c : result)
        if (chars.find (c) != View::npos)
            c = with;

    return result;
}

// Used to take a key out as a whole word. The match swallows both separators, so the caller puts
// one "_" back to keep the neighbouring words apart.
Text wrapped (View text)
{
    Text result ("_");
    return result.append (text).append ("_");
}

/** Words between underscores; a "_" between double quotes does not split, and empty
    words stay. An empty text has no words. */
std::vector<View> wordsOf (View text)
{
    // The words are views into `text`, which must outlive them. "a__b_" yields "a", "", "b" and
    // "", and after a quote that is never closed the rest stays one word.
    std::vector<View> words;

    if (text.empty())
        return words;

    size_t start = 0;
    bool quoted = false;

    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '"')
            quoted = ! quoted;
        else if (text[i] == '_' && ! quoted)
        {
            words.push_back (text.substr (start, i - start));
            start = i + 1;
        }
    }

    words.push_back (text.substr (start));
    return words;
}

/** Whole-word test: the text is the word, or holds it between two underscores, or
    starts with it and "_", or ends with "_" and it. */
bool isWholeWord (View text, View word) noexcept
{
    // The length test after this one makes the indexing at word.size() valid. The search in the
    // middle starts at 1, since a match there needs a byte before it. "op" is found in "hat_op_1"
    // but not in "open_hat". Letter case counts.
    if (text == word)
        return true;

    if (text.size() <= word.size())
        return false;

    if (text.starts_with (word) && text[word.size()] == '_')
        return true;

    if (text.ends_with (word) && text[text.size() - word.size() - 1] == '_')
        return true;

    for (auto at = text.find (word, 1); at != View::npos; at = text.find (word, at + 1))
        if (text[at - 1] == '_' && at + word.size() < text.size() && text[at + word.size()] == '_')
            return true;

    return false;
}

/** True when the word stands in the text with no letter or digit on either side. */
bool containsWholeWord (View text, View word) noexcept
{
    // Digits block a match as letters do: "loop" is found in "drum loop 1" but not in "loop1" or
    // "loopcloud". A byte of a non-ASCII character counts as a boundary.
    for (auto at = text.find (word); at != View::npos; at = text.find (word, at + 1))
        if ((at == 0 || ! isLetterOrDigit (text[at - 1]))
            && (at + word.size() == text.size() || ! isLetterOrDigit (text[at + word.size()])))
            return true;

    return false;
}

/** The file name: the part after the last "/" or "\". */
View fileNameOf (View path) noexcept
{
    // A path without a separator is itself the name; one that ends with a separator gives an empty
    // name.
    const auto cut = path.find_last_of ("/\\");
    return cut == View::npos ? path : path.substr (cut + 1);
}

/** The file name without its extension: empty when the name starts with its last ".". */
View baseNameOf (View fileName) noexcept
{
    // Only the last "." counts, so "kick.v2.wav" keeps "kick.v2".
    const auto dot = fileName.rfind ('.');
    return dot == View::npos ? fileName : fileName.substr (0, dot);
}

/** Blanks and punctuation become "_"; then "___" and "__" each shrink to "_" in one
    pass, so runs of two to four become one and a run of five becomes two. */
Text cleanChars (View text)
{
    static constexpr View punctuation (" -.()[]:;,!?'");
    Text result;
    result.reserve (text.size());

    for (size_t i = 0; i < text.size();)
    {
        if (text[i] != '_' && punctuation.find (text[i]) == View::npos)
        {
            result += text[i++];
            continue;
        }

        // Length of one unbroken mix of underscores and punctuation: in "Kick - 01" the three
        // bytes " - " form a single run and become one "_".
        size_t run = 0;

        for (; i < text.size() && (text[i] == '_' || punctuation.find (text[i]) != View::npos); ++i)
            ++run;

        // Works out what two left-to-right replacements would leave. In the first, each full group
        // of three gives one and the remainder stays; the second does the same for pairs. A run of
        // 6 gives 2 and then 1; a run of 7 gives 2 + 1 = 3 and then 1 + 1 = 2.
        const auto afterFirstPass = run / 3 + run % 3;
        result.append (afterFirstPass / 2 + afterFirstPass % 2, '_');
    }

    return result;
}

/** Removes each word with its "s" and "es" forms, without case, anywhere; then
    shrinks doubled underscores twice and drops one "_" at the end. */
template <typename Words>
Text removeWords (View text, const Words& words)
{
    Text result (text);

    // The words go in list order, so a longer word must stand before one it contains: with "sax"
    // ahead of "saxophone", "ophone" would be left over.
    for (const auto& w : words)
    {
        const Text word (w);
        // The plural forms go before the plain word, which would otherwise leave their endings
        // behind. With the list for type 3, "big_drums_kick" loses "kick", then "drums", and
        // "big__" shrinks to "big_" and finally "big".
        result = replaced (result, word + "s", {}, true);
        result = replaced (result, word + "es", {}, true);
        result = replaced (result, word, {}, true);
    }

    // Two passes bring a run of up to four underscores down to one. An underscore at the front
    // stays; it yields an empty first word, which getNameInfo drops.
    result = replaced (replaced (result, "__", "_"), "__", "_");

    if (! result.empty() && result.back() == '_')
        result.pop_back();

    return result;
}

/** Up to three folder names of a path, deepest first, cleaned; empty names dropped. */
std::vector<Text> foldersOf (View path)
{
    std::vector<Text> folders;
    auto cut = path.rfind ('/');

    if (cut == View::npos)
        return folders;

    // Cuts off the file name, so the loop below meets folders only.
    auto rest = path.substr (0, cut);

    for (int i = 0; i < 3; ++i)
    {
        cut = rest.rfind ('/');

        // A first path part with no "/" in front of it ends the walk without being taken. A folder
        // whose name is empty is dropped but still uses up one of the three steps.
        if (cut == View::npos)
            break;

        if (auto folder = cleanChars (rest.substr (cut + 1)); ! folder.empty())
            folders.push_back (std::move (folder));

        rest = rest.substr (0, cut);
    }

    return folders;
}

/** The two deepest folder names joined by "_", as they stand in the path. */
Text lastTwoFoldersOf (View path)
{
    auto cut = path.rfind ('/');

    if (cut == View::npos)
        return {};

    const auto folderPath = path.substr (0, cut);

    if (folderPath.empty())
        return {};

    cut = folderPath.rfind ('/');

    if (cut == View::npos)
        return Text (folderPath);

    const auto lastFolder = folderPath.substr (cut + 1);
    const auto rest = folderPath.substr (0, cut);

    if (rest.empty())
        return {};

    cut = rest.rfind ('/');

    if (cut == View::npos)
        return Text (rest);

    // The parent comes first, as in the path: "/Packs/Kicks/k.wav" gives "Packs_Kicks".
    return Text (rest.substr (cut + 1)).append ("_").append (lastFolder);
}

bool isLoopWord (View text)
{
    const auto t = replacedChars (lowerCase (text), "-_.", ' ');
    return containsWholeWord (t, "loop") || containsWholeWord (t, "loops");
}
} // namespace

//==============================================================================
// Every key spelling (the key names, then the aliases) with its place in that order, for the
// key search; the first place wins. Texts are UTF-8.
struct SampleNameTools::KeyTables
{
    // Together with std::equal_to<> this allows a lookup by string_view, so testing a word of a
    // name against the table builds no temporary std::string.
    struct TextHash
    {
        using is_transparent = void;
        size_t operator() (std::string_view text) const noexcept { return std::hash<std::string_view>() (text); }
    };

    KeyTables()
    {
        // The key names must be added before the aliases: a place below keyNames.size() means
        // "already canonical" to canonicalKeyOf and to the display filter in getNameInfo.
        for (const auto& row : keyScaleNames)
            keyNames.add (row.text);

        keyAliases.reserve (keySuffixes.size() * keyRootNames.size());

        for (const auto& form : keySuffixes)
            for (const auto* root : keyRootNames)
                keyAliases.push_back (juce::StringArray { juce::String (root) + form.suffix,
                                                          juce::String (root) + form.ending });

        for (const auto& key : keyNames)
            keySpellings.push_back (key.toStdString());

        for (const auto& alias : keyAliases)
        {
            // Both lists grow together, so the alias at place p has its canonical form at
            // canonicalOfAlias[p - keyNames.size()]. Adding to one without the other would break
            // that mapping.
            keySpellings.push_back (alias[0].toStdString());
            canonicalOfAlias.push_back (alias[1].toStdString());
        }

        // emplace leaves an existing entry alone, so a spelling that occurs twice keeps its first
        // place.
        for (size_t i = 0; i < keySpellings.size(); ++i)
            keySpellingIndex.emplace (keySpellings[i], (int) i);
    }

    juce::StringArray keyNames;
    std::vector<juce::StringArray> keyAliases;
    std::vector<std::string> keySpellings, canonicalOfAlias;
    std::unordered_map<std::string, int, TextHash, std::equal_to<>> keySpellingIndex;
};

// The function-local static is built by the first construction, with the language guarding against
// two threads doing so at once, and later instances reuse it. keyNames and keyAliases are set from
// `keys`, so `keys` has to be declared before them in the class.
SampleNameTools::SampleNameTools()
    : keys ([]() -> const KeyTables& { static const KeyTables tables; return tables; }()),
      keyNames (keys.keyNames),
      keyAliases (keys.keyAliases)
{
    // cleanName compares these as bytes and with their letter case, through the copies made in the
    // loop below; the list must be filled before that loop runs.
    audioExtensions = { ".wav", ".aif", ".aiff" };
    // getNameInfo picks a colour by type modulo the list's length, so with these 14 entries type
    // 14 takes the first colour again and type 15 the second. Adding or removing an entry
    // recolours most types.
    typeColors = { 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 22, 16 };

    for (const auto& extension : audioExtensions)
        extensionBytes.push_back (extension.toStdString());
}

//==============================================================================
juce::String SampleNameTools::cleanCharacters (const juce::String& text)
{
    return toString (cleanChars (viewOf (text)));
}

juce::String SampleNameTools::cleanFileName (const juce::String& name, int tempo) const
{
    return toString (cleanName (viewOf (name), tempo));
}

std::string SampleNameTools::cleanName (std::string_view name, int tempo) const
{
    // 1. Camel-case split: cut before an upper-case letter that follows a character
    //    that is not one, once the current piece holds at least two characters.
    std::vector<View> pieces;
    // pieceLength counts characters, pieceStart is a byte position. "KickDrum01" is cut before
    // "D", where four characters have been seen and "k" is not upper case. In "TRKick" the
    // capitals follow each other, so it stays whole.
    size_t pieceStart = 0, pieceLength = 0;
    bool previousUpper = false;

    for (size_t i = 0; i < name.size(); ++i)
    {
        // Continuation bytes are skipped, so "é" counts as one character and a cut never falls
        // inside it.
        if (! startsCharacter (name[i]))
            continue;

        const bool upper = isAsciiUpper (name[i]);

        if (upper && ! previousUpper && pieceLength >= 2)
        {
            pieces.push_back (name.substr (pieceStart, i - pieceStart));
            pieceStart = i;
            pieceLength = 0;
        }

        previousUpper = upper;
        ++pieceLength;
    }

    // The last piece has no capital after it to close it and is added here.
    if (pieceStart < name.size())
        pieces.push_back (name.substr (pieceStart));

    // 2.-4. Trim each piece, split digits from letters, join with underscores.
    Text joined;

    for (const auto rawPiece : pieces)
    {
        // "Kick_Drum" is cut into "Kick_" and "Drum"; without this trim, the "_" added after each
        // piece would double the one already there.
        const auto piece = trimmedBlanks (trimmedChars (rawPiece, '_'));

        for (size_t i = 0; i < piece.size(); ++i)
        {
            // Makes numbers words of their own: "Drum01" becomes "Drum_01" and "120bpm" becomes
            // "120_bpm". It also splits a spelling like "Amin7", so getNameInfo takes the key out
            // before calling this method.
            if (i > 0 && ((isAsciiDigit (piece[i - 1]) && isAsciiLetter (piece[i]))
                          || (isAsciiLetter (piece[i - 1]) && isAsciiDigit (piece[i]))))
                joined += '_';

            joined += piece[i];
        }

        joined += '_';
    }

    auto result = Text (trimmedBlanks (trimmedChars (joined, '_')));

    // 5. Tempo digits, and "bpm" with them.
    if (tempo != 0)
    {
        // With tempo 120, "Bass_120_bpm" becomes "Bass__bpm" and then "Bass__", which the later
        // steps shrink to "Bass". "bpm" is removed only when the number was found, and the digits
        // also go when they are part of a longer number.
        const auto tempoText = std::to_string (tempo);

        if (contains (result, tempoText))
            result = replaced (replaced (result, tempoText, {}, true), "bpm", {}, true);
    }

    // 6. The first bracketed part.
    const auto open = result.find ('(');
    // The first "(" and the first ")" are taken independently; when the closing one comes first,
    // nothing is removed.
    const auto close = result.find (')');

    if (open != View::npos && close != View::npos && open < close)
        result.erase (open, close - open + 1);

    // 7. Blanks, hyphens and library noise words.
    result = replacedChars (result, " -", '_');

    for (const auto* word : noiseWords)
        result = replaced (result, word, {}, true);

    // Each pass about halves a run: eight underscores become four, two and one.
    for (int i = 0; i < 3; ++i)
        result = replaced (result, "__", "_");

    // 8. One audio extension, compared with its letter case.
    for (const auto& extension : extensionBytes)
    {
        if (View (result).ends_with (extension))
        {
            result.resize (result.size() - extension.size());
            break;
        }
    }

    // 9. One underscore at each end.
    if (! result.empty() && result.back() == '_')
        result.pop_back();

    // Tested again for emptiness because the line above may have removed the last character, as
    // happens when a name consisted of noise words alone.
    if (! result.empty() && result.front() == '_')
        result.erase (0, 1);

    return result;
}

juce::String SampleNameTools::removeWordsFromStr (const juce::String& text, const juce::StringArray& words)
{
    std::vector<Text> wordBytes;

    for (const auto& w : words)
        wordBytes.push_back (w.toStdString());

    return toString (removeWords (viewOf (text), wordBytes));
}

bool SampleNameTools::equals (const juce::String& text, const juce::String& word)
{
    // Not plain equality: "open_hat" also equals "hat", since the word may stand at an end or
    // between underscores.
    return isWholeWord (viewOf (text), viewOf (word));
}

juce::StringArray SampleNameTools::getFoldersArr (const juce::String& path)
{
    juce::StringArray folders;

    for (const auto& folder : foldersOf (viewOf (path)))
        folders.add (toString (folder));

    return folders;
}

juce::String SampleNameTools::getLast2Folders (const juce::String& path)
{
    return toString (lastTwoFoldersOf (viewOf (path)));
}

juce::StringArray SampleNameTools::splitStr (const juce::String& text, const juce::String& separators)
{
    juce::StringArray tokens;
    // Adjacent separators give empty tokens. Separators between double quotes do not split, and
    // the quotes stay in the token.
    tokens.addTokens (text, separators, "\"");
    return tokens;
}

//==============================================================================
int SampleNameTools::getBpmCase_bpm_ (const juce::String& text) const
{
    return bpmBefore (viewOf (text), "_bpm_");
}

int SampleNameTools::getBpmCasebpm_ (const juce::String& text) const
{
    return bpmBefore (viewOf (text), "bpm_");
}

int SampleNameTools::bpmBefore (std::string_view text, std::string_view pattern) const
{
    // Only the first occurrence of the pattern is looked at; if no valid tempo stands before it,
    // later ones are not tried.
    const auto found = text.find (pattern);

    if (found == View::npos)
        return 0;

    const auto before = text.substr (0, found);
    const auto underscore = before.rfind ('_');

    // The number needs an underscore ahead of it. "120_bpm_x" therefore gives 0 here, and
    // bpmFromName finds the 120 in its later search through all number words.
    if (underscore == View::npos)
        return 0;

    const auto token = before.substr (underscore + 1);

    // An empty token counts as 0, which is below every tempo.
    if (! token.empty() && ! isAllDigits (token))
        return 0;

    const auto value = digitsValue (token);
    // The range test comes before the cast, so a saturated value never reaches the int.
    return (value < minBpm || value > maxBpm) ? 0 : (int) value;
}

int SampleNameTools::getBpmFromName (const juce::String& path, int preferredTempo, int) const
{
    // The third argument is not used.
    return bpmFromName (viewOf (path), preferredTempo);
}

int SampleNameTools::bpmFromName (std::string_view path, int preferredTempo) const
{
    // The added "_" lets a tempo at the very end match. "Bass-120bpm.wav" becomes "bass_120bpm_"
    // and is caught by "bpm_". "Bass 120 BPM.wav" becomes "bass_120_bpm_" and needs "_bpm_",
    // because "bpm_" alone would find an empty word in front of it.
    auto text = Text (baseNameOf (fileNameOf (path)));
    text = lowerCase (cleanChars (text.append ("_")));

    if (const auto bpm = bpmBefore (text, "_bpm_"); bpm != 0)
        return bpm;

    if (const auto bpm = bpmBefore (text, "bpm_"); bpm != 0)
        return bpm;

    // -1 means no number seen yet. Among several, the one nearest to defaultBpm is kept, and the
    // strict comparison below lets the earlier one win a tie. The tempo range is checked after the
    // loop.
    int64_t chosen = -1;
    bool preferredFound = false;

    for (const auto token : wordsOf (text))
    {
        // Numbers with a leading zero, such as "01", are passed over as tempo candidates.
        if (! isAllDigits (token) || token.front() == '0')
            continue;

        const auto value = digitsValue (token);

        if (value == preferredTempo && value >= minBpm && value <= maxBpm)
            preferredFound = true;

        if (chosen < 0 || std::abs (value - defaultBpm) < std::abs (chosen - defaultBpm))
            chosen = value;
    }

    // The caller's tempo wins over a number nearer to the default, provided it occurs in the name
    // and lies in the tempo range.
    if (preferredFound)
        return preferredTempo;

    if (chosen >= minBpm && chosen <= maxBpm)
        return (int) chosen;

    // cleanChars leaves "/" alone, so the cleaned path can still be split. A bare number in a
    // folder does not count, only one with "bpm": "/Pack_90_bpm/Kicks/k.wav" gives
    // "Pack_90_bpm_Kicks" and the candidate 90.
    const auto folders = lastTwoFoldersOf (cleanChars (path));

    if (folders.empty())
        return 0;

    if (const auto bpm = bpmBefore (folders, "_bpm_"); bpm != 0)
        return bpm;

    return bpmBefore (folders, "bpm_");
}

double SampleNameTools::getBpm (const juce::String& path, double lengthSeconds, int tagTempo, int fallbackTempo) const
{
    const auto nameTempo = bpmFromName (viewOf (path), fallbackTempo);

    const auto fits = [lengthSeconds] (int tempo)
    {
        // Tests whether the length is a whole number of beats. At 120 a beat lasts 0.5 s, so 8 s
        // leaves 0 and fits. The tolerance works upwards only: 8.00005 s fits, while 7.99999 s
        // leaves 0.49999 and does not.
        return std::fmod (lengthSeconds, 60.0 / tempo) < 0.0001;
    };

    // A name tempo confirmed by the length comes first. A tag tempo comes next, except that 120
    // counts only when the length confirms it; otherwise an unconfirmed name tempo, and then the
    // estimate, get their turn.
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
            // For 8 s the candidates are 15, 30, 60, 120 and so on up to 3840. `best` starts at 0,
            // so it stays 0 when even two beats give twice the default or more, or when the length
            // is zero, negative or not finite; the estimate then falls outside the range.
            for (int beats = 2; beats <= 512; beats *= 2)
            {
                const auto candidate = beats * 60.0 / lengthSeconds;

                if (std::abs (candidate - defaultBpm) < std::abs (best - defaultBpm))
                    best = candidate;
            }
        }

        // Rounding to two decimals before dropping the fraction absorbs small length errors:
        // 127.996 becomes 128, while 127.99 becomes 127.
        const auto estimate = std::trunc (std::round (best * 100.0) / 100.0);

        if (estimate < minBpm || estimate > maxBpm)
            result = tagTempo != 0 ? tagTempo : fallbackTempo;
        else
            result = (int) estimate;
    }

    // Catches a tag tempo outside the range as well. The fallback itself is returned without a
    // range check.
    if (result < minBpm || result > maxBpm)
        result = fallbackTempo;

    return (double) result;
}

//==============================================================================
int SampleNameTools::keySpellingPlace (std::string_view spelling) const
{
    // The spelling must match exactly, including letter case. A result below keyNames.size() is a
    // key name, a higher one an alias, and -1 is no key.
    const auto found = keys.keySpellingIndex.find (spelling);
    return found != keys.keySpellingIndex.end() ? found->second : -1;
}

std::string_view SampleNameTools::rawKeyOf (std::string_view text) const
{
    // A spelling counts only between two underscores, and spellings hold none, so the
    // candidates are the words between neighbouring underscores. Of those found, the
    // one earliest in the lists wins (key names before aliases), not the earliest in
    // the text.
    int best = -1;

    for (auto open = text.find ('_'); open != View::npos;)
    {
        const auto close = text.find ('_', open + 1);

        if (close == View::npos)
            break;

        if (const auto place = keySpellingPlace (text.substr (open + 1, close - open - 1)); place >= 0 && (best < 0 || place < best))
            best = place;

        // The closing underscore also opens the next word, so neighbouring words that share one
        // separator are both tested.
        open = close;
    }

    // The view points into the shared table, not into `text`. getNameInfo depends on that when it
    // searches a temporary string and keeps the result.
    return best >= 0 ? View (keys.keySpellings[(size_t) best]) : View();
}

std::string_view SampleNameTools::canonicalKeyOf (std::string_view rawKey) const
{
    const auto place = keySpellingPlace (rawKey);
    // A key name, and also a word that is no key at all (place -1), comes back unchanged. In that
    // case the view still points into the argument's text, which must stay alive.
    return place >= keyNames.size() ? View (keys.canonicalOfAlias[(size_t) (place - keyNames.size())]) : rawKey;
}

juce::String SampleNameTools::getRawKey (const juce::String& text) const
{
    return toString (rawKeyOf (viewOf (text)));
}

juce::String SampleNameTools::getCanonicalKey (const juce::String& rawKey) const
{
    return toString (canonicalKeyOf (viewOf (rawKey)));
}

//==============================================================================
SampleTypes SampleNameTools::getType (const juce::String& name, bool hasTempo, bool hasKey)
{
    return typeOf (viewOf (name), hasTempo, hasKey);
}

SampleTypes SampleNameTools::typeOf (std::string_view name, bool hasTempo, bool hasKey)
{
    const auto lower = lowerCase (name);
    // The views used by the rules below point into `lower`, which therefore has to live until the
    // end of the method.
    const View n (lower);

    // Most rule words do not occur; the pairs of neighbouring bytes in the name rule
    // out nearly all of them before a search.
    const auto pairKey = [] (char a, char b) { return ((size_t) (uint8_t) a * 31 + (size_t) (uint8_t) b) & 1023; };
    // A filter, not an answer: two different pairs may share a bit, which costs a needless search,
    // but a word that is present has its first pair set and so is never missed.
    std::bitset<1024> pairs;

    for (size_t i = 1; i < n.size(); ++i)
        pairs.set (pairKey (n[i - 1], n[i]));

    const auto has = [&] (std::initializer_list<View> words)
    {
        return std::any_of (words.begin(), words.end(), [&] (View w)
        {
            return (w.size() < 2 || pairs[pairKey (w[0], w[1])]) && contains (n, w);
        });
    };

    // For short forms such as "op", "cl" or "bd", which would turn up inside other words; "op",
    // for instance, is part of "drop".
    const auto word = [n] (View w) { return isWholeWord (n, w); };

    const auto guitarRule = [&] { return has ({ "elec", "amp" }) ? stElectricGuitar : stGuitar; };

    const auto bassRule = [&]
    {
        // Has to come first: in "bass_drum" the word "bass" leads here although the sound is a
        // kick.
        if (has ({ "drum", "kick" }))                  return stKick;
        if (has ({ "syn", "saw" }))                    return stSynthBass;
        if (has ({ "acoustic", "acou", "upright" }))   return stAcousticBass;
        return stBass;
    };

    const auto vocalRule = [&]
    {
        // "female" contains "mal", so testing the male form first would claim it.
        if (has ({ "fem" }))   return stFemaleVocal;
        if (has ({ "mal" }))   return stMaleVocal;
        return stVocal;
    };

    const auto brushRule = [&]
    {
        // A name with both "kick" and "snar" matches neither this test nor the next and ends as
        // top or as plain brushes.
        if (has ({ "kick", "kik" }) && ! has ({ "snar" }))   return stBrushKick;
        if (has ({ "snar" }) && ! has ({ "kick" }))          return stBrushSnare;
        if (has ({ "top", "no_kick" }))                      return stBrushTop;
        return stBrushes;
    };

    // A closed hi-hat spelled "clsd" holds "sd", which would otherwise read as a snare.
    const auto snareRule = [&] { return (! hasTempo && has ({ "clsd" })) ? stClosedHiHat : stSnare; };

    const auto hiHatRule = [&]
    {
        // "half_open" also contains "open", so the half-open test has to precede it.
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
    // Stands before the bass test, so "bass_guitar" is a guitar.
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
    // "epiano" contains "pian", so the electric piano must be tested before the piano.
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
    if (has ({ "cowbell" }))                     return stCowbell;   // else "bell" would take it
    if (has ({ "bell" }))                        return stBell;
    if (has ({ "block", "wood", "table" }))      return stBlock;
    // Before the snare and kick tests, so that brushRule can tell "brush_snare" and "brush_kick"
    // from the plain drums.
    if (has ({ "brush", "brsh" }))               return brushRule();
    if (has ({ "snar", "snr" }))                 return snareRule();
    // Without a tempo, "sd" counts anywhere in the name; with one, the next test accepts it only
    // as a whole word.
    if (! hasTempo && has ({ "sd" }))            return snareRule();
    if (word ("sn") || word ("sd"))              return snareRule();
    if (has ({ "top", "no_kick" }))              return stTop;
    // With a tempo, "drum" decides here, so "drum_kick" is a drum loop. Without one the word waits
    // until the last test, and the same name is a kick.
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
    // "orch" is left out so that "orch_hit" can reach the orchestra hit test further down.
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
    // Placed after the specific effects: "riser_fx" has already been taken as a riser.
    if (has ({ "fx", "sfx" }))                   return stFx;
    if (has ({ "marimb" }))                      return stMarimba;
    if (has ({ "cym", "china" }))                return stCymbal;
    if (has ({ "clap" }))                        return stClap;
    if (has ({ "tom" }))                         return stTom;
    if (has ({ "boy" }))                         return stMaleVocal;
    // Must precede "male", which "female" contains.
    if (has ({ "female" }))                      return stFemaleVocal;
    if (has ({ "male" }))                        return stMaleVocal;
    if (has ({ "girl" }))                        return stFemaleVocal;
    if (has ({ "chim", "windchim", "chms" }))    return stChimes;
    if (has ({ "sax" }))                         return stSax;
    // "harp" contains "arp", so it has to be tested before the arp.
    if (has ({ "harp" }) && ! has ({ "sharp" })) return stHarp;
    if (has ({ "arp" }))                         return stArp;
    if (has ({ "sitar" }))                       return stSitar;
    if (has ({ "pad" }))                         return stPad;
    // "table" was already taken as a block above; what arrives here are other forms such as
    // "tabla".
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
    // Needs both words, and comes before the general synth test, which would otherwise claim
    // "synth_chord".
    if (has ({ "chord" }) && has ({ "syn", "key" }))
        return stSynthStab;
    if (has ({ "syn", "keys", "saw" }))          return stSynth;
    if (has ({ "sub" }))                         return stSubBass;
    if (has ({ "noise" }))                       return stNoise;
    if (has ({ "perc" }))                        return stPercussion;
    // Before plain "orch", which both of these words contain.
    if (has ({ "orchhit", "orch_hit" }))         return stOrchestraHit;
    if (has ({ "orch" }))                        return stOrchestra;
    if (has ({ "flam" }))                        return stSnare;
    if (has ({ "beat", "full" }))                return stDrums;
    // The least specific drum words come last, so that without a tempo a named instrument wins
    // over them.
    if (! hasTempo && has ({ "drum", "fill", "drm", "break" }))
        return stDrums;

    return stNone;
}

juce::String SampleNameTools::cleanType (const juce::String& name, int type)
{
    // With no words to remove, the text is returned exactly as given. Passing it on to removeWords
    // would still shrink its underscores and drop one at the end.
    if (type < 1 || type > (int) typeWords.size() || typeWords[(size_t) type - 1].empty())
        return name;

    return toString (cleanTypeWords (viewOf (name), type));
}

std::string SampleNameTools::cleanTypeWords (std::string_view name, int type)
{
    if (type < 1 || type > (int) typeWords.size() || typeWords[(size_t) type - 1].empty())
        return Text (name);

    return removeWords (name, typeWords[(size_t) type - 1]);
}

//==============================================================================
NameInfo SampleNameTools::getNameInfo (const juce::String& pathText, int projectTempo) const
{
    NameInfo info;
    const auto path = viewOf (pathText);

    // The added "_" closes the last word, so a key at the end of the name stands between two
    // underscores as rawKeyOf requires.
    const auto nameText = Text (baseNameOf (fileNameOf (path))) + "_";
    const auto underscored = replacedChars (nameText, " -.", '_');

    // 1. Tempo from the name or its folders.
    info.bpm = bpmFromName (path, projectTempo);
    // True only for a tempo read from the name or its folders, since bpmFromName returns 0 rather
    // than the project tempo when it finds none. It steers the type rules and marks the file as a
    // loop.
    const bool nameTempoFound = info.bpm > 0;

    // 2. Key; a second, longer spelling found once the first is gone wins.
    auto rawKey = rawKeyOf (underscored);
    // Stays empty when there is no key; the steps below test for that.
    View key;

    if (! rawKey.empty())
    {
        // rawKeyOf prefers list order to length, so a short key name can hide a fuller alias. If
        // "A" is a key name and "Amin" an alias, "Pad_A_Amin_" first yields "A"; with that
        // removed, "Amin" is found, is longer and wins.
        if (const auto secondKey = rawKeyOf (replaced (underscored, wrapped (rawKey), "_")); secondKey.size() > rawKey.size())
            rawKey = secondKey;

        key = canonicalKeyOf (rawKey);
        info.key = toString (key);
    }

    // 3. Cleaned name without the key spelling and the tempo.
    const auto withoutKey = ! rawKey.empty() ? replaced (underscored, wrapped (rawKey), "_")
                                             : replaced (underscored, "__", "_");
    // The key is already gone at this point, since splitting letters from digits would break up
    // spellings that end in 7. Passing the tempo found above removes its digits and "bpm".
    const auto cleaned = cleanName (withoutKey, info.bpm);

    // 4. Type from the file name.
    int type = typeOf (cleaned, nameTempoFound, ! key.empty());

    // 5. Folders may refine an unknown or general drum type.
    const auto folders = foldersOf (path);

    // A specific type taken from the file name is never overruled by a folder.
    if (type == stNone || type == stDrums || type == stPercussion)
    {
        // Deepest folder first. An unknown type accepts the first folder that yields any type,
        // even a general one. Drums and percussion look past general folders for a specific one:
        // "perc_01" in "Congas/Drums" skips "Drums" and becomes a conga.
        for (const auto& folder : folders)
        {
            // bassRule would read this folder name as a kick, because it holds both words.
            if (contains (folder, "bass_vs_kick"))
                continue;

            const int t = typeOf (folder, nameTempoFound, false);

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
    const auto remaining = cleanTypeWords (cleaned, type);
    // Holds views into `remaining` or the shared key table, so `remaining` must live as long as
    // the words are used.
    std::vector<View> words;

    for (const auto w : wordsOf (remaining))
        words.push_back (canonicalKeyOf (w));

    // 7. Last resort: the last two folders; a key alone means melodic material.
    if (type == stNone)
    {
        // Tempo 0 makes cleanName leave the numbers in place. Step 6 has already run, so a type
        // found here does not remove any words from the display name.
        type = typeOf (cleanName (lastTwoFoldersOf (path), 0), nameTempoFound, false);

        if (type == stNone && ! key.empty())
            type = stMusic;
    }

    info.type = (SampleTypes) type;

    // 8. Display words: no empty words, no key names.
    std::erase_if (words, [this] (View w)
    {
        // Aliases were replaced by their canonical names in step 6, so this one test also removes
        // them. The key is shown once, from `key`.
        const auto place = keySpellingPlace (w);
        return w.empty() || (place >= 0 && place < keyNames.size());
    });

    // 9. Trailing number, kept as digits so that any length is safe.
    Text trailingNumber ("0");

    for (auto w = words.rbegin(); w != words.rend(); ++w)
    {
        if (isAllDigits (*w))
        {
            // The search runs from the back, so the last number counts. With the words "deep" and
            // "12" this is "12"; step 11 then drops the word and step 13 adds it again as the
            // suffix " 12".
            trailingNumber = withoutLeadingZeros (*w);
            break;
        }
    }

    // 10. A leading number goes to the end.
    if (words.size() >= 2 && isAllDigits (words.front()))
        std::rotate (words.begin(), words.begin() + 1, words.end());

    // 11. Words starting with the number are dropped.
    std::erase_if (words, [&trailingNumber] (View w) { return w.starts_with (trailingNumber); });

    // 12. Display text: label, key, then the first four characters of each word.
    Text display;

    // A type without a label, including 0 for unknown, gives a null pointer here and the display
    // text starts with the key or the first word.
    if (const auto* label = type >= 1 && type <= (int) sampleTypeLabels.size() ? sampleTypeLabels[(size_t) type - 1] : nullptr)
        display.append (label).append (" ");

    if (! key.empty())
        display.append (key).append (" ");

    for (const auto w : words)
        display.append (firstCharacters (w, 4)).append (" ");

    // 13. Name cut to fit with the number suffix.
    const auto suffix = trailingNumber != "0" ? " " + trailingNumber : Text();
    // The suffix is reserved first and counted in characters, so a long name loses its own end
    // rather than its number: " 12" takes three. If nothing is left, firstCharacters returns an
    // empty text.
    const auto room = maxNameLength - (int) numCharacters (suffix);

    // Trimming comes after the cut, which may end on a space; the suffix brings its own leading
    // space, so a second one would show.
    info.name = toString (Text (trimmedBlanks (firstCharacters (display, room))) + suffix);

    // 14. Colour, icon and group of the type.
    info.color = typeColors[type % typeColors.size()];

    // The lower bound matters as well: an unknown type is 0 and would index before the table.
    if (type >= 1 && type <= (int) typeLooks.size())
    {
        const auto& look = typeLooks[(size_t) type - 1];
        const bool withKey = ! key.empty();

        info.icon = (kv::Icon) look.icon;
        info.group = look.group;

        // A groove or a bell with a key is treated as melodic material, so it overrides the values
        // just copied from the table and has to come after them.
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
