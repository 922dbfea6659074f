#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kv
{

/** The seventeen embedded typefaces and a font (height 14) on each.

    The members name a row, whose typeface and font are built on the row's first use from the
    font file embedded in the program; nothing is built during static initialisation, and a row
    nobody asks for is never built. Read-only afterwards.

    A font member converts to `const juce::Font&`, so it is copied or passed like a font:
        juce::Font f = kv::Fonts::roboto500;            // then f.setHeight (18.0f)
        g.setFont (kv::Fonts::robotoMonoRegular);
        auto big = kv::Fonts::lato700->withHeight (20.0f);
    A typeface member converts to `juce::Typeface::Ptr`.

    A typeface that cannot be made from its file is replaced by the system's default typeface
    (monospaced for the monospaced rows), so no member is ever null, and the failure is written
    to the log and kept in getLoadProblems(). */
class Fonts
{
public:
    static constexpr int numFonts = 17;

    /** Names one row's typeface. */
    struct TypefaceRef
    {
        int row;

        juce::Typeface::Ptr get() const;
        operator juce::Typeface::Ptr() const { return get(); }
        juce::Typeface* operator->() const { return get().get(); }
    };

    /** Names one row's font. */
    struct FontRef
    {
        int row;

        const juce::Font& get() const;
        operator const juce::Font&() const { return get(); }
        const juce::Font* operator->() const { return &get(); }
    };

    static constexpr TypefaceRef typefaceRoboto300 { 0 };
    static constexpr TypefaceRef typefaceRoboto300i { 1 };
    static constexpr TypefaceRef typefaceRoboto400 { 2 };
    static constexpr TypefaceRef typefaceRoboto400i { 3 };
    static constexpr TypefaceRef typefaceRoboto500 { 4 };
    static constexpr TypefaceRef typefaceRoboto500i { 5 };
    static constexpr TypefaceRef typefaceRoboto700 { 6 };
    static constexpr TypefaceRef typefaceRoboto700i { 7 };
    static constexpr TypefaceRef typefaceMaterialDesign { 8 };
    static constexpr TypefaceRef typefaceLato400 { 9 };
    static constexpr TypefaceRef typefaceLato700 { 10 };
    static constexpr TypefaceRef typefaceLato900 { 11 };
    static constexpr TypefaceRef typefaceRobotoMonoLight { 12 };
    static constexpr TypefaceRef typefaceRobotoMonoRegular { 13 };
    static constexpr TypefaceRef typefaceRobotoMonoSemiBold { 14 };
    static constexpr TypefaceRef typefaceRobotoMonoBold { 15 };
    static constexpr TypefaceRef typefaceDigitalDreamItalic { 16 };

    static constexpr FontRef roboto300 { 0 };
    static constexpr FontRef roboto300i { 1 };
    static constexpr FontRef roboto400 { 2 };
    static constexpr FontRef roboto400i { 3 };
    static constexpr FontRef roboto500 { 4 };
    static constexpr FontRef roboto500i { 5 };
    static constexpr FontRef roboto700 { 6 };
    static constexpr FontRef roboto700i { 7 };
    static constexpr FontRef materialDesign { 8 };
    static constexpr FontRef lato400 { 9 };
    static constexpr FontRef lato700 { 10 };
    static constexpr FontRef lato900 { 11 };
    static constexpr FontRef robotoMonoLight { 12 };
    static constexpr FontRef robotoMonoRegular { 13 };
    static constexpr FontRef robotoMonoSemiBold { 14 };
    static constexpr FontRef robotoMonoBold { 15 };
    static constexpr FontRef digitalDreamItalic { 16 };

    /** The typeface and font of a row, 0 to numFonts - 1. */
    static TypefaceRef typefaceAt (int row) noexcept  { return { row }; }
    static FontRef fontAt (int row) noexcept          { return { row }; }

    /** What went wrong loading the embedded fonts, one line per typeface that was replaced;
        empty when all of them loaded. Builds the fonts if they are not built yet. */
    static juce::StringArray getLoadProblems();

    /** True once the row's typeface and font have been built. */
    static bool isBuilt (int row) noexcept;

    /** The outcome of making one typeface from font data. */
    struct Loaded
    {
        juce::Typeface::Ptr typeface;   // never null
        juce::String problem;           // empty when the data gave a usable typeface
    };

    /** Makes a typeface from font file bytes; when they give no usable typeface, the default
        sans-serif (or monospaced) typeface takes its place and `problem` says why. The bytes are
        read in place, not copied: they must last as long as the typeface (the embedded files do). */
    static Loaded loadTypeface (const juce::String& fileName, const void* data, size_t size,
                                bool monospaced);

    Fonts() = delete;
};

} // namespace kv
