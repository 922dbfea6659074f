#include "samples/SampleLoader.h"

#include "samples/DecodeLimits.h"

#include <juce_dsp/juce_dsp.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
    // Frames handed to the stretcher per call, a few milliseconds of its work between two looks
    // at the stop request; it keeps its own buffers at this size.
    constexpr int stretchBlock = 1024;

    // Frames resampled or filtered between two looks at the stop request: well under a
    // millisecond of work.
    constexpr int pieceFrames = 1 << 14;

    using Stretcher = RubberBand::RubberBandStretcher;

    // Offline processing with the finer engine: the stretcher studies the whole input first
    // and aligns its output itself, so the onset lands at output frame 0.
    constexpr Stretcher::Options stretcherOptions = Stretcher::OptionProcessOffline | Stretcher::OptionEngineFiner;

    double pitchFactorOf (float semitones)
    {
        return (double) (float) std::pow (2.0, (double) (semitones / 12.0f));
    }

    // Runs the stretcher over channels of `frames` input frames and writes `outFrames`
    // frames into `output` (shorter output is left silent at its end).
    void stretch (const std::vector<const float*>& input, int frames, juce::AudioBuffer<float>& output,
                  double sampleRate, double ratio, double pitch, const std::function<bool()>& stopRequested)
    {
        const auto channels = input.size();
        Stretcher stretcher ((size_t) sampleRate, channels, stretcherOptions, ratio, pitch);
        stretcher.setExpectedInputDuration ((size_t) frames);
        stretcher.setMaxProcessSize (stretchBlock);

        std::vector<const float*> in (channels);
        std::vector<float*> out (channels);

        auto feed = [&] (auto&& call)
        {
            for (int pos = 0; pos < frames; pos += stretchBlock)
            {
                const int n = std::min (stretchBlock, frames - pos);

                for (size_t ch = 0; ch < channels; ++ch)
                    in[ch] = input[ch] + pos;

                call (n, pos + n >= frames);
            }
        };

        bool stopped = false;

        // A stop request ends the work between blocks; the caller then drops the buffer.
        feed ([&] (int n, bool last)
        {
            stopped = stopped || stopRequested();
            if (! stopped)
                stretcher.study (in.data(), (size_t) n, last);
        });

        const int outFrames = output.getNumSamples();
        int written = 0;

        auto drain = [&]
        {
            for (int available = stretcher.available(); available > 0; available = stretcher.available())
            {
                const int room = outFrames - written;

                if (room <= 0)
                {
                    // Anything past the wanted length is read and dropped.
                    std::vector<float> scratch ((size_t) available * channels);
                    for (size_t ch = 0; ch < channels; ++ch)
                        out[ch] = scratch.data() + ch * (size_t) available;
                    stretcher.retrieve (out.data(), (size_t) available);
                    continue;
                }

                const int n = std::min (available, room);

                for (size_t ch = 0; ch < channels; ++ch)
                    out[ch] = output.getWritePointer ((int) ch, written);

                written += (int) stretcher.retrieve (out.data(), (size_t) n);
            }
        };

        feed ([&] (int n, bool last)
        {
            stopped = stopped || stopRequested();
            if (stopped)
                return;
            stretcher.process (in.data(), (size_t) n, last);
            drain();
        });

        if (! stopped)
            drain();
    }

    // Onsets of the input, frame 0 first: where the level of a 128-frame hop jumps above three
    // times the loudest of the four hops before the one it follows (an onset near a hop's end
    // raises that hop a little already), at least 50 ms after the last one, placed at the first
    // frame of the two hops that reaches a third of their peak.
    std::vector<int> findOnsets (const std::vector<const float*>& input, int frames, double sampleRate,
                                 const std::function<bool()>& stopRequested)
    {
        constexpr int hop = 128, history = 4;
        const int hops = frames / hop;
        const int minGap = std::max (hop, (int) (sampleRate * 0.05));

        auto magnitude = [&input] (int i)
        {
            float m = 0.0f;
            for (const auto* channel : input)
                m = std::max (m, std::abs (channel[i]));
            return m;
        };

        std::vector<double> level ((size_t) std::max (hops, 0));
        double loudest = 0.0;

        for (int k = 0; k < hops; ++k)
        {
            // A stop leaves frame 0 as the only onset; the caller looks at the request next.
            if (k % 256 == 0 && stopRequested())
                return { 0 };

            double sum = 0.0;
            for (int i = k * hop; i < (k + 1) * hop; ++i)
                sum += (double) magnitude (i) * magnitude (i);

            level[(size_t) k] = std::sqrt (sum / hop);
            loudest = std::max (loudest, level[(size_t) k]);
        }

        std::vector<int> onsets { 0 };

        for (int k = history + 1; k < hops; ++k)
        {
            double before = 0.0;
            for (int j = 2; j <= history + 1; ++j)
                before = std::max (before, level[(size_t) (k - j)]);

            if (level[(size_t) k] <= 3.0 * before + 0.02 * loudest)
                continue;

            const int from = (k - 1) * hop, to = (k + 1) * hop;
            float peak = 0.0f;
            for (int i = from; i < to; ++i)
                peak = std::max (peak, magnitude (i));

            int at = from;
            while (at < to && magnitude (at) < peak / 3.0f)
                ++at;

            if (at - onsets.back() >= minGap && frames - at >= minGap)
                onsets.push_back (at);
        }

        return onsets;
    }

    // Stretches the input piece by piece, one piece from each onset to the next, each into the
    // output frames its onset maps to. A stretcher run over the whole places later onsets
    // early as the ratio grows (over 20 ms at 4) and loses short ones at 0.2, while a run
    // that starts at an onset places it at its first frame. The pieces meet at the onsets,
    // where the attack covers the joint; a crossfade there would soften the attack, and a
    // piece reaching into the next onset would sound it early.
    void stretchByOnsets (const std::vector<const float*>& input, int frames, juce::AudioBuffer<float>& output,
                          double sampleRate, double ratio, double pitch, const std::function<bool()>& stopRequested)
    {
        const auto onsets = findOnsets (input, frames, sampleRate, stopRequested);
        const int outFrames = output.getNumSamples();
        const int channels = (int) input.size();
        std::vector<const float*> from ((size_t) channels);

        for (size_t k = 0; k < onsets.size(); ++k)
        {
            if (stopRequested())
                return;

            const bool last = k + 1 == onsets.size();
            const int begin = onsets[k];
            const int end = last ? frames : onsets[k + 1];
            const int outBegin = std::min (outFrames, (int) std::llround (begin * ratio));
            const int outEnd = last ? outFrames : std::min (outFrames, (int) std::llround (end * ratio));

            if (outEnd <= outBegin)
                continue;

            for (int ch = 0; ch < channels; ++ch)
                from[(size_t) ch] = input[(size_t) ch] + begin;

            // The piece is written in place, into the output's frames from outBegin to outEnd.
            juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), channels, outBegin, outEnd - outBegin);
            stretch (from, end - begin, piece, sampleRate, ratio, pitch, stopRequested);
        }
    }

    // Each channel through a fresh five-point Lagrange interpolator that reads only the
    // buffer's own frames (zeros past them) at `speed` input frames per output frame. It goes
    // a piece at a time, looking at the stop request between pieces; a stopped resampling
    // leaves the buffer as it was.
    void resample (SampleBuffer& buffer, double speed, int newLength, const std::function<bool()>& stopRequested)
    {
        static constexpr float silence = 0.0f;
        const int length = std::min (buffer.length, buffer.audio.getNumSamples());
        juce::AudioBuffer<float> output (buffer.audio.getNumChannels(), newLength);

        for (int ch = 0; ch < buffer.audio.getNumChannels(); ++ch)
        {
            juce::LagrangeInterpolator interpolator;
            const float* input = buffer.audio.getReadPointer (ch);
            float* out = output.getWritePointer (ch);
            int used = 0;

            for (int done = 0; done < newLength; done += pieceFrames)
            {
                if (stopRequested())
                    return;

                // Past the input's end the interpolator is fed zeros, as in one call over all.
                const int left = length - used;
                used += interpolator.process (speed, left > 0 ? input + used : &silence, out + done,
                                              std::min (pieceFrames, newLength - done), std::max (left, 1), 0);
            }
        }

        buffer.audio = std::move (output);
        buffer.length = newLength;
    }
}

