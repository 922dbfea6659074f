/*
 * Turns two filter cutoffs and an optional audio buffer into a chart on a logarithmic frequency
 * axis. The setters store a filter's state and go through update(), which derives the band mode
 * that paint() switches on. showSpectrumOf() analyses the audio once and keeps the result, so
 * painting only maps stored bins to points. Filters, grid and curve share the scale of three
 * decades from 20 Hz, and resized() must refresh the stored size and grid before they fit a new
 * width.
 */
#include "ui/boxes/FiltersChart.h"

#include "engine/Accelerate.h"
#include "ui/legacy/Shapes.h"
#include "ui/theme/Themes.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

FiltersChart::FiltersChart()
{
    // Mouse clicks pass through the chart to whatever lies behind it.
    setInterceptsMouseClicks (false, false);
    gridLines = logarithmicLines (chartWidth);
}

//==============================================================================
float FiltersChart::xOf (double hz, float width) noexcept
{
    // The logarithm has no value at 0 or below, so such input lands on the left edge. Frequencies
    // between 0 and 20 Hz give a negative x, which callers clamp where it matters. On a width of
    // 300, 200 Hz gives log10 (10) * 100 = 100.
    if (hz <= 0.0)
        return 0.0f;

    return (float) (std::log10 (hz / 20.0) * width / 3.0);
}

FiltersChart::BandMode FiltersChart::bandModeOf (bool lowPassOn, int lowPass, bool highPassOn, int highPass) noexcept
{
    // Equal cutoffs leave no band. With both filters on, a low-pass of 600 and a high-pass of 3000
    // give `outside`; swapped, they give `between`.
    if (lowPassOn && highPassOn)
        return highPass == lowPass ? noBand : highPass < lowPass ? between : outside;

    if (lowPassOn)
        return lowPassOnly;

    return highPassOn ? highPassOnly : noBand;
}

std::vector<float> FiltersChart::logarithmicLines (float width)
{
    std::vector<float> lines;
    const float w3 = width / 3.0f;

    for (int decade = 0; decade < 3; ++decade)
        for (int i = 0; i <= 10; ++i)
            lines.push_back ((float) (std::log10 (1.0 + 0.9 * i) + decade) * w3);

    return lines;
}

FiltersChart::Spectrum FiltersChart::spectrumAnalyser (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    Spectrum result;
    const int frames = audio.getNumSamples();
    const int channels = audio.getNumChannels();

    if (frames < minFrames || channels <= 0 || sampleRate <= 0.0)
        return result;

    const int order = frames >= 2048 ? 10 : 9;
    const int size = 1 << order;
    const int hop = size / 2;
    const int numBins = size / 2 + 1;
    // The integer division keeps the last frame inside the buffer; samples left over at the end,
    // fewer than one hop, are not analysed. 2048 samples give size 1024, hop 512 and 1 + 1024 /
    // 512 = 3 frames.
    const int numFrames = 1 + (frames - size) / hop;

    // A Hann window of the transform's length, scaled so that its mean is 1.
    std::vector<float> window ((size_t) size);
    double sum = 0.0;

    for (int i = 0; i < size; ++i)
    {
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (size - 1)));
        sum += window[(size_t) i];
    }

    const float scale = (float) (size / sum);
    vDSP_vsmul (window.data(), 1, &scale, window.data(), 1, (vDSP_Length) size);

    juce::dsp::FFT fft (order);
    // JUCE's real-only transform works in place and needs room for twice its size in floats, for
    // the interleaved real and imaginary parts. That is also why the buffer is cleared and filled
    // again for each frame.
    std::vector<float> work ((size_t) size * 2);
    result.bins.assign ((size_t) numBins, 0.0f);
    const float share = 1.0f / (float) (channels * numFrames);

    for (int frame = 0; frame < numFrames; ++frame)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* source = audio.getReadPointer (ch, frame * hop);
            std::fill (work.begin(), work.end(), 0.0f);

            for (int i = 0; i < size; ++i)
                work[(size_t) i] = source[i] * window[(size_t) i];

            fft.performRealOnlyForwardTransform (work.data(), true);

            for (int k = 0; k < numBins; ++k)
            {
                const float re = work[(size_t) (2 * k)];
                const float im = work[(size_t) (2 * k + 1)];
                // Magnitudes are averaged, not complex values, so frames or channels of opposite
                // phase do not cancel out.
                result.bins[(size_t) k] += std::sqrt (re * re + im * im) * share;
            }
        }
    }

    const float peak = *std::max_element (result.bins.begin(), result.bins.end());

    // Silence has a peak of 0 and skips the division.
    if (peak > 0.0f)
    {
        const float inverse = 1.0f / peak;
        vDSP_vsmul (result.bins.data(), 1, &inverse, result.bins.data(), 1, (vDSP_Length) result.bins.size());
    }

    result.binHz = sampleRate / size;
    return result;
}

