// Synthesises the 47 sounds of the built-in drum kit (General MIDI percussion notes 35 to 81),
// encodes each as a mono Ogg Vorbis file and writes a C++ source that embeds them.
//
//   gen_drum_kit <output.cpp> [folder for the .ogg files]
//
// Every sound is made here from oscillators, noise and filters; the output is the same on every
// run (fixed noise seeds, fixed stream serial numbers).

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// framesFor turns seconds into frames with this rate, and encodeOgg hands the same value to the
// encoder, so pitch and length survive only while both use it.
constexpr double rate = 44100.0;
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;
constexpr float quality = 0.2f; // Vorbis VBR quality, about 64 kbit/s for mono

using Signal = std::vector<double>;

//==============================================================================
// Building blocks

struct Noise
{
    // The multiplier is odd, so different seeds can't give the same starting state, and
    // neighbouring seeds such as 58 and 59 start far apart. The arithmetic wraps at 32 bits, which
    // unsigned types define.
    explicit Noise (uint32_t seed) : state (seed * 2654435761u + 12345u) {}

    double next() // -1 to 1
    {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so only the top 24 are used. They span
        // 0 to 16777215: a shifted value of 0 gives -1.0, 8388608 gives 0.0, and 1.0 itself is not
        // reached.
        return (double) (state >> 8) / 8388608.0 - 1.0;
    }

    uint32_t state;
};

// RBJ biquad.
struct Biquad
{
    enum Kind { lowPass, highPass, bandPass };

    // Works out the coefficients once; process then only applies them. q must be above zero
    // because it divides.
    Biquad (Kind kind, double freq, double q)
    {
        // Holds the frequency to 19845 Hz, below half the sample rate. At or past that half, sin
        // (w) would no longer be positive, nor would alpha, and the filter could not settle.
        const double w = twoPi * std::min (freq, rate * 0.45) / rate;
        const double alpha = std::sin (w) / (2.0 * q);
        const double c = std::cos (w);
        double b0 = 0, b1 = 0, b2 = 0;

        switch (kind)
        {
            case lowPass:  b0 = (1 - c) / 2; b1 = 1 - c;    b2 = (1 - c) / 2; break;
            case highPass: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2; break;
            case bandPass: b0 = alpha;       b1 = 0;        b2 = -alpha;      break;
        }

        const double a0 = 1 + alpha;
        // Dividing by a0 here spares process a division per sample. The order is three input
        // weights, then two output weights, and process relies on it.
        coeffs = { b0 / a0, b1 / a0, b2 / a0, -2 * c / a0, (1 - alpha) / a0 };
    }

    double process (double x)
    {
        // The last two weights are subtracted because they are stored with the signs they have on
        // the output side of the filter equation.
        const double y = coeffs[0] * x + coeffs[1] * x1 + coeffs[2] * x2 - coeffs[3] * y1 - coeffs[4] * y2;
        // The older sample must be overwritten first; the other way round, x1 and x2 would both
        // hold the new input. The next line follows the same order for the outputs.
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        return y;
    }

