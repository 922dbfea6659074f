/*
 * Draws a beat as a grid of velocity-shaded cells and moves a cursor over it. setBeat() decodes
 * the beat and fixes the cell sizes, which paint() and timerCallback() then reuse. The position
 * handler stores the play position in an atomic, and the timer turns it into a cursor x on the
 * message thread.
 */
#include "ui/boxes/BeatPreview.h"

#include "app/PluginProcessor.h"
#include "beats/BeatFormat.h"
#include "state/Ids.h"
#include "state/PosInfoEvents.h"
#include "ui/resources/GridColors.h"

#include <algorithm>
#include <cmath>

using namespace BeatFormat;

BeatPreview::BeatPreview (ZBAudioProcessor& p) : processor (p), remapTable (BufferNotes3::identity())
{
    setInterceptsMouseClicks (false, false);
}

BeatPreview::~BeatPreview()
{
    detach();
}

void BeatPreview::setBeat (const juce::var& beatToShow)
{
    beat = beatToShow;
    notesTable = getNotesTable (beat);
    tracks = beat[id_g];

    if (! tracks.isArray())
    {
        // Nothing to draw: the last beat's rows are not drawn from an empty table.
        trackCount = 0;
        return;
    }

    // The sizes below are worked out here and not in resized(), so the component needs its bounds
    // before the call and another call after a resize. At 321 x 321 pixels with 32 steps, a cell
    // is 10 x 10.
    steps = juce::jlimit (1, BeatFormat::maxSteps, readInt (beat, id_s, 32));
    trackCount = juce::jmin (tracks.size(), 32);
    gridWidth = (float) getWidth();
    gridHeight = (float) getHeight();
    rowHeight = (gridHeight - 1.0f) / 32.0f;
    cursorExtent = (float) trackCount * gridHeight / 32.0f;
    cellWidth = (gridWidth - 1.0f) / (float) steps;
}

void BeatPreview::setRemapTable (const Table& table)
{
    remapTable = table;
    repaint();
}

void BeatPreview::subscribe()
{
    if (subscriptionId == -1)
        subscriptionId = PosInfoEvents2::subscribe ([this] (PosInfo& info) { playPos = (float) (2.0 * info.position); });
}

void BeatPreview::detach()
{
    if (subscriptionId != -1)
        PosInfoEvents2::unsubscribe (std::exchange (subscriptionId, -1));

    playPos = 0.0f;
    stopTimer();
}

void BeatPreview::paint (juce::Graphics& g)
{
    if (steps == 0 || trackCount == 0)
        return;

    g.setColour (backgroundColour);
    g.fillRect (0, 0, (int) gridWidth, (int) gridHeight);

    const auto* list = tracks.getArray();
    // One soloed track greys out the tracks that are not soloed; a muted track is grey even when
    // soloed.
    const auto anySolo = std::any_of (list->begin(), list->end(), [] (const juce::var& t) { return readBool (t, id_so, false); });

    for (int i = 0; i < trackCount; ++i)
    {
        const auto& track = list->getReference (i);
        auto colour = juce::Colours::grey;

        if (! readBool (track, id_mu, false) && (readBool (track, id_so, false) || ! anySolo))
        {
            auto index = readInt (track, id_l, -1);

            // Without a usable colour index the note picks one of the colours 1 to 16: a note
            // remapped to 36 gives 36 % 16 + 1 = 5. Adding 16 before the second modulo keeps a
            // negative note in range.
            if (index == -1 || ! juce::isPositiveAndBelow (index, (int) kv::GridColors::colors.size()))
            {
                const auto note = readInt (track, id_n, 0);
                const auto remapped = juce::isPositiveAndBelow (note, 128) ? remapTable[(size_t) note] : note;
                index = (remapped % 16 + 16) % 16 + 1;
            }

            colour = kv::GridColors::colors[(size_t) index].argb;
        }

        const auto* cells = notesTable[i].getArray();

        // The velocity sits at the even entries of a track's list, so step j reads entry 2 * j,
        // and a short list simply ends the row early.
        for (int j = 0; j < steps && cells != nullptr && 2 * j < cells->size(); ++j)
        {
            const auto velocity = toInt (cells->getReference (2 * j));

            if (velocity <= 0)
                continue;

            g.setColour (colour.withAlpha (juce::jmin (1.0f, (float) velocity / 127.0f)));
            g.fillRect ((float) j * cellWidth + 0.5f, (float) i * rowHeight + 1.0f, cellWidth - 1.0f, rowHeight - 1.0f);
        }
    }

    g.setColour (gridColour);

    for (int k = 0; k <= 32; ++k)
        g.fillRect (0.5f, (float) k * rowHeight - 0.5f, gridWidth - 0.5f, 1.0f);

    if (processor.beatTestPlayer.playing && cursorX != -1.0f)
    {
        g.setColour (juce::Colours::orange);
        g.drawLine (cursorX, 0.5f, cursorX, 32.0f * cursorExtent + 0.5f);
    }
}

void BeatPreview::timerCallback()
{
    const auto position = playPos.load();

    if (position != lastPlayPos)
    {
        lastPlayPos = position;
        // A published position of 9 is stored as 18, giving 576 here and 576 / 16 = 36 steps,
        // which wraps to step 4 in a 32-step beat.
        const auto p = position > 0.0f ? 32.0f * position : 0.0f;
        const auto step = std::fmod (p / (float) cursorDivisor, (float) juce::jmax (1, steps));
        cursorX = step * cellWidth + 0.5f;
        cursorActive = true;
        repaint();
    }
    else if (cursorActive)
    {
        // Paints on although the position stands still, so that the cursor disappears once the
        // player has stopped.
        repaint();
    }
}
