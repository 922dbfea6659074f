/*
 * Checks the filter chart from its arithmetic up to its pixels: which band two cutoffs give, where
 * a frequency lies on the axis, what the spectrum analysis returns and what is painted. The static
 * functions are tested directly with numbers and generated sines. Chart objects are then set up
 * through the same setters and painted into images, whose pixels are compared with the theme's
 * background or with a second picture lacking the curve.
 */
#include "../../samples/SampleFixtures.h"
#include "../widgets/WidgetTestSupport.h"

#include "ui/boxes/FiltersChart.h"
#include "ui/theme/Themes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmor::test;

namespace
{

TEST (FiltersChart, BandModesFollowTheFilters)
{
    struct Case { const char* shows; bool lpOn; int lp; bool hpOn; int hp; FiltersChart::BandMode mode; };

    // The first row gives both filters a cutoff but switches them off, so the cutoffs alone must
    // not produce a band. Equal cutoffs leave nothing between or outside them and count as no
    // band.
    const Case cases[] {
        { "no filter", false, 600, false, 3000, FiltersChart::noBand },
        { "low-pass only", true, 600, false, 3000, FiltersChart::lowPassOnly },
        { "high-pass only", false, 600, true, 200, FiltersChart::highPassOnly },
        { "high-pass below low-pass", true, 2000, true, 200, FiltersChart::between },
        { "high-pass above low-pass", true, 500, true, 5000, FiltersChart::outside },
        { "equal cutoffs", true, 1000, true, 1000, FiltersChart::noBand },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        EXPECT_EQ (FiltersChart::bandModeOf (c.lpOn, c.lp, c.hpOn, c.hp), c.mode);

        // The chart's setters reach the same mode.
        FiltersChart chart;
        // Setting a cutoff also switches its filter on, so a filter meant to be off is simply
        // never set.
        if (c.lpOn)
            chart.setLowPass (c.lp);
        if (c.hpOn)
            chart.setHighPass (c.hp);
        EXPECT_EQ (chart.getBandMode(), c.mode);
    }

    FiltersChart chart;
    chart.setLowPass (2000);
    chart.setHighPass (200);
    chart.setLowPassOn (false);
    EXPECT_EQ (chart.getBandMode(), FiltersChart::highPassOnly) << "switching a filter off keeps the other's band";
}

TEST (FiltersChart, TheAxisIsLogarithmicOverThreeDecades)
{
    // The axis runs from 20 Hz to 20 kHz, so x is the width times log10(f / 20) / 3. For 200 Hz
    // that is 300 * 1 / 3 = 100.
    EXPECT_FLOAT_EQ (FiltersChart::xOf (20.0, 300.0f), 0.0f);
    EXPECT_FLOAT_EQ (FiltersChart::xOf (200.0, 300.0f), 100.0f);
    EXPECT_FLOAT_EQ (FiltersChart::xOf (2000.0, 300.0f), 200.0f);
    EXPECT_FLOAT_EQ (FiltersChart::xOf (20000.0, 300.0f), 300.0f);
    EXPECT_FLOAT_EQ (FiltersChart::xOf (0.0, 300.0f), 0.0f) << "the DC bin sits at the left edge";

    // Three decades of eleven lines each make 33. Both ends of a decade are included, so entries
    // 10 and 11 fall on the same x.
    const auto lines = FiltersChart::logarithmicLines (300.0f);
    ASSERT_EQ (lines.size(), 33u);
    EXPECT_FLOAT_EQ (lines.front(), 0.0f);
    EXPECT_FLOAT_EQ (lines[10], 100.0f) << "a decade's last line meets the next decade's first";
    EXPECT_FLOAT_EQ (lines[11], 100.0f);
    EXPECT_FLOAT_EQ (lines.back(), 300.0f);
}

TEST (FiltersChart, ASinePeaksAtItsFrequencyAtEitherRate)
{
    // A real transform of n points has n / 2 + 1 bins: 257 for 512 points and 513 for 1024.
    struct Case { double rate; int frames; size_t bins; };

    // Short buffers take the 512-point transform, longer ones the 1024-point one.
    const Case cases[] {
        { 44100.0, 1500, 257 }, { 48000.0, 1500, 257 }, { 44100.0, 44100, 513 }, { 48000.0, 96000, 513 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.frames) + " frames");
        const auto buffer = makeBuffer (2, c.rate, c.frames, sine (1000.0, c.rate));
        const auto spectrum = FiltersChart::spectrumAnalyser (buffer.audio, c.rate);

        ASSERT_EQ (spectrum.bins.size(), c.bins);
        const auto peak = std::max_element (spectrum.bins.begin(), spectrum.bins.end());
        EXPECT_FLOAT_EQ (*peak, 1.0f);

        const double peakHz = (double) (peak - spectrum.bins.begin()) * spectrum.binHz;
        // The sine need not fall on a bin, so one bin of error is allowed. At 44100 Hz with 512
        // points the bins are about 86 Hz apart.
        EXPECT_NEAR (peakHz, 1000.0, spectrum.binHz);
        EXPECT_LT (spectrum.bins.back(), 0.01f) << "no mirror image at the top of the spectrum";
    }
}