    std::array<double, 5> coeffs {};
    // The last two inputs and outputs. They start at zero, as if silence came before the sound.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Rounds to the nearest frame: 0.011 s is 485.1 frames and gives 485.
int framesFor (double seconds) { return (int) std::lround (seconds * rate); }

// tau is the time to fall to about 37%. After five tau some 0.7% is left and after six about
// 0.25%, which is why many instruments below take their length as a multiple of their decay.
double expDecay (double t, double tau) { return std::exp (-t / tau); }

// A short linear attack that takes the edge off the first frame.
double attack (double t, double seconds) { return t >= seconds ? 1.0 : t / seconds; }

// Both arguments are copies, so the caller's signal is untouched and each pass begins with the
// filter history it was given, not with the remains of an earlier sound.
Signal filtered (Signal s, Biquad f)
{
    for (auto& x : s)
        x = f.process (x);
    return s;
}

Signal noise (int frames, uint32_t seed)
{
    Noise n (seed);
    Signal s ((size_t) frames);
    for (auto& x : s)
        x = n.next();
    return s;
}

// Adds src on top of dest from the given frame on. dest may be empty or too short: it grows with
// silence, so instruments can build a sound from bursts without working out the total length
// first. It never shrinks, and offset must not be negative.
void mixInto (Signal& dest, const Signal& src, double gain, int offset = 0)
{
    if ((int) dest.size() < offset + (int) src.size())
        dest.resize ((size_t) (offset + (int) src.size()), 0.0);

    for (size_t i = 0; i < src.size(); ++i)
        dest[(size_t) offset + i] += gain * src[i];
}

// A sine whose frequency glides exponentially from f0 to f1 with time constant glide.
Signal sweptSine (double seconds, double f0, double f1, double glide, double decay)
{
    Signal s ((size_t) framesFor (seconds));
    double phase = 0;

    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / rate;
        // Starts at f0 and closes in on f1. With 120 Hz, 48 Hz and a glide of 0.03 s, the
        // frequency after 0.03 s is 48 + 72 * 0.37, about 74.5 Hz.
        const double f = f1 + (f0 - f1) * std::exp (-t / glide);
        // The phase is summed frame by frame because the frequency moves. Computing it as
        // frequency times time would shift the whole past of the wave with each change and bend
        // the pitch wrongly.
        phase += twoPi * f / rate;
        s[i] = std::sin (phase) * expDecay (t, decay) * attack (t, 0.0005);
    }
    return s;
}

// A sum of inharmonic sine partials {frequency, level, decay}.
struct Partial { double freq, level, decay; };

Signal partials (double seconds, const std::vector<Partial>& list)
{
    Signal s ((size_t) framesFor (seconds));

    for (const auto& p : list)
        for (size_t i = 0; i < s.size(); ++i)
        {
            // These frequencies are constant, so the phase can come straight from the time. The
            // levels are summed without scaling; finish sets the final peak.
            const double t = (double) i / rate;
            s[i] += p.level * std::sin (twoPi * p.freq * t) * expDecay (t, p.decay) * attack (t, 0.0003);
        }
    return s;
}

// Six detuned square waves, the classic metallic source for hats and cymbals.
Signal metal (double seconds, double base)
{
    // The ratios are not whole numbers, so the squares don't merge into one clear pitch.
    static constexpr double ratios[] { 1.0, 1.4471, 1.6170, 1.9265, 2.5028, 2.6637 };
    Signal s ((size_t) framesFor (seconds));

    for (double r : ratios)
    {
        const double f = base * r;
        // The remainder is the position within the current cycle: the first half gives 1 and the
        // second -1. At 441 Hz a cycle is 100 frames, so frames 0 to 49 are high and 50 to 99 low.
        for (size_t i = 0; i < s.size(); ++i)
            s[i] += std::fmod ((double) i * f / rate, 1.0) < 0.5 ? 1.0 : -1.0;
    }

    for (auto& x : s)
        x /= 6.0;
    return s;
}

// The envelope is called with seconds since the start of this signal, so a burst is shaped before
// mixInto moves it to its place.
Signal shaped (Signal s, const std::function<double (double)>& envelope)
{
    for (size_t i = 0; i < s.size(); ++i)
        s[i] *= envelope ((double) i / rate);
    return s;
}

// Noise through a band-pass, shaped by an exponential decay.
Signal noiseHit (double seconds, uint32_t seed, Biquad::Kind kind, double freq, double q, double decay)
{
    // The filter is the one named by kind: snare asks for a high-pass, the other callers for a
    // band-pass. Shaping comes after filtering, so the envelope also governs the filter's own
    // ringing.
    return shaped (filtered (noise (framesFor (seconds), seed), Biquad (kind, freq, q)),
                   [=] (double t) { return expDecay (t, decay) * attack (t, 0.0005); });
}

//==============================================================================
// The instruments