//==============================================================================
void SampleLoader::convertTempoAndTranspose (SampleBuffer& buffer, double tempoRatio, float transpose)
{
    setTitle ("Converting sample");

    const int length = std::min (buffer.length, buffer.audio.getNumSamples());
    const int channels = buffer.audio.getNumChannels();
    const int newLength = DecodeLimits::frameCount ((double) length * tempoRatio);

    if (channels < 1 || length < 1 || newLength < 1)
    {
        buffer.audio.setSize (channels, 0);
        buffer.length = 0;
        return;
    }

    // The output is built beside the input; the input is read in place. It is cleared a piece
    // at a time: the first touch of a long buffer's pages takes a while.
    juce::AudioBuffer<float> output (channels, newLength);

    for (int from = 0; from < newLength; from += pieceFrames)
    {
        if (stopRequested())
            return;

        for (int ch = 0; ch < channels; ++ch)
            output.clear (ch, from, std::min (pieceFrames, newLength - from));
    }

    std::vector<const float*> input ((size_t) channels);
    for (int ch = 0; ch < channels; ++ch)
        input[(size_t) ch] = buffer.audio.getReadPointer (ch);

    stretchByOnsets (input, length, output, buffer.sampleRate, tempoRatio,
                     transpose != 0.0f ? pitchFactorOf (transpose) : 1.0, [this] { return stopRequested(); });

    buffer.audio = std::move (output);
    buffer.length = newLength;

    // 10 ms linear fades at the output rate, only when the audio is long enough for both.
    const int fade = (int) (outputSampleRate.load() * 0.01);

    if (fade >= 1 && newLength >= 3 * fade)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* data = buffer.audio.getWritePointer (ch);

            for (int j = 0; j < fade; ++j)
            {
                data[j] *= (float) j / (float) fade;
                data[newLength - fade + j] *= (float) (fade - j) / (float) fade;
            }
        }
    }
}

