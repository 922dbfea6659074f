/*
 * Turns the font files embedded in the program into typefaces and fonts, one table row for each
 * file. TypefaceRef and FontRef look up their row through builtRow, which loads it on first use
 * and hands later readers the finished entry. loadTypeface checks the data and builds the
 * typeface, through FreeType on Linux and BSD and through JUCE's system typefaces elsewhere; if
 * that fails it answers with a default font and a problem text. These texts gather in one shared
 * list, which getLoadProblems returns after building all rows.
 */
#include "ui/resources/Fonts.h"

#include "FontData.h"

#include <array>
#include <atomic>
#include <mutex>

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace kv
{
namespace
{
    // One embedded font. The name is used for the problem text, and monospaced chooses the kind of
    // default font that replaces a file that fails to load.
    struct FontFile
    {
        const char* fileName;
        const char* data;
        int size;
        bool monospaced;
    };

    // In row order: the members' numbers index this table.
    const std::array<FontFile, Fonts::numFonts>& fontFiles()
    {
        // A row's position is its number, so inserting or moving a row shifts the fonts behind it.
        // Too few rows would leave null data at the end, which loadTypeface answers with the
        // default font.
        static const std::array<FontFile, Fonts::numFonts> files {{
            { "Roboto-Light.ttf", FontData::RobotoLight_ttf, FontData::RobotoLight_ttfSize, false },
            { "Roboto-LightItalic.ttf", FontData::RobotoLightItalic_ttf, FontData::RobotoLightItalic_ttfSize, false },
            { "Roboto-Regular.ttf", FontData::RobotoRegular_ttf, FontData::RobotoRegular_ttfSize, false },
            { "Roboto-Italic.ttf", FontData::RobotoItalic_ttf, FontData::RobotoItalic_ttfSize, false },
            { "Roboto-Medium.ttf", FontData::RobotoMedium_ttf, FontData::RobotoMedium_ttfSize, false },
            { "Roboto-MediumItalic.ttf", FontData::RobotoMediumItalic_ttf, FontData::RobotoMediumItalic_ttfSize, false },
            { "Roboto-Bold.ttf", FontData::RobotoBold_ttf, FontData::RobotoBold_ttfSize, false },
            { "Roboto-BoldItalic.ttf", FontData::RobotoBoldItalic_ttf, FontData::RobotoBoldItalic_ttfSize, false },
            { "MaterialIcons-Regular.ttf", FontData::MaterialIconsRegular_ttf, FontData::MaterialIconsRegular_ttfSize, false },
            { "Lato-Regular.ttf", FontData::LatoRegular_ttf, FontData::LatoRegular_ttfSize, false },
            { "Lato-Bold.ttf", FontData::LatoBold_ttf, FontData::LatoBold_ttfSize, false },
            { "Lato-Black.ttf", FontData::LatoBlack_ttf, FontData::LatoBlack_ttfSize, false },
            { "JetBrainsMono-Light.ttf", FontData::JetBrainsMonoLight_ttf, FontData::JetBrainsMonoLight_ttfSize, true },
            { "JetBrainsMono-Regular.ttf", FontData::JetBrainsMonoRegular_ttf, FontData::JetBrainsMonoRegular_ttfSize, true },
            { "JetBrainsMono-SemiBold.ttf", FontData::JetBrainsMonoSemiBold_ttf, FontData::JetBrainsMonoSemiBold_ttfSize, true },
            { "JetBrainsMono-Bold.ttf", FontData::JetBrainsMonoBold_ttf, FontData::JetBrainsMonoBold_ttfSize, true },
            { "DSEG7Classic-Italic.ttf", FontData::DSEG7ClassicItalic_ttf, FontData::DSEG7ClassicItalic_ttfSize, true },
        }};
        return files;
    }

    // Each row is built by its first reader, on its thread; the others stay unbuilt until they
    // are asked for. Read-only once built.
    struct FontRows
    {
        // One flag for each row, so building one font does not hold up the reader of another.
        std::array<std::once_flag, Fonts::numFonts> once;
        std::array<juce::Typeface::Ptr, Fonts::numFonts> typefaces;
        std::array<juce::Font, Fonts::numFonts> fonts;
        // Lets isBuilt ask about a row from any thread without building it.
        std::array<std::atomic<bool>, Fonts::numFonts> built {};
        // Threads building different rows write to different entries, but the problem list is
        // shared and needs this lock.
        std::mutex problemsLock;
        juce::StringArray problems;
    };

    FontRows& fontRows()
    {
        // Created on the first call, which C++ guards against several threads, so static objects
        // elsewhere may already use it while they are constructed.
        static FontRows rows;
        return rows;
    }

    // A reader that arrives while its row is being built waits in call_once and finds the typeface
    // and font complete when it returns.
    FontRows& builtRow (size_t row)
    {
        auto& rows = fontRows();

        std::call_once (rows.once[row], [&rows, row]
        {
            const auto& file = fontFiles()[row];
            // A negative size would become a huge size_t; held at 0 it is refused as too short.
            auto loaded = Fonts::loadTypeface (file.fileName, file.data, (size_t) juce::jmax (0, file.size),
                                               file.monospaced);
            rows.typefaces[row] = loaded.typeface;
            rows.fonts[row] = juce::Font (loaded.typeface);

            // A problem does not leave the row empty: the default typeface has been stored above.
            if (loaded.problem.isNotEmpty())
            {
                juce::Logger::writeToLog (loaded.problem);
                const std::lock_guard<std::mutex> lock (rows.problemsLock);
                rows.problems.add (loaded.problem);
            }

            // Set last, so true means that the typeface and the font are both in place.
            rows.built[row] = true;
        });

        return rows;
    }

   #if JUCE_LINUX || JUCE_BSD
    /** A typeface read in place from font file bytes that live as long as the program. JUCE's own
        keeps a private copy of the whole file; this one touches only the pages of the tables and
        glyphs it reads. Outlines, advances and kerning are read as JUCE's FreeType typeface reads
        them. Each has its own FreeType library, so typefaces may be made on any thread. */
    class InPlaceTypeface final : public juce::CustomTypeface
    {
    public:
        InPlaceTypeface (const void* data, size_t size)
        {
            // A step that fails leaves its pointer null, which the destructor and
            // loadGlyphIfPossible check. FreeType does not copy the bytes, so they must outlive
            // this object.
            if (FT_Init_FreeType (&library) != 0)
                library = nullptr;
            else if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
                face = nullptr;

            // A face without glyphs, a family name or a height stays nameless: it is not used.
            if (face != nullptr && face->num_glyphs > 0 && face->family_name != nullptr
                && face->ascender - face->descender != 0)
                setCharacteristics (face->family_name, face->style_name,
                                    (float) face->ascender / (float) (face->ascender - face->descender), L' ');
        }

        ~InPlaceTypeface() override
        {
            // The face goes first: closing the library also frees its faces, so the other order
            // would use a freed face.
            if (face != nullptr)
                FT_Done_Face (face);

            if (library != nullptr)
                FT_Done_FreeType (library);
        }

        // Called by juce::CustomTypeface for a character it has no glyph for yet. The base class
        // keeps what addGlyph and addKerningPair store, so a character loaded once is not read
        // from the file again.
        bool loadGlyphIfPossible (juce::juce_wchar character) override
        {
            if (face == nullptr || face->ascender - face->descender == 0)
                return false;

            // A character the font lacks gives index 0, the font's own missing-glyph shape.
            const auto glyphIndex = FT_Get_Char_Index (face, (FT_ULong) character);

            // Loaded without scaling or hinting, so the points stay in font units. A glyph that is
            // not an outline cannot become a path and is refused.
            if (FT_Load_Glyph (face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
                || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
                return false;

            // Scales the height from ascender to descender to 1. With ascender 1900 and descender
            // -500 the height is 2400, and an advance of 1200 becomes 0.5.
            const auto scale = 1.0f / (float) (face->ascender - face->descender);
            juce::Path shape;

            if (! outlineToPath (face->glyph->outline, scale, shape))
                return false;

            addGlyph (character, shape, (float) face->glyph->metrics.horiAdvance * scale);

            if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
                addKerning ((juce::uint32) character, glyphIndex);

            return true;
        }

    private:
        FT_Library library = nullptr;
        FT_Face face = nullptr;

        static bool outlineToPath (const FT_Outline& outline, float scaleX, juce::Path& shape)
        {
            // FreeType's y axis points up and JUCE's points down, so the sign changes.
            const auto scaleY = -scaleX;
            const auto point = [&outline, scaleX, scaleY] (int i)
            {
                return juce::Point<float> (scaleX * (float) outline.points[i].x, scaleY * (float) outline.points[i].y);
            };
            const auto tag = [&outline] (int i) { return FT_CURVE_TAG (outline.tags[i]); };

            for (int c = 0; c < outline.n_contours; ++c)
            {
                // The contours array holds the index of each contour's last point: with entries 3
                // and 7 the second contour runs from 4 to 7.
                const int startPoint = c == 0 ? 0 : outline.contours[c - 1] + 1;
                const int endPoint = outline.contours[c];

                for (int p = startPoint; p <= endPoint; ++p)
                {
                    const auto here = point (p);

                    if (p == startPoint)
                    {
                        // A contour that starts off the curve starts at the midpoint before it.
                        if (tag (p) == FT_CURVE_TAG_CONIC)
                        {
                            auto start = point (endPoint);

                            // If the last point lies on the curve, the contour starts right there;
                            // the midpoint is taken only between two off-curve points.
                            if (tag (endPoint) != FT_CURVE_TAG_ON)
                                start = (here + start) * 0.5f;

                            shape.startNewSubPath (start);
                        }
                        else
                        {
                            shape.startNewSubPath (here);
                        }
                    }

                    if (tag (p) == FT_CURVE_TAG_ON)
                    {
                        // The first point has already opened the sub-path and needs no line.
                        if (p != startPoint)
                            shape.lineTo (here);
                    }
                    else if (tag (p) == FT_CURVE_TAG_CONIC)
                    {
                        const int next = p == endPoint ? startPoint : p + 1;
                        auto end = point (next);

                        // Two conic control points in a row imply a curve point halfway between
                        // them, and the second one is left for the next round. Otherwise the next
                        // point ends this curve and is skipped. For on, conic, conic, on at 0 to
                        // 3, the first curve ends between 1 and 2 and the second at 3.
                        if (tag (next) == FT_CURVE_TAG_CONIC)
                            end = (here + end) * 0.5f;
                        else
                            ++p;

                        shape.quadraticTo (here, end);
                    }
                    else if (tag (p) == FT_CURVE_TAG_CUBIC)
                    {
                        const int next1 = p + 1;
                        // When the second control point is the contour's last, the curve ends at
                        // the start point.
                        const int next2 = p == endPoint - 1 ? startPoint : p + 2;

                        // A cubic curve needs two control points and an end point on the curve.
                        // The range test comes first, so no tag beyond the contour is read, and a
                        // broken outline makes the whole glyph fail.
                        if (p >= endPoint || tag (next1) != FT_CURVE_TAG_CUBIC || tag (next2) != FT_CURVE_TAG_ON)
                            return false;

                        shape.cubicTo (here, point (next1), point (next2));
                        // Together with the loop's own step this passes the second control point
                        // and the end point: from 4 it goes on at 7.
                        p += 2;
                    }
                }

                shape.closeSubPath();
            }

            return true;
        }

        // Pairs this glyph, on the left, with each character in the font's map, so the cost of
        // loading a glyph grows with the size of that map.
        void addKerning (juce::uint32 character, FT_UInt glyphIndex)
        {
            const auto height = (float) (face->ascender - face->descender);
            FT_UInt rightGlyphIndex = 0;
            auto rightCharacter = FT_Get_First_Char (face, &rightGlyphIndex);

            // FreeType reports the end of the character map with glyph index 0.
            while (rightGlyphIndex != 0)
            {
                FT_Vector kerning {};

                // Divided by the same height as the advances, so both share one unit: -120 at a
                // height of 2400 becomes -0.05. Pairs without kerning are not stored.
                if (FT_Get_Kerning (face, glyphIndex, rightGlyphIndex, FT_KERNING_UNSCALED, &kerning) == 0 && kerning.x != 0)
                    addKerningPair ((juce::juce_wchar) character, (juce::juce_wchar) rightCharacter, (float) kerning.x / height);

                rightCharacter = FT_Get_Next_Char (face, rightCharacter, &rightGlyphIndex);
            }
        }
    };
   #endif

    // TrueType or OpenType font file data, by its first four bytes.
    bool hasFontFileTag (const void* data, size_t size)
    {
        // Too short for a font header; this also keeps the four-byte read below within the data.
        if (data == nullptr || size < 12)
            return false;

        // Font files store numbers with the high byte first, so the comparison holds whatever the
        // machine's byte order. Other tags, such as that of a font collection, are refused.
        const auto tag = juce::ByteOrder::bigEndianInt (data);
        return tag == 0x00010000 || tag == 0x74727565 /* true */ || tag == 0x4F54544F /* OTTO */;
    }

    size_t checkedRow (int row) noexcept
    {
        // A debug build stops here on a bad row; otherwise the nearest row is used, so -1 reads
        // row 0.
        jassert (row >= 0 && row < Fonts::numFonts);
        return (size_t) juce::jlimit (0, Fonts::numFonts - 1, row);
    }
} // namespace

juce::Typeface::Ptr Fonts::TypefaceRef::get() const
{
    const auto r = checkedRow (row);
    return builtRow (r).typefaces[r];
}

// The reference points into the static rows, which do not change once built, so callers may hold
// it while the program runs.
const juce::Font& Fonts::FontRef::get() const
{
    const auto r = checkedRow (row);
    return builtRow (r).fonts[r];
}

juce::StringArray Fonts::getLoadProblems()
{
    // Builds the rows nobody has asked for yet, since their problems would otherwise be missing.
    // The first call can therefore be slow.
    for (size_t row = 0; row < (size_t) numFonts; ++row)
        builtRow (row);

    auto& rows = fontRows();
    const std::lock_guard<std::mutex> lock (rows.problemsLock);
    return rows.problems;
}

bool Fonts::isBuilt (int row) noexcept
{
    // Reads the flag only and never starts a build.
    return fontRows().built[checkedRow (row)].load();
}

// Uses none of the shared rows. The problem text is empty on success. On Linux and BSD the data is
// read in place and must outlive the typeface.
Fonts::Loaded Fonts::loadTypeface (const juce::String& fileName, const void* data, size_t size, bool monospaced)
{
    juce::Typeface::Ptr typeface;

    // Data with another tag never reaches a font parser; the pointer stays null and the default
    // font is used.
    if (hasFontFileTag (data, size))
       #if JUCE_LINUX || JUCE_BSD
        typeface = new InPlaceTypeface (data, size);
       #else
        typeface = juce::Typeface::createSystemTypefaceFor (data, size);
       #endif

    // A typeface that could not read its data has no name (and no glyphs).
    if (typeface != nullptr && typeface->getName().isNotEmpty())
        return { typeface, {} };

    const auto fallbackName = monospaced ? juce::Font::getDefaultMonospacedFontName()
                                         : juce::Font::getDefaultSansSerifFontName();
    auto fallback = juce::Typeface::createSystemTypefaceFor (juce::Font (fallbackName, 14.0f, juce::Font::plain));

    // If the system has no typeface for the default name, the one behind JUCE's plain default font
    // is taken.
    if (fallback == nullptr)
        fallback = juce::Font (14.0f).getTypefacePtr();

    return { fallback, "The font " + fileName + " could not be loaded; the default "
                           + (monospaced ? juce::String ("monospaced") : juce::String ("sans-serif"))
                           + " font is used in its place." };
}

} // namespace kv
