/*
 * Checks three note helpers of Tools against fixed values, mostly at the ends of their ranges, and
 * registers itself through a static instance.
 */
#include "diagnostics/ToolsTest.h"

#include "analysis/Tools.h"

ToolsTest::ToolsTest()
    : juce::UnitTest ("Modules/Tools testing", juce::String())
{
}

void ToolsTest::runTest()
{
    beginTest ("getNoteName");
    expectEquals (Tools::midiNotes.at (0), juce::String ("C"), juce::String());
    expectEquals (Tools::midiNotes.at (10), juce::String ("A#"), juce::String());
    expectEquals (Tools::midiNotes.at (11), juce::String ("B"), juce::String());
    expectEquals (Tools::midiNotes.at (7), juce::String ("G"), juce::String());

    beginTest ("getScaleNo");
    // The expected number is the note divided by 12, rounded down, less 1: notes 0 to 11 give -1,
    // and 108 gives 9 - 1 = 8.
    expectEquals (Tools::getScale (0), -1, juce::String());
    expectEquals (Tools::getScale (11), -1, juce::String());
    expectEquals (Tools::getScale (12), 0, juce::String());
    expectEquals (Tools::getScale (108), 8, juce::String());
    expectEquals (Tools::getScale (120), 9, juce::String());

    beginTest ("getNoteWithScale");
    expectEquals (Tools::getNoteWithScale (0), juce::String ("C-1"), juce::String());
    // 34 is 2 * 12 + 10, so name 10 (A#) and scale 2 - 1 = 1.
    expectEquals (Tools::getNoteWithScale (34), juce::String ("A#1"), juce::String());
    expectEquals (Tools::getNoteWithScale (83), juce::String ("B5"), juce::String());
    // The highest MIDI note: 127 is 10 * 12 + 7, so G and 9.
    expectEquals (Tools::getNoteWithScale (127), juce::String ("G9"), juce::String());
}

// The one registered instance.
static ToolsTest toolsTest;

ToolsTest& ToolsTest::getRegisteredInstance()
{
    return toolsTest;
}
