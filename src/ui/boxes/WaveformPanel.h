#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/**
    The waveform panel of the loop and sample box editors: the box's waveform from the
    processor's thumbnail, one strip per channel, the loop's beat grid, the level lines, the
    play cursor and the time read-outs. The panel itself is 136 pixels high; the component is
    a few pixels taller so that the cursor's foot shows below it. While the box plays, the
    static part is drawn from a cached image that is rebuilt only when marked dirty, resized,
    rescaled or the theme changed. A click on the panel reports where, as a fraction of its
    width. Message thread; it only reads what the owner sets.
*/
class WaveformPanel : public juce::Component
{
public:
    static constexpr int panelHeight = 136;
    static constexpr int footHeight = 7;

    WaveformPanel();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    //==============================================================================
    /** "mm:ss.hh": 65.5 -> "01:05.50". */
    static juce::String formatTime (double seconds);

    /** A line of the beat grid: a bar line or a half-beat line. */
    struct GridLine
    {
        float x = 0.0f;
        bool bar = false;
    };

    /** The grid of a loop of `bars` bars of `beatsPerBar` beats over `area`: a line every half
        beat, bar lines full strength; a loop of 0 bars has the single line at the left edge. */
    static std::vector<GridLine> beatGridLines (juce::Rectangle<int> area, int bars, int beatsPerBar);

    /** The strip of channel `channel` of `numChannels` in `area`. */
    static juce::Rectangle<int> channelStrip (juce::Rectangle<int> area, int channel, int numChannels);

    /** The frame a click at `fraction` of the width starts from, in a voice of `length` frames. */
    static int startFrame (double fraction, double length);

    /** Draws the static part (background, waveform, grid, level lines) into `area`. */
    void paintStatic (juce::Graphics&, juce::Rectangle<int> area) const;

    //==============================================================================
    // What the owner shows.
    juce::AudioThumbnail* thumbnail = nullptr;
    bool loopGrid = false;        // loop editor: beat grid over the loop's nominal length
    double endTime = 0.0;         // seconds of the file the panel spans (0: the whole file)
    int bars = 0;
    int beatsPerBar = 4;

    bool playing = false;
    double playPosition = 0.0;    // frames
    double cursorLength = 0.0;    // frames the panel's width stands for; no cursor when 0
    bool clampCursor = false;     // a position beyond the length stays at the right edge
    double lengthSeconds = 0.0;   // the right-hand read-out
    double sampleRate = 44100.0;

    /** A click on the panel at `fraction` (0 to 1) of its width. */
    std::function<void (double fraction)> onClick;

    /** The cached image is drawn again at the next paint while playing. */
    void markDirty() noexcept { imageDirty = true; }
    bool isImageDirty() const noexcept { return imageDirty; }

private:
    juce::Rectangle<int> panelArea() const { return { 0, 0, getWidth(), panelHeight }; }
    bool hasWaveform() const;
    void paintCursorAndTimes (juce::Graphics&) const;

    juce::Image image;
    bool imageDirty = true;
    int imageThemeId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformPanel)
};
