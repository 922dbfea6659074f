#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ZBAudioProcessor;

/**
    The filter chart of the loop and sample box editors: the band of frequencies that the
    high-pass and low-pass filters let through, over a logarithmic axis from 20 Hz to 20 kHz,
    and the spectrum of the box's audio. Colours come from the current theme at each paint.
*/
class FiltersChart : public juce::Component
{
public:
    /** Which band the filters leave: none, below the low-pass, above the high-pass, between
        them, or the two outer bands when the high-pass lies above the low-pass. */
    enum BandMode { noBand = 0, lowPassOnly = 1, highPassOnly = 2, between = 3, outside = 4 };

    /** A spectrum: the magnitude of each bin, 0 to 1, and the width of a bin in Hz. */
    struct Spectrum
    {
        std::vector<float> bins;
        double binHz = 0.0;
    };

    /** Buffers shorter than this show no spectrum. */
    static constexpr int minFrames = 1024;

    FiltersChart();

    /** The chart of an editor of `processor`, whose current theme it paints with. */
    explicit FiltersChart (ZBAudioProcessor&) : FiltersChart() {}

    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** Sets one filter's cutoff and switch, recomputes the band mode and repaints. */
    void setLowPass (int cutoffHz, bool on = true);
    void setHighPass (int cutoffHz, bool on = true);
    void setLowPassOn (bool on) { setLowPass (lpf, on); }
    void setHighPassOn (bool on) { setHighPass (hpf, on); }

    /** Shows the spectrum of `audio` at `sampleRate`; a buffer shorter than minFrames shows none. */
    void showSpectrumOf (const juce::AudioBuffer<float>& audio, double sampleRate);
    void hideSpectrum();

    BandMode getBandMode() const noexcept { return (BandMode) mode; }
    bool isSpectrumShown() const noexcept { return showSpectrum; }
    const Spectrum& getSpectrum() const noexcept { return spectrum; }
    const std::vector<float>& getGridLines() const noexcept { return gridLines; }

    /** The band mode of the two filters' states, as an int. */
    static int modeOf (bool hpfOn, int hpf, bool lpfOn, int lpf) noexcept
    {
        return bandModeOf (lpfOn, lpf, hpfOn, hpf);
    }

    int lpf = 600, hpf = 3000;   // cutoffs in Hz
    bool lpfOn = false, hpfOn = false;
    int mode = noBand;

    //==============================================================================
    /** x of frequency `hz` on a chart `width` wide: log10 (hz / 20) * width / 3. */
    static float xOf (double hz, float width) noexcept;

    /** The band mode of the two filters' states. */
    static BandMode bandModeOf (bool lowPassOn, int lowPass, bool highPassOn, int highPass) noexcept;

    /** 33 grid positions: eleven evenly spaced frequencies per decade, on a chart `width` wide. */
    static std::vector<float> logarithmicLines (float width);

    /** The magnitude spectrum of `audio`, averaged over its channels and over Hann-windowed
        frames of the transform's length (1024 points from 2048 frames on, else 512) that
        overlap by half; bin k is k * sampleRate / size, for k up to size / 2. Normalised so
        that the largest bin is 1 (silence stays 0). Empty below minFrames. */
    static Spectrum spectrumAnalyser (const juce::AudioBuffer<float>& audio, double sampleRate);

private:
    void update();

    float chartWidth = 100.0f, chartHeight = 100.0f;
    std::vector<float> gridLines;
    bool showSpectrum = false;
    Spectrum spectrum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiltersChart)
};