Signal kick (double f0, double f1, double decay, double click, uint32_t seed)
{
    // Six decays long, so note 35 lasts 6 * 0.22 = 1.32 s before finish trims it. The pitch drop
    // gives the thump, and the 10 ms noise burst mixed in next gives the beater's click.
    auto s = sweptSine (decay * 6.0, f0, f1, 0.03, decay);
    mixInto (s, noiseHit (0.01, seed, Biquad::bandPass, 3000.0, 0.8, 0.002), click);
    return s;
}

Signal snare (double tone, double noiseDecay, double bright, uint32_t seed)
{
    // The drum's body is two short tones, 190 and 304 Hz for note 38. The noise on top has its own
    // decay, and bright is the cutoff below which it is thinned out.
    auto s = partials (0.4, { { tone, 0.6, 0.05 }, { tone * 1.6, 0.3, 0.03 } });
    mixInto (s, noiseHit (0.4, seed, Biquad::highPass, bright, 0.7, noiseDecay), 0.7);
    return s;
}

Signal tom (double f, double decay, uint32_t seed)
{
    // The pitch starts half as high again and settles on f: 123 Hz falling to 82 Hz for note 41.
    auto s = sweptSine (decay * 5.0, f * 1.5, f, 0.04, decay);
    mixInto (s, noiseHit (0.05, seed, Biquad::bandPass, f * 4.0, 1.0, 0.01), 0.15);
    return s;
}

Signal clap (uint32_t seed)
{
    Signal s;
    for (int burst = 0; burst < 4; ++burst)
    {
        const double decay = burst == 3 ? 0.09 : 0.008;
        // The bursts start 11 ms apart. The first three are 20 ms long and overlap; the last
        // starts at frame 1455 and rings for 0.35 s as the tail. Each takes the next seed, so no
        // burst repeats the noise of another.
        mixInto (s, noiseHit (burst == 3 ? 0.35 : 0.02, seed + (uint32_t) burst, Biquad::bandPass, 1200.0, 1.2, decay),
                 1.0, framesFor (0.011 * burst));
    }
    return s;
}

Signal hat (double seconds, double decay, uint32_t seed)
{
    auto s = metal (seconds, 410.0);
    mixInto (s, noise (framesFor (seconds), seed), 0.5);
    // The band-pass picks the region around 9 kHz and the high-pass then removes more of what lies
    // below 6 kHz, above all the squares' fundamentals, which run from 410 to about 1092 Hz.
    s = filtered (filtered (s, Biquad (Biquad::bandPass, 9000.0, 0.9)), Biquad (Biquad::highPass, 6000.0, 0.7));
    return shaped (s, [=] (double t) { return expDecay (t, decay) * attack (t, 0.0003); });
}

Signal cymbal (double seconds, double base, double decay, double cutoff, uint32_t seed)
{
    auto s = metal (seconds, base);
    mixInto (s, noise (framesFor (seconds), seed), 0.8);
    // A single high-pass leaves the top wide open, where hat keeps a narrower band. The cutoff
    // sets how dark the cymbal is: 2500 Hz for note 52 against 5000 Hz for note 55.
    s = filtered (s, Biquad (Biquad::highPass, cutoff, 0.6));
    return shaped (s, [=] (double t) { return expDecay (t, decay) * attack (t, 0.001); });
}

Signal ride (double seconds, double base, uint32_t seed, double bell)
{
    auto s = cymbal (seconds, base, 0.5, 5000.0, seed);
    // Only the wash is turned down. This has to come before the bell is mixed in, or the bell's
    // level would drop with it.
    for (auto& x : s)
        x *= 0.6;
    mixInto (s, partials (seconds, { { 735.0, bell, 0.5 }, { 1134.0, bell * 0.6, 0.4 }, { 1720.0, bell * 0.3, 0.3 } }), 1.0);
    return s;
}

Signal drumHit (double f, double decay, double slide, double skin, uint32_t seed)
{
    // slide is a ratio, so 1.2 at 420 Hz starts the pitch at 504 Hz. skin is the gain of the noise
    // that stands for the hand or stick.
    auto s = sweptSine (decay * 5.0, f * slide, f, 0.015, decay);
    mixInto (s, noiseHit (0.03, seed, Biquad::bandPass, f * 3.0, 1.5, 0.004), skin);
    return s;
}

