#pragma once

#include <juce_core/juce_core.h>

#include "state/ProgramData.h"

/** Box kinds, by the value of a box's "type". */
enum class BoxType : int
{
    empty   = 0,
    note    = 1,
    beat    = 2,
    stop    = 3,
    program = 4,
    sample  = 5,
    loop    = 6,
    tempo   = 7
};

/**
    Addressing and reading rules for the box objects of the project model.
    A box is a juce::DynamicObject inside "pages"; keys it does not know are
    carried and saved unchanged. Every reader here tolerates a missing or
    malformed box and answers the default of its key.
*/
namespace BoxObjects
{
    /** Box identifier of a pad: page × 64 + pad + 1, so 1 to 512. */
    constexpr int boxId (int page, int pad) noexcept   { return page * ProgramData::padsPerPage + pad + 1; }
    constexpr int pageOfBox (int id) noexcept          { return (id - 1) / ProgramData::padsPerPage; }
    constexpr int padOfBox (int id) noexcept           { return (id - 1) % ProgramData::padsPerPage; }
    constexpr int padIndex (int column, int row) noexcept { return row * 8 + column; }
    constexpr bool isBoxId (int id) noexcept           { return id >= 1 && id <= ProgramData::numBoxes; }

    /** The box object at page and pad, or a void var when either is out of range. */
    juce::var getBox (const juce::var& model, int page, int pad);
    juce::var getBoxById (const juce::var& model, int id);

    /** "type", 0 when absent; a value outside 0 to 7 is returned as stored and matches no kind. */
    int getType (const juce::var& box);
    bool isType (const juce::var& box, BoxType type);

    /** Sample and loop boxes: those that play audio files through voice slots. */
    constexpr bool isSoundType (int type) noexcept
    {
        return type == static_cast<int> (BoxType::sample) || type == static_cast<int> (BoxType::loop);
    }

    bool isSoundBox (const juce::var& box);

    /** An integer key, `fallback` when absent. */
    int getInt (const juce::var& box, const juce::Identifier& key, int fallback = 0);

    /** A boolean key: "loop" and "enableVel" default to true, all others to false. */
    bool getFlag (const juce::var& box, const juce::Identifier& key);

    /** Presence test, as used for "tempoRatio", "transpose", "stretch", "hpf" and "lpf". */
    bool hasKey (const juce::var& box, const juce::Identifier& key);

    /** A loop box with a stored file and a "bpm" other than 0 and `tempo`: one that a tempo
        conversion to `tempo` loads again. Its file is not looked at. */
    bool isLoopAtOtherTempo (const juce::var& box, int tempo);

    /** "choke" as box identifiers; empty when absent or not an array. */
    juce::Array<int> getChokeIds (const juce::var& box);

    /** The volume of a new box, and of a box that has no "vol". */
    constexpr int defaultVolume = 100;

    /** The ranges of the sound settings' controls. A project may hold any number: every
        reader below holds a stored value to its range, so none reaches the engine or a
        control outside it. */
    namespace SoundRange
    {
        constexpr int minVolume = 0, maxVolume = 200;        // "vol", percent
        constexpr int minPan = -100, maxPan = 100;           // "pan"
        constexpr int minOut = 0, maxOut = 15;               // "out", output pairs 1/2 to 31/32
        constexpr int minFilter = 20, maxFilter = 20000;     // "hpf", "lpf", Hz
        constexpr double maxTranspose = 12.499;              // "transpose": ±12 semitones and fine ±0.499
        constexpr double minTempoRatio = 0.2, maxTempoRatio = 5.0; // "tempoRatio": 40 to 200 bpm either way
        constexpr int minLength = 0, maxLength = 32;          // "length", bars of a loop (0: none set)
    }

    /** "vol" in percent, held to its range; `fallback` when absent. */
    int getVolume (const juce::var& box, int fallback = defaultVolume);

    /** "pan", held to its range; 0 when absent. */
    int getPan (const juce::var& box);

    /** "out", the output pair, held to its range; 0 when absent. */
    int getOut (const juce::var& box);

    /** "hpf" or "lpf" in Hz, held to its range; `fallback` when absent. */
    int getFilter (const juce::var& box, const juce::Identifier& key, int fallback);

    /** "length" of a loop in bars, held to its range; `fallback` when absent. */
    int getLength (const juce::var& box, int fallback);

    /** "transpose" in semitones (its fraction the fine tuning), held to its range; 0 when
        absent. Not a number stays so, for the loader to refuse. */
    double getTranspose (const juce::var& box);

    /** "tempoRatio", held to its range; 1 when absent. A value that is not a positive
        number is returned as it is, for the loader to refuse. */
    double getTempoRatio (const juce::var& box);

    /** Channel gains from "vol" and "pan" as getVolume and getPan read them. */
    struct Gains { float left = 0.0f, right = 0.0f; };
    Gains getGains (const juce::var& box);

    /** The same from a volume in percent (0 or more) and a pan of -100 to 100, as they are. */
    Gains gainsOf (int volume, int pan);

    /** Empties the box and sets "type" 0; the object itself is kept. */
    void clear (const juce::var& box);

    /**
        Turns the box into a new box of a kind the user can create (note, beat,
        sample, loop) from that kind's template in the settings tree
        ("lastNote", "lastBeat", "lastSample", "lastLoop"). The kind's base keys
        are always written: a key the template lacks gets the value a reader
        would take for it (a loop's "bpm" 120 and "obpm" its "bpm", a beat's "data" an empty
        object).
        The optional keys (a note's icon keys; "choke", "hpf", "lpf",
        "tempoRatio", "transpose", "stretch") only when the template has them.
        Objects and arrays are copied deeply, so the new box never shares its
        beat data or choke list with the template. Returns false and leaves
        the box alone for any other kind or when the box is not an object.
    */
    bool fillFromTemplate (const juce::var& box, BoxType type, const juce::var& templ, int id);
}
