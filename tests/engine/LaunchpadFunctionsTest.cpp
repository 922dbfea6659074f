/*
 * Checks how a MIDI message becomes a LaunchpadEvent under the controller type and keyboard part
 * kept in the settings tree. A LaunchpadFunctions is built on a juce::ValueTree, fed through
 * getLaunchpadEvent and judged by the type, index and velocity it returns. In the keyboard layout
 * data also flows back: a part key changes the decoder's part and then kbdPartNo in the tree, at
 * once on the test's own thread but by way of the message loop when another thread did the
 * decoding. Tests of that second path therefore join the thread first and pump messages
 * afterwards.
 */
#include "engine/LaunchpadFunctions.h"
#include "state/Ids.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

struct DecodeRow
{
    const char* shows;
    std::vector<juce::uint8> bytes;
    // As the rows use it: 1 is no event, 2 and 3 are pad press and release, 4 and 5 the same for
    // top buttons, 6 and 7 for side buttons.
    int type;
    // Pads count row by row from the top left, 0 to 63, and buttons from 0 to 7. A code without a
    // mapping gives -1, while a message kind or a part that is not decoded at all leaves 0.
    int index;
    int velocity;
};

// Rows grouped by the settings they are decoded under.
struct Layout
{
    const char* name;
    int launchpadType;
    int keyboardPart;                 // "kbdPartNo" before the message
    std::vector<DecodeRow> rows;
};

// Raw bytes let a row fix the status byte, channel included: 0x95 is a note on for channel 6.
juce::MidiMessage messageFrom (const std::vector<juce::uint8>& bytes)
{
    return juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size()));
}

