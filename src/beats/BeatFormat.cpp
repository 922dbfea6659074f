/*
 * Reads beat values of loose types and converts step data between its stored forms and rows of
 * cells. The read functions share one lookup that treats a void value as missing, then convert
 * what they find, limited to the range of int. Step data is a list of cell values and runs of
 * empty cells, or a hexadecimal mask; the older text track puts a note before such a mask. Masks
 * are spread into cells first, and encodeRow() turns those into the list form. The noexcept
 * decoders write into an array of the caller's.
 */
#include "beats/BeatFormat.h"

#include "state/SafeJson.h"

#include <cmath>
#include <limits>

namespace BeatFormat
{
    namespace
    {
        constexpr auto intMin = std::numeric_limits<int>::min();
        constexpr auto intMax = std::numeric_limits<int>::max();

        int saturate (juce::int64 value) noexcept
        {
            return (int) juce::jlimit ((juce::int64) intMin, (juce::int64) intMax, value);
        }

        // The limits are tested before the cast, since casting a double outside the range of int
        // is undefined. What remains is cut towards zero: 2.9 gives 2.
        int saturate (double value) noexcept
        {
            if (std::isnan (value))
                return 0;

            if (value <= (double) intMin)
                return intMin;

            if (value >= (double) intMax)
                return intMax;

            return (int) value;
        }

        // Leading blanks, an optional minus sign, then digits; saturating instead of wrapping.
        int leadingInteger (const juce::String& text) noexcept
        {
            auto p = text.getCharPointer().findEndOfWhitespace();
            const bool negative = *p == '-';

            if (negative)
                ++p;

            juce::int64 magnitude = 0;

            // The cap of 2147483648 keeps long texts from overflowing and is one above the largest
            // int, so that "-2147483648" still comes out exactly. Without the minus sign
            // saturate() lowers it to 2147483647.
            for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
                magnitude = juce::jmin (magnitude * 10 + (c - '0'), (juce::int64) intMax + 1);

            return saturate (negative ? -magnitude : magnitude);
        }

        // The pointer leads into the object's own properties, so it holds only while they stay
        // unchanged. A JSON null is void and counts as missing.
        const juce::var* find (const juce::var& object, const juce::Identifier& key) noexcept
        {
            if (auto* o = object.getDynamicObject())
                if (auto* value = o->getProperties().getVarPointer (key); value != nullptr && ! value->isVoid())
                    return value;

            return nullptr;
        }
    }

    int toInt (const juce::var& value) noexcept
    {
        return SafeJson::toInt (value);
    }

    bool toBool (const juce::var& value) noexcept
    {
        // Text counts by its leading integer or the word "true": "2" is true, while "0.5" is false
        // although the number 0.5 is true.
        if (value.isString())
            return leadingInteger (value.toString()) != 0 || value.toString().trim().equalsIgnoreCase ("true");

        if (value.isDouble())
            return (double) value != 0.0;

        return (bool) value;
    }

    bool hasValue (const juce::var& object, const juce::Identifier& key) noexcept
    {
        return find (object, key) != nullptr;
    }

    int readInt (const juce::var& object, const juce::Identifier& key, int fallback) noexcept
    {
        const auto* value = find (object, key);
        // The fallback stands in for a missing key only; a value of an odd type is converted.
        return value != nullptr ? toInt (*value) : fallback;
    }

    int readRounded (const juce::var& object, const juce::Identifier& key, int fallback) noexcept
    {
        const auto* value = find (object, key);

        if (value == nullptr)
            return fallback;

        // Only a double is rounded, so 99.6 gives 100; other types take the same way as in
        // readInt().
        return value->isDouble() ? saturate (std::round ((double) *value)) : toInt (*value);
    }

    bool readBool (const juce::var& object, const juce::Identifier& key, bool fallback) noexcept
    {
        const auto* value = find (object, key);
        return value != nullptr ? toBool (*value) : fallback;
    }

    juce::String readText (const juce::var& object, const juce::Identifier& key, const juce::String& fallback)
    {
        const auto* value = find (object, key);
        return value != nullptr ? value->toString() : fallback;
    }

