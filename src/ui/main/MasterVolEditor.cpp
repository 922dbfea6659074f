/*
 * Shows the master volume knob beside two peak meters with clip lamps. Each tick() reads the
 * output peaks from the Context, moves meterLevels towards them with nextLevel(), and asks for a
 * repaint only if a lamp or the number of lit rows changed. A lamp stays red once lit, until
 * mouseDown() clears both. resized() works out the geometry that ticking, clicking and painting
 * share.
 */
#include "ui/main/MasterVolEditor.h"

#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/resources/Fonts.h"
#include "ui/theme/Themes.h"

#include <cmath>

MasterVolEditor::MasterVolEditor (Context& ctx) : context (ctx), settings (ctx.settings)
{
    setOpaque (true);
    addAndMakeVisible (volumeKnob);

    volumeKnob.setUpVolume ("Master Volume");
    // The value is set before onChange is attached, so showing the stored volume can't write it
    // back to the settings.
    volumeKnob.setValue (settings.hasProperty (id_sampleMasterVol)
                             ? SafeJson::toInt (settings.getProperty (id_sampleMasterVol))
                             : 100);
    volumeKnob.onChange = [this] (int value) { settings.setProperty (id_sampleMasterVol, value, nullptr); };

    ticker.start (movingMs);
}

MasterVolEditor::~MasterVolEditor() = default;

float MasterVolEditor::nextLevel (float level, float peak) noexcept
{
    // Rises fast and falls slowly: from 0, a steady peak of 1 gives 0.8 and then 0.96; in silence
    // the next step is about 0.88.
    const float next = level < peak ? 0.8f * peak + 0.2f * level : 0.92f * level;
    // A NaN would otherwise feed itself into every later step and freeze the meter.
    return (std::isnan (next) || next < 0.0f) ? 0.0f : std::min (next, 1.5f);
}

int MasterVolEditor::litRows (float level, int height) noexcept
{
    // Rounds down: 0.5 of 20 rows lights 10, and 0.04 lights none. Levels above 1 fill the column.
    // NaN is replaced first because converting it to int is undefined.
    return (int) (juce::jlimit (0.0f, 1.0f, std::isnan (level) ? 0.0f : level) * (float) height);
}

void MasterVolEditor::tick()
{
    const std::array<float, 2> peaks { context.outputPeakLeft.load(), context.outputPeakRight.load() };
    bool changed = false, moving = false;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        if (peaks[ch] >= 1.0f && ! clipFlags[ch])
        {
            clipFlags[ch] = true;
            changed = true;
        }

        const auto before = litRows (meterLevels[ch], meterHeight);
        meterLevels[ch] = nextLevel (meterLevels[ch], peaks[ch]);
        changed = changed || litRows (meterLevels[ch], meterHeight) != before;
        // Lit rows count as movement even in silence, so the meter falls all the way to dark
        // before the timer rests.
        moving = moving || peaks[ch] > 0.0f || litRows (meterLevels[ch], meterHeight) > 0;
    }

    if (changed)
        repaint (meterXLeft, 0, meterXRight + meterWidth - meterXLeft, getHeight());

    // Resting comes after the repaint request, so the final dark state is still drawn.
    if (! moving)
        ticker.rest();
}

void MasterVolEditor::resized()
{
    const int side = (int) std::ceil (volumeKnob.diameter + 2.0f * volumeKnob.margin);
    volumeKnob.setBounds (37, (getHeight() - side) / 2, side, side);

    const int knobRight = volumeKnob.getRight();
    // With a meter width of 8, the left column covers 6 to 13 pixels past the knob and the right
    // one starts at 16, leaving a gap of two.
    meterXLeft = knobRight + 6;
    meterXRight = knobRight + meterWidth + 8;
    meterTop = 9;
    meterHeight = getHeight() - 14;
    clipLampTop = 5;
}

void MasterVolEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();

    // The target spans both lamps plus a small border, as the lamps are only 3 pixels high; one
    // click clears both.
    if (pos.x >= meterXLeft - 1 && pos.x < meterXLeft + 2 * meterWidth + 3 && pos.y >= clipLampTop - 1
        && pos.y < clipLampTop + 5)
    {
        clipFlags = { false, false };
        repaint (meterXLeft, 0, meterXRight + meterWidth - meterXLeft, getHeight());
    }
}

void MasterVolEditor::paint (juce::Graphics& g)
{
    const auto& t = kv::currentTheme();
    g.fillAll (t.background (0));
    g.setColour (t.barBackgroundColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 15.0f);

    g.setColour (t.meterLabelColour);
    g.setFont (kv::Fonts::roboto700->withHeight (9.0f));
    g.drawText ("MST", 10, 4, 22, 12, juce::Justification::centred);
    g.drawText ("VOL", 10, 13, 22, 12, juce::Justification::centred);

    drawMeter (g, meterXLeft, meterTop, meterWidth, meterHeight, meterLevels[0]);
    drawMeter (g, meterXRight, meterTop, meterWidth, meterHeight, meterLevels[1]);

    const juce::Colour red (0xffff0000);
    g.setColour (clipFlags[0] ? red : t.meterColour);
    g.fillRect (meterXLeft, clipLampTop, meterWidth, 3);
    g.setColour (clipFlags[1] ? red : t.meterColour);
    g.fillRect (meterXRight, clipLampTop, meterWidth, 3);
}

void MasterVolEditor::drawMeter (juce::Graphics& g, int x, int y, int w, int h, float level) const
{
    g.setColour (kv::currentTheme().meterColour);
    g.fillRect (x, y, w, h);

    const int lit = litRows (level, h);

    for (int r = h - lit; r < h && lit > 0; ++r)
    {
        // Rows count from the top, so the fraction is the row's height above the bottom: of 40
        // rows, row 30 gives 0.25 (green), row 10 gives 0.75 (yellow) and row 4 gives 0.9 (red).
        const float fraction = 1.0f - (float) r / (float) h;
        g.setColour (fraction < 0.6f ? juce::Colour (0xff00cc44)
                                     : fraction < 0.85f ? juce::Colour (0xffcccc00) : juce::Colour (0xffff3333));
        g.fillRect (x, y + r, w, 1);
    }
}