TEST (LaunchpadFunctions, decodesEveryLayoutThroughItsTables)
{
    // On the pad grid the tens digit of a note is the row from the bottom and the ones digit the
    // column: 81 gives (8 - 8) * 8 + 1 - 1 = 0, and 18 gives (8 - 1) * 8 + 8 - 1 = 63. On the
    // keyboard the white keys are the pads, so 36 is 0 and 38 is 1, and each part adds 32: key 36
    // is pad 32 in part 1 and would be 64, one past the last pad, in part 2.
    const std::vector<Layout> layouts {
        { "Launchpad X/Pro/MK3", 3, 0, {
            { "top-left pad press", { 0x90, 81, 100 }, 2, 0, 100 },
            { "note on with velocity 0 is a pad release", { 0x90, 18, 0 }, 3, 63, 0 },
            { "note off with release velocity is still a pad release", { 0x80, 81, 64 }, 3, 0, 64 },
            { "pad notes are read on any channel", { 0x95, 11, 5 }, 2, 56, 5 },
            { "controller 91 presses the leftmost top button", { 0xB0, 91, 127 }, 4, 0, 0 },
            { "controller 98 value 0 releases the rightmost top button", { 0xB0, 98, 0 }, 5, 7, 0 },
            { "Pro top row: controller 111 is button 7", { 0xB0, 111, 1 }, 4, 7, 0 },
            { "Pro top row: controller 104 is button 0", { 0xB2, 104, 30 }, 4, 0, 0 },
            { "controller 89 presses the top side button", { 0xB0, 89, 127 }, 6, 0, 0 },
            { "controller 19 value 0 releases the bottom side button", { 0xB0, 19, 0 }, 7, 7, 0 },
            { "side button as a note", { 0x90, 89, 127 }, 6, 0, 0 },
            { "a note off with velocity on a side note counts as a press", { 0x80, 49, 64 }, 6, 4, 0 },
            { "an unmapped note reports its code and velocity", { 0x90, 10, 77 }, 1, -1, 77 },
            { "an unmapped controller reports its code without velocity", { 0xB0, 90, 127 }, 1, -1, 0 },
            { "controller 127 lies past the table: no event", { 0xB0, 127, 127 }, 1, -1, 0 },
            { "note 127 lies past the table: no event", { 0x90, 127, 60 }, 1, -1, 60 },
            { "a program change is no event", { 0xC0, 5 }, 1, 0, 0 },
            { "a pitch bend is no event", { 0xE0, 0, 64 }, 1, 0, 0 },
        } },
        { "layout 2", 2, 0, {
            { "decodes like layout 3", { 0x90, 88, 1 }, 2, 7, 1 },
        } },
        { "no controller", 1, 0, {
            { "pad notes are ignored", { 0x90, 81, 100 }, 1, 0, 0 },
            { "controllers are ignored", { 0xB0, 91, 127 }, 1, 0, 0 },
        } },
        { "keyboard, part 0", 4, 0, {
            { "lowest C plays pad 0", { 0x90, 36, 90 }, 2, 0, 90 },
            { "highest white key plays pad 31", { 0x90, 89, 10 }, 2, 31, 10 },
            { "note off releases", { 0x80, 38, 40 }, 3, 1, 40 },
            { "first black top key with velocity 0 releases button 0", { 0x90, 42, 0 }, 5, 0, 0 },
            { "last side key presses button 7 with its velocity", { 0x90, 82, 50 }, 6, 7, 50 },
            { "a top key press keeps its velocity", { 0x90, 58, 20 }, 4, 7, 20 },
            { "a black key outside the groups is no event", { 0x90, 90, 20 }, 1, -1, 20 },
            { "notes below the range are no event", { 0x90, 35, 20 }, 1, -1, 20 },
            { "controllers are not decoded", { 0xB0, 91, 127 }, 1, 0, 0 },
        } },
        { "keyboard, part 1", 4, 1, {
            { "lowest C plays pad 32", { 0x90, 36, 90 }, 2, 32, 90 },
            { "highest white key plays pad 63", { 0x90, 89, 10 }, 2, 63, 10 },
        } },
        { "keyboard, a stored part 2", 4, 2, {
            { "would point past the grid: no event", { 0x90, 36, 90 }, 1, 0, 90 },
        } },
        { "keyboard, a negative stored part", 4, -1, {
            { "is no event either", { 0x90, 36, 90 }, 1, 0, 90 },
        } },
    };

    for (const auto& layout : layouts)
    {
        for (const auto& row : layout.rows)
        {
            SCOPED_TRACE (std::string (layout.name) + ": " + row.shows);

            // A new tree and decoder for each row, so a part or type set by one row cannot leak
            // into the next.
            juce::ValueTree settings ("settings");
            settings.setProperty (id_launchpadType, layout.launchpadType, nullptr);
            settings.setProperty (id_kbdPartNo, layout.keyboardPart, nullptr);
            // Built after the properties are set: no change notification follows, so the decoder
            // has to pick the values up on construction.
            LaunchpadFunctions decoder (settings);

            // 37 is an arbitrary position that must come back unchanged, also when the message is
            // no event.
            const auto event = decoder.getLaunchpadEvent (messageFrom (row.bytes), 37);

            EXPECT_EQ (event.type, row.type);
            EXPECT_EQ (event.index, row.index);
            EXPECT_EQ (event.velocity, row.velocity);
            EXPECT_EQ (event.samplePos, 37);
        }
    }
}

