/*
 * Paints a waveform with its beat grid, level lines, cursor and times, and turns clicks into
 * fractions of the width. paint splits the work: paintStatic draws what stays the same during
 * playback, either directly when stopped or into a cached image while playing, and
 * paintCursorAndTimes then draws the moving parts over it. The image notices a new size, scale or
 * theme by itself, but not a new thumbnail, grid or time span, so the owner must call markDirty
 * after changing those during playback. The static helpers hold the geometry and time arithmetic
 * and use no panel state.
 */
#include "ui/boxes/WaveformPanel.h"

#include "ui/theme/ReadableText.h"
#include "ui/resources/Fonts.h"
#include "ui/theme/Themes.h"

#include <algorithm>
#include <cmath>

WaveformPanel::WaveformPanel()
{
    setOpaque (false);
}

//==============================================================================
juce::String WaveformPanel::formatTime (double seconds)
{
    // For 65.5 the cast cuts 1.09 down to 1 minute, which leaves 5.5 seconds; each part below ten
    // gets a leading zero.
    const int minutes = (int) (seconds / 60.0);
    const double rest = seconds - 60.0 * minutes;

    return (minutes <= 9 ? "0" : "") + juce::String (minutes) + ":" + (rest < 10.0 ? "0" : "") + juce::String (rest, 2);
}

std::vector<WaveformPanel::GridLine> WaveformPanel::beatGridLines (juce::Rectangle<int> area, int bars, int beatsPerBar)
{
    std::vector<GridLine> lines;
    // The limits of at least 1 here and in barWidth prevent a division by zero when there are no
    // bars or beats.
    const int halfBeatsPerBar = std::max (1, beatsPerBar) * 2;
    const int count = std::max (0, bars) * halfBeatsPerBar;
    const double barWidth = area.getWidth() / (double) std::max (1, bars);

    // The end is included so that the loop's closing bar line is drawn. Two bars of 4 beats over
    // 400 pixels give 17 lines, 25 pixels apart, with bar lines at i = 0, 8 and 16.
    for (int i = 0; i <= count; ++i)
    {
        const double x = area.getX() + i * barWidth / halfBeatsPerBar;
        lines.push_back ({ (float) juce::roundToInt (x) + 0.5f, i % halfBeatsPerBar == 0 });
    }

    return lines;
}

juce::Rectangle<int> WaveformPanel::channelStrip (juce::Rectangle<int> area, int channel, int numChannels)
{
    const int n = std::max (1, numChannels);
    // Both edges are computed from the full height, so rounding leaves no gap between strips: 136
    // pixels in 3 channels split at 45 and 90, giving heights of 45, 45 and 46.
    const int top = area.getHeight() * channel / n;
    const int bottom = area.getHeight() * (channel + 1) / n;
    return { area.getX(), area.getY() + top, area.getWidth(), bottom - top };
}

int WaveformPanel::startFrame (double fraction, double length)
{
    return juce::roundToInt (length * juce::jlimit (0.0, 1.0, fraction));
}

//==============================================================================
bool WaveformPanel::hasWaveform() const
{
    // A thumbnail without channels counts as no waveform, so the panel shows its text instead.
    return thumbnail != nullptr && thumbnail->getNumChannels() > 0;
}

void WaveformPanel::paintStatic (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const auto& theme = kv::Themes::getInstance().getCurrent();

    g.setColour (theme.waveformBackgroundColour);
    g.fillRect (area);

    if (hasWaveform())
    {
        const int channels = thumbnail->getNumChannels();
        const double end = endTime > 0.0 ? endTime : thumbnail->getTotalLength();

        g.setColour (theme.waveformLineColour);

        for (int c = 0; c < channels; ++c)
            thumbnail->drawChannel (g, channelStrip (area, c, channels), 0.0, end, c, 1.0f);

        if (loopGrid)
        {
            g.setColour (theme.waveformColour);

            for (const auto& line : beatGridLines (area, bars, beatsPerBar))
            {
                const float strength = line.bar ? 1.0f : 0.5f;
                g.setOpacity (strength);
                g.drawLine (line.x, (float) area.getY(), line.x, (float) area.getBottom(), strength);
            }

            g.setOpacity (1.0f);
        }
    }
    else
    {
        g.setColour (theme.waveformColour);
        g.drawText ("No File Loaded", area, juce::Justification::centred, false);
    }

    g.setColour (theme.waveformColour);

    for (int k = 0; k <= 8; ++k)
    {
        const float y = (float) area.getY() + 0.5f + 17.0f * (float) k;
        g.setOpacity (k % 2 == 0 ? 1.0f : 0.5f);
        g.drawLine ((float) area.getX(), y, (float) area.getRight(), y, 0.25f);
    }

    g.setOpacity (1.0f);
}

