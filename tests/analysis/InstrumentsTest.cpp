/*
 * Pins the mapping from a sound's type number to an instrument code, and from that code to its
 * name and display name. Table rows cover chosen types and the fallbacks, a loop walks the types
 * from 1 to stLastType, and a last test checks the order of the instrumentNames list. Code 48 is
 * the exception in all of them: types map to it, yet it has no name.
 */
#include "analysis/Instruments.h"
#include "analysis/SampleTypes.h"
#include "TableCases.h"

#include <gtest/gtest.h>

namespace
{
using analysis_test::forEachRow;

struct InstrumentCase
{
    const char* what;
    int type;
    int code;
    const char* name;
    const char* displayName;
};

TEST (Instruments, CategoryOfType)
{
    const std::vector<InstrumentCase> cases {
        { "kick", 3, 1, "Kick", "Kick" },
        { "brushed kick shares the kick category", 36, 1, "Kick", "Kick" },
        { "djembe has a code without a name", 30, 48, "", "Unknown" },
        { "vibraslap also maps to the unnamed code", 90, 48, "", "Unknown" },
        { "no type is Other", 0, 0, "Other", "Other" },
        { "above the types is Other", 107, 0, "Other", "Other" },
        { "negative type is Other", -1, 0, "Other", "Other" },
        { "instrument type is Other", 13, 0, "Other", "Other" },
        { "music type is Other", 42, 0, "Other", "Other" },
        { "vocal chop", 106, 193, "Vocal FX/Chop", "Vocal FX/Chop" },
        { "crowd", 105, 210, "Crowd/Atmosphere", "Crowd/Atmosphere" },
    };

    // The names are looked up from the returned code, not from the row's, so a row tests the whole
    // path: type 36 gives code 1, and code 1 gives "Kick".
    forEachRow (cases, [] (const InstrumentCase& c)
    {
        const auto code = getInstrumentForType (c.type);
        EXPECT_EQ (code, c.code);
        EXPECT_EQ (getInstrumentName (code), juce::String (c.name));
        EXPECT_EQ (getInstrumentDisplayName (code), juce::String (c.displayName));
    });
}

TEST (Instruments, EveryTypeHasANamedCodeOrTheUnnamedPercussionCode)
{
    // Starts at 1 because type 0 means no type and falls to Other.
    for (int type = 1; type <= stLastType; ++type)
    {
        const auto code = getInstrumentForType (type);
        EXPECT_TRUE (code == 48 || getInstrumentName (code).isNotEmpty()) << "type " << type;
    }
}

TEST (Instruments, DisplayOrderIsNotCodeOrder)
{
    const auto position = [] (const char* name)
    {
        for (size_t i = 0; i < instrumentNames.size(); ++i)
            if (juce::String (instrumentNames[i].name) == name)
                return (int) i;

        // With -1 for a missing name, the adjacency check below fails even when both names are
        // gone, since -1 is not -1 + 1.
        return -1;
    };

    EXPECT_EQ (position ("Drums Full"), position ("Block") + 1) << "drum groups follow the percussion";
    EXPECT_LT (position ("Keys"), position ("Organ")) << "Keys (102) before Organ (101)";
    EXPECT_LT (position ("Vocal Lead"), position ("Vocal Pad/Backing"));
    EXPECT_EQ (position ("Other"), (int) instrumentNames.size() - 1) << "Other comes last";
    EXPECT_TRUE (getInstrumentName (48).isEmpty()) << "no list item for the unnamed code";
}
} // namespace
