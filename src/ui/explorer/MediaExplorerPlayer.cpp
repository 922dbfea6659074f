/*
 * The strip keeps the state of one previewed file and draws it. setPreviewFile fills that state
 * from the record and the engine's voice, after which the panel moves playPosition and asks for
 * repaints. The overview is drawn once into an image that paint reuses until its size, the theme
 * colour or the file changes. Clicks only go out through onToggle and onSeek; the one thing the
 * strip sets in the engine itself is the gain. A slotId of -1 means that no preview is attached.
 */
#include "ui/explorer/MediaExplorerPlayer.h"

#include "state/Context.h"
#include "ui/explorer/ExplorerLook.h"
#include "ui/explorer/MediaExplorerFileItem.h"

#include <cmath>

using ExplorerLook::withAlpha;

MediaExplorerPlayer::MediaExplorerPlayer (PreviewEngine& e) : engine (e)
{
    setOpaque (true);
    setVisible (false);

    playButton.setIcon (kv::Icon::play);
    playButton.setTooltip ("Play preview");
    stopButton.setIcon (kv::Icon::stop);
    stopButton.setTooltip ("Stop preview");

    for (auto* button : { &playButton, &stopButton })
        button->onClick = [this] { if (onToggle) onToggle(); };

    addAndMakeVisible (playButton);
    addChildComponent (stopButton);

    volumeKnob.setUpVolume ("Preview Volume");
    volumeKnob.setValue (100);
    volumeKnob.onChange = [this] (int value)
    {
        // Without an attached preview the knob just keeps its value, which the next setPreviewFile
        // applies. The range maps 100 to a gain of 1.0 and 50 to 0.5.
        if (slotId >= 0 && engine.voice().exists)
            engine.setGain ((float) value / 100.0f);
    };
    addAndMakeVisible (volumeKnob);
}

MediaExplorerPlayer::~MediaExplorerPlayer() = default;

void MediaExplorerPlayer::setPreviewFile (const juce::File& file, const MediaExplorerFileData& record)
{
    filePath = file.getFullPathName();
    fileRecord = record;
    slotId = previewSlotId;
    fileName = file.getFileNameWithoutExtension();
    hasFile = true;
    playPosition = 0;
    overviewDirty = true;

    const auto voice = engine.voice();
    // The length is read from the voice at this moment, so the voice should be loaded before the
    // call. While there is none, 0 turns off both the position marker and seeking.
    totalSamples = voice.exists ? (double) voice.length : 0.0;

    if (voice.exists)
        engine.setGain ((float) volumeKnob.value / 100.0f);

    playButton.setAlpha (1.0f);
    playButton.setVisible (false);
    stopButton.setVisible (true);
    setVisible (true);
    repaint();
}

// The file, its record and its path stay, so that the play button can start the same preview
// again; clearFile is the call that drops them.
void MediaExplorerPlayer::resetPlayback()
{
    slotId = -1;
    playPosition = 0;
    isPlaying = false;
    playButton.setAlpha (1.0f);
    playButton.setVisible (true);
    stopButton.setVisible (false);
    repaint();
}

void MediaExplorerPlayer::clearFile()
{
    hasFile = false;
    slotId = -1;
    fileName = {};
    filePath = {};
    playPosition = 0;
    totalSamples = 0.0;
    isPlaying = false;
    overviewDirty = true;
    playButton.setAlpha (1.0f);
    playButton.setVisible (true);
    stopButton.setVisible (false);
    setVisible (false);
}

//==============================================================================
MediaExplorerPlayer::Layout MediaExplorerPlayer::layout()
{
    const int W = getWidth();
    const int B = ExplorerLook::naturalWidth (playButton);
    const int K = (int) std::ceil (volumeKnob.diameter + 2.0f * volumeKnob.margin);
    // The overview takes at most 210 px including a gap of 6, and the name gets the rest. With W =
    // 500, B = 20 and K = 30, A is 210: the overview spans 42 to 246, the name 252 to 460, and the
    // knob starts at 464.
    int A = std::min (W - B - K - 32, 210);

    // Keeps the overview at least 1 px wide in a narrow strip, which mouseDown relies on when it
    // divides by that width. The name's width may then fall to zero or below, and paint leaves the
    // name out.
    if (A < 8)
        A = 7;

    Layout l;
    l.overviewX = B + 22;
    l.overviewWidth = A - 6;
    l.nameX = l.overviewX + A;
    l.nameWidth = W - B - A - K - 32;
    return l;
}

void MediaExplorerPlayer::resized()
{
    const int W = getWidth(), H = getHeight();
    const int B = ExplorerLook::naturalWidth (playButton), Bh = ExplorerLook::naturalHeight (playButton);
    const int K = (int) std::ceil (volumeKnob.diameter + 2.0f * volumeKnob.margin);

    // Both buttons share one place because only one of them is shown at a time.
    for (auto* button : { &playButton, &stopButton })
        button->setBounds (12, (H - Bh) / 2, B, Bh);

    volumeKnob.setBounds (W - K - 6, (H - K) / 2, K, K);
    overviewDirty = true;
}