//==============================================================================
void FiltersChart::setLowPass (int cutoffHz, bool on)
{
    lpf = cutoffHz;
    lpfOn = on;
    update();
}

void FiltersChart::setHighPass (int cutoffHz, bool on)
{
    hpf = cutoffHz;
    hpfOn = on;
    update();
}

void FiltersChart::update()
{
    mode = bandModeOf (lpfOn, lpf, hpfOn, hpf);
    repaint();
}

void FiltersChart::showSpectrumOf (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    spectrum = spectrumAnalyser (audio, sampleRate);
    // Audio that is too short replaces an earlier spectrum with an empty one, so the old curve
    // does not stay on screen.
    showSpectrum = ! spectrum.bins.empty();
    repaint();
}

void FiltersChart::hideSpectrum()
{
    showSpectrum = false;
    repaint();
}

//==============================================================================
void FiltersChart::resized()
{
    chartWidth = (float) getWidth();
    chartHeight = (float) getHeight();
    gridLines = logarithmicLines (chartWidth);
}

void FiltersChart::paint (juce::Graphics& g)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();
    const float w = chartWidth, h = chartHeight;

    g.fillAll (theme.chartBackgroundColour);

    g.setColour (theme.chartGridColour);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 1.0f);

    for (auto x : gridLines)
        g.drawLine (x, 1.0f, x, h - 1.0f, 1.0f);

    g.setColour (theme.chartFillColour);
    const float xL = xOf (lpf, w);
    const float xH = xOf (hpf, w);

    switch (mode)
    {
        case lowPassOnly:
            // The clamp ends the band at the right edge for cutoffs above 20 kHz and gives it no
            // width below 20 Hz.
            Shapes::fillCustomRoundedRectangle (g, 0.0f, 0.0f, juce::jlimit (0.0f, w, xL), h, 8.0f, false, true, false, false);
            break;

        case highPassOnly:
            Shapes::fillCustomRoundedRectangle (g, xH, 0.0f, std::max (0.0f, w - xH), h, 8.0f, true, false, false, false);
            break;

        case between:
            // The corner radius shrinks with the band, so that a band narrower than 8 pixels is
            // not given corners wider than itself.
            Shapes::fillCustomRoundedRectangle (g, xH, 0.0f, xL - xH, h, std::min (8.0f, xL - xH), true, true, false, false);
            break;

        case outside:
            Shapes::fillCustomRoundedRectangle (g, 0.0f, 0.0f, juce::jlimit (0.0f, w, xL), h, 8.0f, false, true, false, false);
            Shapes::fillCustomRoundedRectangle (g, xH, 0.0f, std::max (0.0f, w - xH), h, 8.0f, true, false, false, false);
            break;

        case noBand:
        default:
            break;
    }

    if (! showSpectrum || spectrum.bins.empty())
        return;

    juce::Path path;
    path.startNewSubPath (0.0f, h - spectrum.bins[0] * h);

    for (size_t k = 1; k < spectrum.bins.size(); ++k)
    {
        // Bins below 20 Hz are held at the left edge. At 44100 Hz and 1024 points a bin is about
        // 43.07 Hz wide, so on a width of 300 bin 1 lies near x 33.
        const float x = std::max (0.0f, xOf ((double) k * spectrum.binHz, w));

        if (x > w)
            break;

        path.lineTo (x, h - spectrum.bins[k] * h);
    }

    path.lineTo (w, h);

    g.setColour (theme.chartCurveColour.withMultipliedAlpha (0.5f));
    g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
