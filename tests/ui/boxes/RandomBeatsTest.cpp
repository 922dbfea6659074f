/*
 * Runs 300 randomly malformed beat objects through playback, the beat editor and the preview, and
 * expects no fault and no voice left sounding at the end. The generators nest: randomBeat builds
 * the object, randomSteps its step lists, and randomValue supplies the odd values both mix in. A
 * single generator with a fixed seed drives everything, so a failing beat comes back on the next
 * run of the same build, as long as the random calls keep their order. The rig, player and image
 * outlive the iterations, so what one beat leaves behind meets the next.
 */
#include "BeatBoxTestSupport.h"

#include "ui/boxes/BeatPreview.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using velmor::test::BeatRig;

/** A value of any kind a tampered file may hold where a number is expected. */
juce::var randomValue (juce::Random& r)
{
    switch (r.nextInt (9))
    {
        // The end of a range passed to nextInt is excluded, so this gives -200 to 299.
        case 0:  return r.nextInt ({ -200, 300 });
        case 1:  return (juce::int64) r.nextInt64();
        case 2:  return r.nextDouble() * 1.0e12 - 5.0e11;
        // Text that starts like a number, such as "42x", so a plain conversion to int would still
        // find digits.
        case 3:  return juce::String (r.nextInt ({ -99, 999 })) + "x";
        case 4:  return r.nextBool();
        case 5:  return juce::var();
        case 6:  return juce::Array<juce::var> { r.nextInt (200), -1 };
        case 7:  return juce::var (new juce::DynamicObject());
        default: return r.nextBool() ? std::numeric_limits<double>::infinity() : -1.0e300; // what "1e999" parses to
    }
}

juce::var randomSteps (juce::Random& r)
{
    // One time in ten the steps are not a list at all.
    if (r.nextInt (10) == 0)
        return randomValue (r);

    juce::Array<juce::var> d;

    // The count is drawn once, giving 0 to 89 entries; about one in eight is a value of a random
    // kind, the rest run from -20 to 399.
    for (int i = r.nextInt (90); --i >= 0;)
        d.add (r.nextInt (8) == 0 ? randomValue (r) : juce::var (r.nextInt ({ -20, 400 })));

    return d;
}

juce::var randomBeat (juce::Random& r)
{
    auto beat = juce::var (new juce::DynamicObject());
    auto* b = beat.getDynamicObject();

    // A key is present half the time, so missing keys are covered as well as wrong ones.
    for (const auto& key : { id_s, id_q, id_v, id_w, id_sv, id_st, id_y, id_m })
        if (r.nextBool())
            b->setProperty (key, r.nextInt (3) == 0 ? randomValue (r) : juce::var (r.nextInt ({ -40, 70 })));

    // One beat in eight has a random value where the track list belongs, and returns before a list
    // is built.
    if (r.nextInt (8) == 0)
    {
        b->setProperty (id_g, randomValue (r));
        return beat;
    }

    juce::Array<juce::var> tracks;

    for (int t = r.nextInt (40); --t >= 0;)
    {
        // One track in twelve is a string or a random value rather than an object.
        if (r.nextInt (12) == 0)
        {
            tracks.add (r.nextBool() ? juce::var ("24" + juce::String::toHexString (r.nextInt())) : randomValue (r));
            continue;
        }

        auto track = juce::var (new juce::DynamicObject());

        for (const auto& key : { id_n, id_v, id_e, id_u, id_w, id_st, id_sv, id_f, id_mu, id_so, id_l, id_na })
            if (r.nextInt (3) == 0)
                track.getDynamicObject()->setProperty (key, r.nextInt (3) == 0 ? randomValue (r) : juce::var (r.nextInt ({ -300, 300 })));

        track.getDynamicObject()->setProperty (id_d, randomSteps (r));
        tracks.add (track);
    }

    b->setProperty (id_g, tracks);
    return beat;
}

// Tampered beats go through the preview, the editor and the preview grid without a fault (the
// test build runs with the address and undefined-behaviour sanitizers).
TEST (RandomBeats, LoadRenderEditAndPaintWithoutFault)
{
    juce::Random r (20240611);
    BeatRig rig;
    BeatPreview preview (rig.p);
    preview.setSize (185, 185);
    juce::Image image (juce::Image::ARGB, 460, 600, true);
    juce::MidiBuffer midi;
    midi.ensureSize (16384);
    auto& player = rig.p.beatTestPlayer;
    player.prepareToPlay (44100.0, 256);

    for (int i = 0; i < 300; ++i)
    {
        const auto beat = randomBeat (r);

        player.buffer.useTransTable2 = r.nextBool();
        player.buffer.transTable2[(size_t) r.nextInt (128)] = r.nextInt (128);
        player.start (beat, r.nextInt ({ -10, 400 }));

        for (int step = 0; step < 4; ++step)
            player.buffer.renderBeat (r.nextInt ({ -2, 40 }));

        for (int block = 0; block < 8; ++block)
        {
            midi.clear();
            player.renderBlock (256, midi);
        }

        rig.box.getDynamicObject()->setProperty (id_data, beat);
        rig.editor.initBox();
        // The bound is one above the count, so the index just past the last track is tried too,
        // and nextInt gets the positive bound it needs when there are no tracks.
        rig.editor.selectTrack (r.nextInt (rig.editor.trackCount + 1), false);
        rig.clock += 1000;
        rig.click ((float) r.nextInt (470), (float) r.nextInt (480));
        rig.editor.prepareBeatForExport();

        {
            juce::Graphics g (image);
            rig.editor.paint (g);
            preview.setBeat (beat);
            preview.paint (g);
        }

        player.stop();
    }

    // The voices are counted after one more block that follows the last stop().
    midi.clear();
    player.renderBlock (256, midi);
    EXPECT_EQ (player.getNumSounding(), 0);
}
} // namespace