Signal shaker (double seconds, double decay, double freq, uint32_t seed)
{
    auto s = filtered (noise (framesFor (seconds), seed), Biquad (Biquad::highPass, freq, 0.7));
    // The 10 ms attack is far slower than that of the struck sounds and makes a swish instead of a
    // click.
    return shaped (s, [=] (double t) { return attack (t, 0.01) * expDecay (t, decay); });
}

Signal tambourine (uint32_t seed)
{
    auto s = shaker (0.45, 0.12, 7000.0, seed);
    mixInto (s, partials (0.45, { { 5300.0, 0.2, 0.1 }, { 7100.0, 0.15, 0.08 }, { 8900.0, 0.1, 0.06 } }), 1.0);
    return s;
}

Signal cowbell()
{
    auto s = partials (0.5, { { 562.0, 0.5, 0.09 }, { 845.0, 0.5, 0.07 } });
    // The band-pass sits between the two tones and softens their sharp start. No noise is used,
    // hence no seed.
    return filtered (s, Biquad (Biquad::bandPass, 700.0, 0.8));
}

Signal vibraslap (uint32_t seed)
{
    Signal s;
    double when = 0.0, gap = 0.025;
    for (int hit = 0; hit < 28; ++hit)
    {
        // Each rattle is 20 ms long and the gaps start at 25 ms, so they stay separate. As the
        // gaps widen by 2% each time, the last of the 28 starts at about 0.88 s, at roughly 5% of
        // the first one's level.
        mixInto (s, noiseHit (0.02, seed + (uint32_t) hit, Biquad::bandPass, 2600.0, 3.0, 0.004),
                 std::exp (-when / 0.3), framesFor (when));
        when += gap;
        gap *= 1.02;
    }
    return s;
}

Signal whistle (double seconds, double f)
{
    Signal s ((size_t) framesFor (seconds));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / rate;
        // A 28 Hz wobble moves the pitch by 2% either way, 2450 to 2550 Hz for a 2500 Hz whistle.
        // The phase is summed for the same reason as in sweptSine.
        phase += twoPi * f * (1.0 + 0.02 * std::sin (twoPi * 28.0 * t)) / rate;
        // Stays at 1 until 30 ms before the end, then falls in a straight line. Without it the
        // steady tone would stop with a click.
        const double fade = std::min (1.0, (seconds - t) / 0.03);
        s[i] = 0.6 * std::sin (phase) * attack (t, 0.01) * fade;
    }
    return s;
}

Signal guiro (int scrapes, double spacing, uint32_t seed)
{
    Signal s;
    for (int k = 0; k < scrapes; ++k)
        mixInto (s, noiseHit (0.02, seed + (uint32_t) k, Biquad::bandPass, 3200.0, 2.0, 0.005), 0.8, framesFor (spacing * k));
    return s;
}

Signal block (double f, double decay)
{
    return partials (decay * 6.0, { { f, 0.8, decay }, { f * 2.7, 0.25, decay * 0.6 } });
}

Signal cuica (double f0, double f1, double seconds)
{
    Signal s ((size_t) framesFor (seconds));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / rate;
        const double x = t / seconds;
        // The sine runs from 0 to 1 and back over the sound, so the pitch reaches f1 halfway and
        // returns to f0: 480, 300 and 480 Hz for note 78. The same curve sets the volume, so no
        // separate attack or fade is needed.
        const double f = f0 + (f1 - f0) * std::sin (pi * x);
        phase += twoPi * f / rate;
        s[i] = (std::sin (phase) + 0.3 * std::sin (2 * phase)) * std::sin (pi * x);
    }
    return s;
}

Signal triangle (double decay)
{
    // Higher partials die sooner, so the ring grows purer as it fades. A decay of 0.45 gives 2.25
    // s, which finish cuts to its limit.
    return partials (decay * 5.0, { { 4200.0, 0.4, decay }, { 6130.0, 0.25, decay * 0.8 },
                                    { 8350.0, 0.2, decay * 0.7 }, { 10300.0, 0.1, decay * 0.6 } });
}