TEST (LaunchpadFunctions, keyboardPartKeysSwitchThePartOnPressAndRelease)
{
    struct Step
    {
        const char* shows;
        std::vector<juce::uint8> bytes;
        int type;
        int index;
        // Checked after each step, so the white keys are also shown to leave the part alone.
        int partAfter;
    };

    // The steps share one decoder and depend on their order: key 36 gives 0 + 32 = 32 in the third
    // step only because the first one chose part 1. A part key reports type 8 and index 300 plus
    // its part.
    const std::vector<Step> steps {
        { "D sharp selects part 1", { 0x90, 39, 100 }, 8, 301, 1 },
        { "its release also sets part 1", { 0x80, 39, 0 }, 8, 301, 1 },
        { "the next white key plays the lower half", { 0x90, 36, 90 }, 2, 32, 1 },
        { "C sharp of the top octave selects part 0", { 0x90, 85, 1 }, 8, 300, 0 },
        { "the same key now plays the upper half", { 0x90, 36, 90 }, 2, 0, 0 },
        { "D sharp of the middle octave is a part key too", { 0x90, 63, 9 }, 8, 301, 1 },
    };

    juce::ValueTree settings ("settings");
    settings.setProperty (id_launchpadType, 4, nullptr);
    LaunchpadFunctions decoder (settings);

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.shows);
        const auto event = decoder.getLaunchpadEvent (messageFrom (s.bytes), 0);
        EXPECT_EQ (event.type, s.type);
        EXPECT_EQ (event.index, s.index);
        // Read without pumping messages, so on this thread the part has to be in the tree by the
        // time getLaunchpadEvent returns.
        EXPECT_EQ (static_cast<int> (settings.getProperty (id_kbdPartNo)), s.partAfter);
    }
}

TEST (LaunchpadFunctions, keyboardPartChangedOnTheAudioThreadReachesTheSettingsOnTheMessageThread)
{
    juce::ValueTree settings ("settings");
    settings.setProperty (id_launchpadType, 4, nullptr);
    LaunchpadFunctions decoder (settings);

    LaunchpadEvent partEvent;
    std::thread audio ([&] { partEvent = decoder.getLaunchpadEvent (juce::MidiMessage::noteOn (1, 39, (juce::uint8) 100), 0); });
    // The join makes partEvent readable here and guarantees that the part key has been decoded
    // before the checks.
    audio.join();

    EXPECT_EQ (partEvent.type, 8);
    EXPECT_FALSE (settings.hasProperty (id_kbdPartNo)) << "the settings tree is not written off the message thread";
    EXPECT_EQ (decoder.getLaunchpadEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 1), 0).index, 32)
        << "the new part plays at once";

    // The message thread, woken, picks the change up.
    velmor::test::pumpMessagesUntil ([&] { return settings.hasProperty (id_kbdPartNo); });

    // The default of -1 keeps a property that is still absent from looking like a stored part 0.
    EXPECT_EQ (static_cast<int> (settings.getProperty (id_kbdPartNo, -1)), 1);
}

// The message thread writes the part the audio thread decoded; while that write is under way the audio
// thread decodes a newer part. The write's echo through the settings listener must not bring
// the older part back.
TEST (LaunchpadFunctions, theNewestKeyboardPartWinsOverTheEchoOfAnOlderOne)
{
    juce::ValueTree settings ("settings");
    settings.setProperty (id_launchpadType, 4, nullptr);
    LaunchpadFunctions decoder (settings);

    // Stands in for the audio thread at the worst moment: it runs inside the write of part 1 and
    // has part 0 decoded before the decoder's own listener hears of that write.
    struct NewerPartDuringWrite : juce::ValueTree::Listener
    {
        explicit NewerPartDuringWrite (LaunchpadFunctions& d) : decoder (d) {}

        // Added after the decoder, so JUCE calls it before the decoder's own listener.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            if (property != id_kbdPartNo || ! armed)
                return;

            // Cleared before the thread starts, because the later write of part 0 calls this
            // listener again and must not start another round.
            armed = false;
            std::thread audio ([this] { decoder.getLaunchpadEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 100), 0); });
            // Waiting here fixes the order: part 0 is decoded before this callback returns and the
            // echo of part 1 travels on to the decoder.
            audio.join();
        }

        LaunchpadFunctions& decoder;
        bool armed = true;
    } newerPart (decoder);

    settings.addListener (&newerPart);

    std::thread audio ([&] { decoder.getLaunchpadEvent (juce::MidiMessage::noteOn (1, 39, (juce::uint8) 100), 0); });
    audio.join();

    velmor::test::pumpMessagesUntil ([&] { return settings.hasProperty (id_kbdPartNo); });

    // Removed before the ASSERT, which may leave the test early, since the tree outlives newerPart
    // and keeps only a pointer to it.
    settings.removeListener (&newerPart);
    ASSERT_FALSE (newerPart.armed) << "the message thread wrote the first part";
    EXPECT_EQ (decoder.getLaunchpadEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 1), 0).index, 0)
        << "part 0, decoded last, plays at once";
}