void SampleLoader::stretchSample (SampleBuffer& buffer, double speed)
{
    setTitle ("Converting sample");

    const int length = std::min (buffer.length, buffer.audio.getNumSamples());
    const int newLength = DecodeLimits::frameCount ((double) length / speed);

    resample (buffer, speed, newLength, [this] { return stopRequested(); });
    buffer.duration = buffer.sampleRate > 0.0 ? buffer.length / buffer.sampleRate : 0.0;
}

void SampleLoader::fileConvert (SampleBuffer& buffer, double targetSampleRate)
{
    setTitle ("Resample file");

    const double rate = buffer.sampleRate;

    if (rate == targetSampleRate || rate <= 0.0 || targetSampleRate <= 0.0)
        return;

    const int length = std::min (buffer.length, buffer.audio.getNumSamples());
    const int newLength = DecodeLimits::frameCount (std::ceil ((double) length * targetSampleRate / rate));
    resample (buffer, rate / targetSampleRate, newLength, [this] { return stopRequested(); });

    // A stopped resampling leaves the buffer at its own rate, for the caller to drop.
    if (buffer.length == newLength)
        buffer.sampleRate = targetSampleRate;
}

//==============================================================================
namespace
{
    // A piece at a time, looking at the stop request between pieces.
    void runFilter (SampleBuffer& buffer, juce::dsp::IIR::Coefficients<float>::Ptr coefficients,
                    const std::function<bool()>& stopRequested)
    {
        const int length = std::min (buffer.length, buffer.audio.getNumSamples());

        for (int ch = 0; ch < buffer.audio.getNumChannels(); ++ch)
        {
            juce::dsp::IIR::Filter<float> filter (coefficients);
            filter.reset();
            auto* data = buffer.audio.getWritePointer (ch);

            for (int from = 0; from < length; from += pieceFrames)
            {
                if (stopRequested())
                    return;

                for (int i = from, end = std::min (length, from + pieceFrames); i < end; ++i)
                    data[i] = filter.processSample (data[i]);
            }
        }
    }

    bool filterIsOff (const SampleBuffer& buffer, float cutoff)
    {
        return cutoff <= 0.0f || (double) cutoff >= buffer.sampleRate / 2.0 || ! std::isfinite (cutoff);
    }
}

void SampleLoader::applyLowPassFilter (SampleBuffer& buffer, float cutoff)
{
    setTitle ("Converting sample");

    if (! filterIsOff (buffer, cutoff))
        runFilter (buffer, juce::dsp::IIR::Coefficients<float>::makeLowPass (buffer.sampleRate, cutoff),
                   [this] { return stopRequested(); });
}

void SampleLoader::applyHighPassFilter (SampleBuffer& buffer, float cutoff)
{
    setTitle ("Converting sample");

    if (! filterIsOff (buffer, cutoff))
        runFilter (buffer, juce::dsp::IIR::Coefficients<float>::makeHighPass (buffer.sampleRate, cutoff),
                   [this] { return stopRequested(); });
}

void SampleLoader::holdSamples (SampleBuffer& buffer)
{
    const int length = std::min (buffer.length, buffer.audio.getNumSamples());

    for (int from = 0; from < length; from += pieceFrames)
    {
        if (stopRequested())
            return;

        DecodeLimits::holdSamples (buffer.audio, from, std::min (pieceFrames, length - from));
    }
}