void MediaExplorerPlayer::renderOverview (int width, int height, int wo)
{
    const auto& t = ExplorerLook::theme();
    overviewImage = juce::Image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (overviewImage);
    // Drawing below uses logical units, wo by 22, whatever the image's size. At a display scale of
    // 2 and wo = 204 the image is 408 x 44 and both factors are 2.
    g.addTransform (juce::AffineTransform::scale ((float) width / (float) wo, (float) height / 22.0f));

    g.setColour (t.previewBackgroundColour);
    g.fillRect (0.0f, 0.0f, (float) wo, 22.0f);
    overviewColour = t.previewBackgroundColour;

    if (fileRecord.parsed)
    {
        const float slice = (float) wo / 128.0f;

        for (int i = 0; i < MediaExplorerFileData::overviewSize; ++i)
        {
            const auto v = fileRecord.overview[(size_t) i];

            // The upper four bits hold the height and the lower four the colour index, so a value
            // below 16 has no height to draw.
            if (v < 16)
                continue;

            // A value of 165 splits into height 10 and colour 5: the bar is 22 * 10 / 15, about
            // 14.7 units high, centred on the middle line at 11.
            const float h = 22.0f * (float) (v >> 4) / 15.0f;
            g.setColour (MediaExplorerFileItem::getThumbnailColor (v & 15));
            // Rounding the width up lets neighbouring bars overlap instead of leaving thin gaps
            // between fractional slices.
            g.fillRect ((float) i * slice, 11.0f - h / 2.0f, std::ceil (slice), h);
        }
    }
    else
    {
        // A file not analysed gets a plain band across the middle in place of bars.
        g.setColour (withAlpha (t.textColour, 0x26));
        g.fillRect (0.0f, 7.0f, (float) wo, 7.0f);
    }

    overviewDirty = false;
}

juce::String MediaExplorerPlayer::fittedName (const juce::String& name, const juce::Font& font, int width)
{
    if (ExplorerLook::textWidth (name, font) <= width)
        return name;

    const auto tail = ExplorerLook::shortenedName (name, font, width);
    return tail.isNotEmpty() ? tail : name;
}

void MediaExplorerPlayer::paint (juce::Graphics& g)
{
    const auto& t = ExplorerLook::theme();
    const int W = getWidth(), H = getHeight();

    g.fillAll (t.panelBackgroundColour);
    g.setColour (t.barBackgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) W, (float) H, 15.0f);

    if (! hasFile)
        return;

    const auto l = layout();
    const int wo = l.overviewWidth;
    const float scale = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int iw = std::max (1, juce::roundToInt (scale * (float) wo)), ih = std::max (1, juce::roundToInt (scale * 22.0f));

    // The image is made in physical pixels, so moving to a display with another scale changes iw
    // and ih and renders it again, just as a resize, a theme change or a new file does.
    if (! overviewImage.isValid() || overviewImage.getWidth() != iw || overviewImage.getHeight() != ih
        || overviewColour != t.previewBackgroundColour || overviewDirty)
        renderOverview (iw, ih, std::max (1, wo));

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (overviewImage, juce::Rectangle<float> ((float) l.overviewX, 3.0f, (float) wo, 22.0f));

    if (totalSamples > 0.0 && playPosition != 0)
    {
        // The clamp keeps the marker inside the box even if the position passes the length.
        // Position 22050 of 88200 gives 0.25, which is x = 93 for an overview at 42 that is 204
        // wide.
        const auto f = juce::jlimit (0.0, 1.0, (double) playPosition / totalSamples);
        const auto px = (float) (l.overviewX + f * wo);
        g.setColour (t.explorerPlayheadColour);
        g.drawLine (px, 3.0f, px, 25.0f, 1.5f);

        juce::Path marker;
        marker.addTriangle (px, 24.0f, px + 3.0f, 29.0f, px - 3.0f, 29.0f);
        g.fillPath (marker);
    }

    g.setColour (withAlpha (t.textColour, 0x1f));
    g.drawRect (juce::Rectangle<float> ((float) l.overviewX, 3.0f, (float) wo, 22.0f), 0.5f);

    if (l.nameWidth > 0)
    {
        const auto font = t.fontRegular.withHeight (11.0f);
        g.setFont (font);
        g.setColour (withAlpha (t.textColour, 0xcc));
        g.drawText (fittedName (fileName, font, l.nameWidth), l.nameX, 0, l.nameWidth, H,
                    juce::Justification::centredLeft, true);
    }
}

void MediaExplorerPlayer::mouseDown (const juce::MouseEvent& e)
{
    if (! hasFile || totalSamples <= 0.0)
        return;

    const auto l = layout();

    // The box is the one paint draws: 22 rows from y = 3 to 24, and x up to but not including the
    // right edge.
    if (e.x < l.overviewX || e.x >= l.overviewX + l.overviewWidth || e.y < 3 || e.y > 24)
        return;

    if (engine.transportRunning())
        return;

    // The click becomes a fraction of the file, so the panel needs no knowledge of the layout: x =
    // 93 in an overview from 42, 204 wide, gives 0.25.
    if (onSeek)
        onSeek (juce::jlimit (0.0f, 1.0f, (float) (e.x - l.overviewX) / (float) l.overviewWidth));
}