TEST (LaunchpadFunctions, anAbsurdStoredKeyboardPartGivesNoPadsInsteadOfOverflowing)
{
    // 67108864 is 2^26, and times 32 pads it makes 2^31, one more than an int can hold. The others
    // are the largest int, a double and a digit string far beyond int, and a plain negative.
    for (const auto& stored : { juce::var (67108864), juce::var (2147483647), juce::var (1e300), juce::var (-5),
                                juce::var ("99999999999999999999") })
    {
        SCOPED_TRACE (stored.toString());
        juce::ValueTree settings ("settings");
        settings.setProperty (id_launchpadType, 4, nullptr);
        settings.setProperty (id_kbdPartNo, stored, nullptr);
        LaunchpadFunctions decoder (settings);

        EXPECT_EQ (decoder.getLaunchpadEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 1), 0).type, 1);

        // JUCE notifies listeners only when a value really changes, so the part goes to 0 first to
        // make storing the same value again a change.
        settings.setProperty (id_kbdPartNo, 0, nullptr);
        settings.setProperty (id_kbdPartNo, stored, nullptr); // through the listener too
        EXPECT_EQ (decoder.getLaunchpadEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 1), 0).type, 1);
    }
}

TEST (LaunchpadFunctions, followsSettingChangesWithoutReadingTheTreePerMessage)
{
    juce::ValueTree settings ("settings");
    LaunchpadFunctions decoder (settings);
    const auto press = juce::MidiMessage::noteOn (1, 81, (juce::uint8) 100);

    EXPECT_EQ (decoder.getLaunchpadEvent (press, 0).type, 1) << "absent launchpadType means no controller";

    // Set after construction, so this value can reach the decoder only as a change to the tree.
    settings.setProperty (id_launchpadType, 3, nullptr);
    EXPECT_EQ (decoder.getLaunchpadEvent (press, 0).type, 2);

    settings.setProperty (id_launchpadType, 4, nullptr);
    settings.setProperty (id_kbdPartNo, 1, nullptr);
    EXPECT_EQ (decoder.getLaunchpadEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 1), 0).index, 32);

    // A whole new settings tree assigned over the old one is followed too.
    juce::ValueTree replacement ("settings");
    replacement.setProperty (id_launchpadType, 3, nullptr);
    settings = replacement;
    EXPECT_EQ (decoder.getLaunchpadEvent (press, 0).type, 2);
}

TEST (LaunchpadFunctions, tablesMapEveryProgrammerPadOnce)
{
    juce::ValueTree settings ("settings");
    LaunchpadFunctions decoder (settings);

    // Counts how many codes lead to each pad. A count of 0 exposes a pad that cannot be played, a
    // count of 2 a duplicate entry.
    const auto expectEachPadOnce = [] (const std::array<int, LaunchpadFunctions::tableSize>& table, int pads,
                                       const char* name)
    {
        std::vector<int> seen (static_cast<size_t> (pads), 0);
        // Entries outside 0 to pads - 1 are passed over, because a table has an entry for each
        // code and many codes are not pads.
        for (int code : table)
            if (code >= 0 && code < pads)
                ++seen[static_cast<size_t> (code)];

        for (int pad = 0; pad < pads; ++pad)
            EXPECT_EQ (seen[static_cast<size_t> (pad)], 1) << name << " pad " << pad;
    };

    expectEachPadOnce (decoder.noteTable, 64, "programmer");
    // 32 rather than 64, as this table covers one part and the decoder adds the part's offset.
    expectEachPadOnce (decoder.keyboardTable, 32, "keyboard");
}

} // namespace
