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
        std::array<std::once_flag, Fonts::numFonts> once;
        std::array<juce::Typeface::Ptr, Fonts::numFonts> typefaces;
        std::array<juce::Font, Fonts::numFonts> fonts;
        std::array<std::atomic<bool>, Fonts::numFonts> built {};
        std::mutex problemsLock;
        juce::StringArray problems;
    };

    FontRows& fontRows()
    {
        static FontRows rows;
        return rows;
    }

    FontRows& builtRow (size_t row)
    {
        auto& rows = fontRows();

        std::call_once (rows.once[row], [&rows, row]
        {
            const auto& file = fontFiles()[row];
            auto loaded = Fonts::loadTypeface (file.fileName, file.data, (size_t) juce::jmax (0, file.size),
                                               file.monospaced);
            rows.typefaces[row] = loaded.typeface;
            rows.fonts[row] = juce::Font (loaded.typeface);

            if (loaded.problem.isNotEmpty())
            {
                juce::Logger::writeToLog (loaded.problem);
                const std::lock_guard<std::mutex> lock (rows.problemsLock);
                rows.problems.add (loaded.problem);
            }

            rows.built[row] = true;
        });

        return rows;
    }

    // JUCE's FreeType reader dereferences a face that failed to open, so data is checked first.
    bool isReadableFontData (const void* data, size_t size)
    {
        if (data == nullptr || size < 12)
            return false;

        const auto* bytes = static_cast<const juce::uint8*> (data);
        const auto tag = juce::ByteOrder::bigEndianInt (bytes);

        if (tag != 0x00010000 && tag != 0x74727565 /* true */ && tag != 0x4F54544F /* OTTO */)
            return false;

       #if JUCE_LINUX || JUCE_BSD
        FT_Library library = nullptr;

        if (FT_Init_FreeType (&library) != 0)
            return false;

        FT_Face face = nullptr;
        const bool opened = FT_New_Memory_Face (library, bytes, (FT_Long) size, 0, &face) == 0
                              && face != nullptr && face->num_glyphs > 0 && face->family_name != nullptr;
        if (face != nullptr)
            FT_Done_Face (face);

        FT_Done_FreeType (library);
        return opened;
       #else
        return true;
       #endif
    }

    size_t checkedRow (int row) noexcept
    {
        jassert (row >= 0 && row < Fonts::numFonts);
        return (size_t) juce::jlimit (0, Fonts::numFonts - 1, row);
    }
} // namespace

juce::Typeface::Ptr Fonts::TypefaceRef::get() const
{
    const auto r = checkedRow (row);
    return builtRow (r).typefaces[r];
}

const juce::Font& Fonts::FontRef::get() const
{
    const auto r = checkedRow (row);
    return builtRow (r).fonts[r];
}

juce::StringArray Fonts::getLoadProblems()
{
    for (size_t row = 0; row < (size_t) numFonts; ++row)
        builtRow (row);

    auto& rows = fontRows();
    const std::lock_guard<std::mutex> lock (rows.problemsLock);
    return rows.problems;
}

bool Fonts::isBuilt (int row) noexcept
{
    return fontRows().built[checkedRow (row)].load();
}

Fonts::Loaded Fonts::loadTypeface (const juce::String& fileName, const void* data, size_t size, bool monospaced)
{
    juce::Typeface::Ptr typeface;

    if (isReadableFontData (data, size))
        typeface = juce::Typeface::createSystemTypefaceFor (data, size);

    // A typeface that could not read its data has no name (and no glyphs).
    if (typeface != nullptr && typeface->getName().isNotEmpty())
        return { typeface, {} };

    const auto fallbackName = monospaced ? juce::Font::getDefaultMonospacedFontName()
                                         : juce::Font::getDefaultSansSerifFontName();
    auto fallback = juce::Typeface::createSystemTypefaceFor (juce::Font (fallbackName, 14.0f, juce::Font::plain));

    if (fallback == nullptr)
        fallback = juce::Font (14.0f).getTypefacePtr();

    return { fallback, "The font " + fileName + " could not be loaded; the default "
                           + (monospaced ? juce::String ("monospaced") : juce::String ("sans-serif"))
                           + " font is used in its place." };
}

} // namespace kv