void WaveformPanel::paint (juce::Graphics& g)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();
    const auto area = panelArea();

    // Checked even when stopped, so a theme change made then still forces a new image when
    // playback begins.
    if (theme.themeId != imageThemeId)
    {
        imageThemeId = theme.themeId;
        imageDirty = true;
    }

    if (! playing)
    {
        paintStatic (g, area);
    }
    else
    {
        // While playing the static part is drawn once into an image at the display's scale.
        const float scale = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        // The image is sized in physical pixels: 300 by 136 at scale 1.5 becomes 450 by 204. The
        // lower limit of 1 avoids an empty image.
        const int w = std::max (1, juce::roundToInt (area.getWidth() * scale));
        const int h = std::max (1, juce::roundToInt (area.getHeight() * scale));

        if (image.isNull() || image.getWidth() != w || image.getHeight() != h || imageDirty)
        {
            image = juce::Image (juce::Image::ARGB, w, h, true);
            juce::Graphics ig (image);
            // Scales by the rounded image size rather than by scale itself, so the area fills the
            // image exactly.
            ig.addTransform (juce::AffineTransform::scale ((float) w / (float) area.getWidth(),
                                                           (float) h / (float) area.getHeight()));
            paintStatic (ig, area);
            imageDirty = false;
        }

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, area.toFloat());
    }

    // Kept out of the cached image, so the cursor can move at each paint without the waveform
    // being drawn again.
    paintCursorAndTimes (g);
}

void WaveformPanel::paintCursorAndTimes (juce::Graphics& g) const
{
    const auto& theme = kv::Themes::getInstance().getCurrent();
    const auto area = panelArea();

    if (hasWaveform() && cursorLength > 0.0)
    {
        double f = playPosition / cursorLength;

        // Position 66150 in a length of 44100 gives 1.5: clamped, the cursor rests at the right
        // edge; otherwise it runs out of the panel.
        if (clampCursor)
            f = std::min (1.0, f);

        const float x = (float) (area.getX() + area.getWidth() * f);
        // With the panel 136 high this is y 135, so the foot reaches down to 141, into the extra
        // strip below the panel.
        const float y0 = (float) area.getBottom() - 1.0f;

        juce::Path foot;
        foot.addTriangle (x, y0, x + 3.0f, y0 + 6.0f, x - 3.0f, y0 + 6.0f);
        g.setColour (theme.dimColour);
        g.fillPath (foot);
        g.drawLine (x, y0 + 2.5f, x, (float) area.getY(), 1.0f);
    }

    g.setColour (kv::fadedTextOn (theme.waveformBackgroundColour, theme.textColour, 0.6f));
    g.setFont (juce::Font (kv::Fonts::digitalDreamItalic).withHeight (10.0f));

    // The fallback keeps the division below valid when no rate is set; 22050 frames then read as
    // half a second.
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const juce::Rectangle<int> readOut (4, 119, area.getWidth() - 8, 20);
    g.drawText (formatTime (playPosition / rate), readOut.withWidth (100), juce::Justification::centredLeft, false);
    g.drawText (formatTime (std::max (0.0, lengthSeconds)), readOut, juce::Justification::centredRight, false);
}

void WaveformPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto area = panelArea();

    // Clicks on the strip below the panel, where only the cursor's foot is drawn, are ignored.
    if (! area.contains (e.getPosition()) || area.getWidth() <= 0)
        return;

    // The panel starts at x 0, so e.x needs no offset: 75 of 300 pixels reports 0.25. Playback is
    // not touched here; acting on the click is left to the callback.
    if (onClick)
        onClick (juce::jlimit (0.0, 1.0, (double) e.x / area.getWidth()));
}