//==============================================================================
Signal makeSound (int note)
{
    // The note number seeds the noise, which keeps the output repeatable. Sounds with several
    // bursts count upwards from it.
    const auto seed = (uint32_t) note;

    switch (note)
    {
        case 35: return kick (120.0, 48.0, 0.22, 0.3, seed);              // acoustic kick
        case 36: return kick (160.0, 52.0, 0.16, 0.5, seed);              // electric kick
        case 37: return block (1700.0, 0.012);                             // side stick
        case 38: return snare (190.0, 0.09, 2000.0, seed);
        case 39: return clap (seed);
        case 40: return snare (230.0, 0.07, 3500.0, seed);                 // electric snare
        case 41: return tom (82.0, 0.22, seed);                            // low floor tom
        case 42: return hat (0.12, 0.025, seed);                           // closed hi-hat
        case 43: return tom (98.0, 0.2, seed);                             // high floor tom
        case 44: return hat (0.16, 0.035, seed);                           // pedal hi-hat
        case 45: return tom (117.0, 0.19, seed);                           // low tom
        case 46: return hat (0.7, 0.22, seed);                             // open hi-hat
        case 47: return tom (139.0, 0.17, seed);                           // low mid tom
        case 48: return tom (165.0, 0.16, seed);                           // high mid tom
        case 49: return cymbal (1.6, 460.0, 0.55, 4000.0, seed);           // crash 1
        case 50: return tom (196.0, 0.15, seed);                           // high tom
        case 51: return ride (1.4, 520.0, seed, 0.15);                     // ride 1
        case 52: return cymbal (1.3, 330.0, 0.4, 2500.0, seed);            // chinese
        case 53: return ride (1.2, 520.0, seed, 0.6);                      // ride bell
        case 54: return tambourine (seed);
        case 55: return cymbal (0.8, 560.0, 0.22, 5000.0, seed);           // splash
        case 56: return cowbell();
        case 57: return cymbal (1.8, 420.0, 0.65, 3500.0, seed);           // crash 2
        case 58: return vibraslap (seed);
        case 59: return ride (1.4, 480.0, seed, 0.1);                      // ride 2
        case 60: return drumHit (420.0, 0.06, 1.2, 0.2, seed);             // high bongo
        case 61: return drumHit (300.0, 0.08, 1.2, 0.2, seed);             // low bongo
        case 62: return drumHit (330.0, 0.03, 1.1, 0.4, seed);             // muted high conga
        case 63: return drumHit (330.0, 0.12, 1.15, 0.2, seed);            // open high conga
        case 64: return drumHit (220.0, 0.14, 1.15, 0.2, seed);            // low conga
        case 65: return drumHit (520.0, 0.12, 1.05, 0.3, seed);            // high timbale
        case 66: return drumHit (380.0, 0.14, 1.05, 0.3, seed);            // low timbale
        // Laid out like the next case but about a third higher in frequency, 910 Hz against 680
        // Hz.
        case 67: return partials (0.6, { { 910.0, 0.6, 0.12 }, { 2380.0, 0.3, 0.07 }, { 3750.0, 0.15, 0.05 } });
        case 68: return partials (0.6, { { 680.0, 0.6, 0.13 }, { 1790.0, 0.3, 0.08 }, { 2810.0, 0.15, 0.05 } });
        case 69: return shaker (0.25, 0.05, 5000.0, seed);                 // cabasa
        case 70: return shaker (0.15, 0.03, 6500.0, seed);                 // maracas
        case 71: return whistle (0.15, 2500.0);                            // short whistle
        case 72: return whistle (0.6, 2500.0);                             // long whistle
        case 73: return guiro (5, 0.016, seed);                            // short guiro
        case 74: return guiro (22, 0.018, seed);                           // long guiro
        case 75: return block (2500.0, 0.03);                              // claves
        case 76: return block (1050.0, 0.025);                             // high woodblock
        case 77: return block (760.0, 0.03);                               // low woodblock
        case 78: return cuica (480.0, 300.0, 0.15);                        // muted cuica
        case 79: return cuica (350.0, 900.0, 0.35);                        // open cuica
        case 80: return triangle (0.06);                                   // muted triangle
        case 81: return triangle (0.45);                                   // open triangle
        // An unknown note gives an empty signal, which finish returns as it is.
        default: return {};
    }
}