TEST (FiltersChart, ShortAndSilentBuffers)
{
    EXPECT_TRUE (FiltersChart::spectrumAnalyser (makeBuffer (1, 44100.0, 1000, sine (1000.0, 44100.0)).audio, 44100.0).bins.empty());

    // Silence has a peak of 0, so scaling by the peak would divide by zero. A resulting NaN would
    // fail the comparison with 0 below.
    const auto silent = FiltersChart::spectrumAnalyser (makeBuffer (1, 44100.0, 4096, [] (int, int) { return 0.0f; }).audio, 44100.0);
    ASSERT_FALSE (silent.bins.empty());
    EXPECT_TRUE (std::all_of (silent.bins.begin(), silent.bins.end(), [] (float v) { return v == 0.0f; }));

    FiltersChart chart;
    // A buffer too short to analyse leaves the spectrum hidden; 1000 frames are too few and 1024
    // are enough.
    chart.showSpectrumOf (makeBuffer (1, 44100.0, 1000, sine (1000.0, 44100.0)).audio, 44100.0);
    EXPECT_FALSE (chart.isSpectrumShown());
    chart.showSpectrumOf (makeBuffer (1, 44100.0, 1024, sine (1000.0, 44100.0)).audio, 44100.0);
    EXPECT_TRUE (chart.isSpectrumShown());
    chart.hideSpectrum();
    EXPECT_FALSE (chart.isSpectrumShown());
}

TEST (FiltersChart, TheBandCoversThePassingFrequencies)
{
    struct Case
    {
        const char* shows;
        int lp, hp;      // 0: off
        bool band[3];    // band at x 50, 150 and 250 of a 300-wide chart (35, 350 and 3500 Hz)
    };

    // On this chart 500 Hz lies at about x 140 and 5 kHz at about x 240. In the third case x 50
    // and x 250 are therefore inside the band, while x 150 falls in the gap.
    const Case cases[] {
        { "high-pass at 200 Hz", 0, 200, { false, true, true } },
        { "200 Hz to 2 kHz", 2000, 200, { false, true, false } },
        { "low-pass at 500 Hz, high-pass at 5 kHz", 500, 5000, { true, false, true } },
        { "low-pass at 2 kHz", 2000, 0, { true, true, false } },
        { "equal cutoffs", 1000, 1000, { false, false, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        FiltersChart chart;
        chart.setBounds (0, 0, 300, 100);
        if (c.lp > 0)
            chart.setLowPass (c.lp);
        if (c.hp > 0)
            chart.setHighPass (c.hp);

        const auto image = paintToImage (chart);
        const auto background = kv::Themes::getInstance().getCurrent().chartBackgroundColour;
        const int xs[] { 50, 150, 250 };

        // A pixel that differs from the chart's background counts as band.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (! closeColours (image.getPixelAt (xs[i], 50), background), c.band[i]) << "x " << xs[i];
    }
}

TEST (FiltersChart, TheSpectrumTouchesTheTopEdge)
{
    FiltersChart chart;
    chart.setBounds (0, 0, 300, 100);
    chart.showSpectrumOf (makeBuffer (1, 44100.0, 8192, sine (1000.0, 44100.0)).audio, 44100.0);

    const auto withCurve = paintToImage (chart);
    chart.hideSpectrum();
    const auto without = paintToImage (chart);
    // 1 kHz lies at 100 * log10(50), about 169.9, which rounds to x 170.
    const int x = juce::roundToInt (FiltersChart::xOf (1000.0, 300.0f));
    bool curveNearTop = false;

    // Looks a few pixels around the expected peak, as it may sit slightly beside the sine's exact
    // frequency. Comparing with the picture without the curve keeps grid lines from being taken
    // for it.
    for (int dx = -2; dx <= 2; ++dx)
        for (int y = 1; y <= 3; ++y)
            curveNearTop = curveNearTop || ! closeColours (withCurve.getPixelAt (x + dx, y), without.getPixelAt (x + dx, y), 8);

    EXPECT_TRUE (curveNearTop);
}

} // namespace