    //==============================================================================
    void decodeSteps (const juce::var& stepData, int* cells, int numCells) noexcept
    {
        std::fill (cells, cells + numCells, 0);

        const auto* list = stepData.getArray();

        if (list == nullptr)
            return;

        // Wider than int, as a run value near 2147483647 added to a position could overflow one.
        juce::int64 next = 0;

        // Every element fills at least one cell, so at most numCells elements are read.
        for (const auto& element : *list)
        {
            if (next >= numCells)
                break;

            const auto value = toInt (element);

            // A value below firstRunValue fills one cell, 0 included. From there on it skips cells
            // that were cleared above: firstRunValue skips one, firstRunValue + 2 skips three.
            if (value < firstRunValue)
                cells[next++] = value;
            else
                next += (juce::int64) value - (firstRunValue - 1);
        }
    }

    // The reverse of decodeSteps(): the cells 0, 0, 0, v, 0 become firstRunValue + 2, v. Empty
    // cells at the end are not written, so an empty row gives an empty list. Cell values must lie
    // below firstRunValue, or they would read back as runs.
    juce::var encodeRow (const int* cells, int numCells)
    {
        juce::Array<juce::var> out;
        int pendingEmpty = 0;

        for (int i = 0; i < numCells; ++i)
        {
            if (cells[i] == 0)
            {
                ++pendingEmpty;
                continue;
            }

            if (pendingEmpty > 0)
                out.add ((firstRunValue - 1) + pendingEmpty);

            pendingEmpty = 0;
            out.add (cells[i]);
        }

        return out;
    }

    namespace
    {
        // Reads up to maxChars characters, skipping those that are not hexadecimal digits.
        juce::uint32 parseHex (juce::String::CharPointerType& p, int maxChars) noexcept
        {
            juce::uint32 value = 0;

            // Skipped characters count towards maxChars too. The pointer moves on for the caller,
            // and beyond eight digits the earliest ones are shifted out.
            for (int i = 0; i < maxChars && ! p.isEmpty(); ++i, ++p)
                if (const auto digit = juce::CharacterFunctions::getHexDigitValue (*p); digit >= 0)
                    value = (value << 4) | (juce::uint32) digit;

            return value;
        }

        void maskToCells (juce::uint32 mask, int* cells, int numCells) noexcept
        {
            std::fill (cells, cells + numCells, 0);

            // Bit n sets cell 2n and the odd cells stay empty: mask 5 has bits 0 and 2, so it
            // fills cells 0 and 4.
            for (int step = 0; step < maxSteps && 2 * step < numCells; ++step)
                if ((mask >> step) & 1u)
                    cells[2 * step] = hitVelocity;
        }
    }

    juce::uint32 parseStepMask (const juce::String& hexText) noexcept
    {
        auto p = hexText.getCharPointer();
        // Reads the text to its end, so of a longer one the last eight digits count.
        return parseHex (p, std::numeric_limits<int>::max());
    }

    juce::var expandStepMask (const juce::String& hexText)
    {
        int cells[cellsPerRow];
        maskToCells (parseStepMask (hexText), cells, cellsPerRow);
        return encodeRow (cells, cellsPerRow);
    }

    juce::var stepDataOf (const juce::var& stepData)
    {
        // Returned without a deep copy: a caller that wants to change the list has to clone it.
        if (stepData.isArray())
            return stepData;

        if (stepData.isString())
            return expandStepMask (stepData.toString());

        return juce::Array<juce::var>();
    }

    void decodeStepData (const juce::var& stepData, int* cells, int numCells) noexcept
    {
        // Fills the cells straight from the mask, without building a list in between.
        if (stepData.isString())
            maskToCells (parseStepMask (stepData.toString()), cells, numCells);
        else
            decodeSteps (stepData, cells, numCells);
    }

    int decodeLegacyTrack (const juce::String& text, int* cells, int numCells) noexcept
    {
        auto p = text.getCharPointer();
        // The note has to be read first, as the mask starts where it stops. "2400000011" gives
        // note 36 and mask 17, whose bits 0 and 4 fill cells 0 and 8; text after the ten
        // characters is ignored.
        const auto note = (int) parseHex (p, 2);
        maskToCells (parseHex (p, 8), cells, numCells);
        return note;
    }

    LegacyTrack readLegacyTrack (const juce::String& text)
    {
        int cells[cellsPerRow];
        LegacyTrack track;
        track.note = decodeLegacyTrack (text, cells, cellsPerRow);
        // For the mask 17 the list is hitVelocity, firstRunValue + 6 for the seven empty cells
        // between, then hitVelocity.
        track.stepData = encodeRow (cells, cellsPerRow);
        return track;
    }
}