// Scales to a -3 dBFS peak, trims silence from the end, keeps at most 2 s and fades out the last 20 ms.
Signal finish (Signal s)
{
    constexpr double longest = 2.0;

    double peak = 0;
    for (double x : s)
        peak = std::max (peak, std::abs (x));

    // An empty or silent signal has no peak to scale by; going on would divide by zero.
    if (peak <= 0)
        return s;

    // 0.708 is about 10 to the power of -3/20. Scaling comes before trimming, so the silence
    // threshold below means the same for loud and quiet recipes.
    const double gain = 0.708 / peak;
    for (auto& x : s)
        x *= gain;

    size_t end = s.size();
    // Looks from the end for the last frame that can be heard, and stops at one frame so that the
    // index can't go below zero.
    while (end > 1 && std::abs (s[end - 1]) < 0.0003)
        --end;
    s.resize (std::min (end, (size_t) framesFor (longest)));

    // The fade is 882 frames, or the whole sound if that is shorter. It must follow the cut, or a
    // sound still ringing at 2 s would end abruptly.
    const int fade = std::min ((int) s.size(), framesFor (0.02));
    for (int i = 0; i < fade; ++i)
        s[s.size() - 1 - (size_t) i] *= (double) i / fade;

    return s;
}

//==============================================================================
std::vector<unsigned char> encodeOgg (const Signal& s, int serial)
{
    // Left empty only when the encoder can't be set up, and main takes an empty result as the
    // failure. Even a sound without frames would yield the header pages.
    std::vector<unsigned char> out;

    vorbis_info info;
    vorbis_info_init (&info);

    if (vorbis_encode_init_vbr (&info, 1, (long) rate, quality) != 0)
    {
        vorbis_info_clear (&info);
        return out;
    }

    vorbis_comment comment;
    vorbis_comment_init (&comment);

    vorbis_dsp_state dsp;
    vorbis_block vb;
    vorbis_analysis_init (&dsp, &info);
    vorbis_block_init (&dsp, &vb);

    ogg_stream_state stream;
    // The serial number is written into each page. Taking it from the note, not from a random
    // source, keeps the files the same from run to run.
    ogg_stream_init (&stream, serial);

    auto writePage = [&out] (const ogg_page& page)
    {
        // The page only points into memory owned by the stream, so its bytes are copied out before
        // the next call on that stream.
        out.insert (out.end(), page.header, page.header + page.header_len);
        out.insert (out.end(), page.body, page.body + page.body_len);
    };

    {
        ogg_packet header, headerComment, headerCode;
        // A decoder needs these three packets, in this order, before any audio.
        vorbis_analysis_headerout (&dsp, &comment, &header, &headerComment, &headerCode);
        ogg_stream_packetin (&stream, &header);
        ogg_stream_packetin (&stream, &headerComment);
        ogg_stream_packetin (&stream, &headerCode);

        ogg_page page;
        // Flushing ends the header pages here even if they are not full, because Vorbis in Ogg
        // requires the first audio packet to start a new page.
        while (ogg_stream_flush (&stream, &page) != 0)
            writePage (page);
    }

    // Takes out whatever the encoder can finish with the frames given so far. It runs after each
    // chunk and once more after the end mark.
    auto drain = [&]
    {
        ogg_packet packet;
        ogg_page page;

        while (vorbis_analysis_blockout (&dsp, &vb) == 1)
        {
            // No packet is asked for here; the block goes through the bitrate manager, which hands
            // out the packets in the loop below.
            vorbis_analysis (&vb, nullptr);
            vorbis_bitrate_addblock (&vb);

            while (vorbis_bitrate_flushpacket (&dsp, &packet) != 0)
            {
                ogg_stream_packetin (&stream, &packet);

                while (ogg_stream_pageout (&stream, &page) != 0)
                    writePage (page);
            }
        }

        // pageout holds back packets until a page is full. This forces out the rest, so nothing
        // waits in the stream when drain returns.
        while (ogg_stream_flush (&stream, &page) != 0)
            writePage (page);
    };

    constexpr int chunk = 1024;
    for (size_t pos = 0; pos < s.size(); pos += chunk)
    {
        const int n = (int) std::min<size_t> (chunk, s.size() - pos);
        // The buffer belongs to the encoder and has one channel, as set up above. It is filled at
        // once, and vorbis_analysis_wrote then reports how many frames are in it.
        float** buffer = vorbis_analysis_buffer (&dsp, n);
        for (int i = 0; i < n; ++i)
            buffer[0][i] = (float) s[pos + (size_t) i];
        vorbis_analysis_wrote (&dsp, n);
        drain();
    }

    // Zero frames tells the encoder that the sound is over. Only then does it release the last
    // blocks and mark the final packet, so the drain after it is needed for the tail.
    vorbis_analysis_wrote (&dsp, 0);
    drain();

    // The encoder state refers to the info structure, so the info is cleared last.
    ogg_stream_clear (&stream);
    vorbis_block_clear (&vb);
    vorbis_dsp_clear (&dsp);
    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: gen_drum_kit <output.cpp> [ogg folder]\n";
        return 2;
    }

    // The last note is 35 + 47 - 1 = 81, the end of the range makeSound knows.
    constexpr int firstNote = 35, numSounds = 47;
    std::string source =
        "// Generated by tools/drumkit/gen_drum_kit.cpp: the built-in drum kit's sounds as Ogg Vorbis files.\n"
        "#include \"engine/DrumKitAudio.h\"\n\nnamespace\n{\n";
    std::size_t total = 0;

    for (int k = 0; k < numSounds; ++k)
    {
        const int note = firstNote + k;
        const auto ogg = encodeOgg (finish (makeSound (note)), note);

        // Stops before the target has been touched, so an earlier generated source stays as it
        // was.
        if (ogg.empty())
        {
            std::cerr << "gen_drum_kit: could not encode note " << note << "\n";
            return 1;
        }

        total += ogg.size();

        if (argc > 2)
        {
            // Binary mode keeps the platform from altering bytes that look like line ends.
            std::ofstream file (std::string (argv[2]) + "/" + std::to_string (note) + ".ogg", std::ios::binary);
            file.write (reinterpret_cast<const char*> (ogg.data()), (std::streamsize) ogg.size());
        }

        source += "const unsigned char note" + std::to_string (note) + "[] = {";
        for (size_t i = 0; i < ogg.size(); ++i)
            source += (i % 24 == 0 ? "\n    " : "") + std::to_string ((int) ogg[i]) + ",";
        source += "\n};\n";
    }

    // The entries follow note order, so index k holds note 35 + k. The arrays stand in the same
    // source, which lets sizeof give their full length.
    source += "} // namespace\n\nconst DrumKitAudio::File DrumKitAudio::files[DrumKitAudio::numFiles] {\n";
    for (int k = 0; k < numSounds; ++k)
    {
        const auto name = "note" + std::to_string (firstNote + k);
        source += "    { " + name + ", (int) sizeof (" + name + ") },\n";
    }
    source += "};\n";

    // Written beside the target and moved over it, so an interrupted run leaves no half file.
    const std::string target = argv[1];
    const std::string temporary = target + ".tmp";
    {
        // The enclosing block closes this stream before the rename, so the buffered text is
        // written out by the time the file is moved.
        std::ofstream file (temporary, std::ios::binary);
        file << source;
        if (! file.good())
        {
            std::cerr << "gen_drum_kit: cannot write " << temporary << "\n";
            return 1;
        }
    }

    if (std::rename (temporary.c_str(), target.c_str()) != 0)
    {
        std::cerr << "gen_drum_kit: cannot replace " << target << "\n";
        return 1;
    }

    std::cout << "gen_drum_kit: " << numSounds << " sounds, " << total << " bytes of Ogg Vorbis\n";
    return 0;
}
