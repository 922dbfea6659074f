#pragma once

#include "engine/LaunchpadData.h"

#include <juce_graphics/juce_graphics.h>

/**
    The pad painters: one small class per box kind, each drawing one 60 x 60 pad at an origin from
    a drawing context, the pad's grid-model record and, for the animated kinds, a small state
    record. The same drawing serves the grid's cells and the lifted boxes of a drag. Painters keep
    no data of their own.
*/
class LaunchpadBoxBase
{
public:
    virtual ~LaunchpadBoxBase() = default;

    static constexpr float padSize = 60.0f;
    static constexpr float corner = 2.0f;

    static inline const juce::Colour activeBoxColour { 0x99000000 };
    static inline const juce::Colour warningColor { 0xfff6b034 };
    static inline const juce::Colour inactiveColour { 0x55ffffff };
    static inline const juce::Colour iconColour { 0xbb000000 };
    static inline const juce::Colour dimmedIconColour { 0x99000000 };
    static inline const juce::Colour silentOutlineColour { 0xffff4444 };
    static inline const juce::Colour heldOutlineColour { 0xffffffff };
    static inline const juce::Colour selectionOutlineColour { 0xffffa500 };

    /** What the caller knows about the pad being drawn. */
    struct BoxDrawContext
    {
        juce::Graphics& graphics;
        float x = 0.0f, y = 0.0f;
        int index = 0;
        bool hover = false;
        bool selected = false;
        bool dimmed = false;      // drawn as a lifted box
        bool pressed = false;
        bool ready = true;        // the box can sound on its output pair
        const juce::Array<juce::Colour>* padColours = nullptr;
        juce::Colour padTextColour {}, padErrorColour {};

        /** Palette entry `index`; transparent black outside the palette. */
        juce::Colour palette (int colourIndex) const noexcept;
    };

    /** Icon `icon` of the shared registry fitted into (x + 15, y + 15, 30, 30); an index
        outside the table gives the table's first icon. */
    static juce::Path getIconForBox (int icon, float x, float y);

    /** The "Warning 2" glyph fitted into (x + 42, y + 2, 15, 15), in the current colour. */
    static void drawError (float x, float y, juce::Graphics& g);

    /** The group shown on note and beat pads: "All" for group 0, else its number. */
    static juce::String groupLabel (int group);

    /** Name height by length: 12 above 9 characters, 14 for 8-9, 16 for 6-7, else 18. */
    static float nameFontSize (const juce::String& name) noexcept;

protected:
    /** Fills the pad body in `fill`. */
    static void fillBody (const BoxDrawContext& c, juce::Colour fill);

    /** The held outline, then the selection outline. */
    static void drawOutlines (const BoxDrawContext& c);

    /** The name fitted into (3, 0, 54, 60), centred, at its length's size. */
    static void drawName (const BoxDrawContext& c, const juce::String& name);

    /** The pad number at 14, bottom-right of (0, 0, 57, 60). */
    static void drawPadNumber (const BoxDrawContext& c);

    /** The loop or one-shot mark of the icon font at 16, top-left of (3, 0, 57, 60). */
    static void drawRepeatGlyph (const BoxDrawContext& c, bool repeats);

    static juce::Rectangle<int> area (const BoxDrawContext& c, int x, int y, int w, int h) noexcept;

    /** Draws everything between construction and destruction at 75 % when dimmed. */
    struct DimScope
    {
        DimScope (juce::Graphics& g, bool dimmed);
        ~DimScope();
        juce::Graphics& graphics;
        bool active;
    };
};

class LaunchpadEmptyBox : public LaunchpadBoxBase
{
public:
    static inline const juce::Colour draggedBoxBgColour { 0xaa555555 };

    void paint (const BoxDrawContext&, const BoxContent&, int launchpadType, const juce::String& noteName) const;
};

class LaunchpadNoteBox : public LaunchpadBoxBase
{
public:
    void paint (const BoxDrawContext&, const BoxContent&, int noteNumber) const;
};

/** Flash, pulse and pulse level of a beat or program pad. */
struct PadAnimationState
{
    bool flashOn = false;
    bool pulsing = false;
    float pulseLevel = 0.0f;
};

class LaunchpadBeatBox : public LaunchpadBoxBase
{
public:
    using BeatAnimationState = PadAnimationState;

    void paint (const BoxDrawContext&, const BoxContent&, const BeatAnimationState&) const;
};

class LaunchpadProgramBox : public LaunchpadBoxBase
{
public:
    using ProgramAnimationState = PadAnimationState;

    void paint (const BoxDrawContext&, const BoxContent&, const ProgramAnimationState&) const;
};

class LaunchpadStopBox : public LaunchpadBoxBase
{
public:
    struct StopBoxState
    {
        int groupState = 0;   // 0 idle, 1 active, 2 stopping at the next bar
        bool flashOn = false;
    };

    void paint (const BoxDrawContext&, const BoxContent&, const StopBoxState&) const;
};

/** What a sample or loop pad shows of its voice: playing flag, position and end in frames. */
struct VoicePlayState
{
    bool playing = false;
    juce::uint32 position = 0;
    juce::uint32 end = 0;

    /** position / end, or nothing (a negative value) when the end is 0. */
    double progress() const noexcept { return end == 0 ? -1.0 : (double) position / (double) end; }
};

class LaunchpadSampleBox : public LaunchpadBoxBase
{
public:
    using SamplePlayState = VoicePlayState;

    static inline const juce::Colour trackColour { 0x11000000 };
    static inline const juce::Colour progressColour { 0x55000000 };

    void paint (const BoxDrawContext&, const BoxContent&, const SamplePlayState&) const;
};

class LaunchpadLoopBox : public LaunchpadBoxBase
{
public:
    using LoopPlayState = VoicePlayState;

    struct LoopAnimationState
    {
        bool flashOn = false;
        bool pulsing = false;
        float pulseLevel = 0.0f;
        bool loopPlayerRunning = false;
        int loopPlayerTempo = 120;
    };

    static inline const juce::Colour tempoVeilColour { 0x99666666 };
    static inline const juce::Colour ringColour { 0x88ffffff };
    static inline const juce::Colour badgeColour { 0x66000000 };

    void paint (const BoxDrawContext&, const BoxContent&, const LoopPlayState&, const LoopAnimationState&) const;
};

class LaunchpadTempoBox : public LaunchpadBoxBase
{
public:
    static constexpr int paletteEntry = 17;

    void paint (const BoxDrawContext&, const BoxContent&) const;
};
