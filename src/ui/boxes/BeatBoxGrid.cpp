// The beat box editor's step grid: painting, mouse editing and the track operations behind it.

#include "ui/boxes/BeatBoxEditor.h"

#include "app/PluginProcessor.h"
#include "beats/BeatFormat.h"
#include "state/Ids.h"
#include "ui/boxes/BoxPanelParts.h"
#include "ui/resources/Fonts.h"
#include "ui/resources/GridColors.h"
#include "ui/resources/Mui.h"

#include <cmath>

using namespace BeatFormat;

namespace
{
    // Colours are ARGB with the alpha byte first. The two shades and the selected row are mostly
    // transparent (0x33 is 20 percent), so they tint the background instead of covering it.
    const juce::Colour shadeEven { 0x33000000u }, shadeOdd { 0x08ffffffu }, gridLine { 0xff444444u },
        selectedRow { 0x22ffffffu }, padOff { 0xff444444u }, padGreen { 0xff2caf17u }, muteOn { 0xffe92f10u },
        mutedBySolo { 0xff6d362du }, columnLetters { 0xff999999u }, counterText { 0x99ffffffu },
        panelFill { 0xff222121u }, panelLabels { 0xffbbbbbbu };

    // A juce::Random must not be shared between threads without locking, so each calling thread
    // gets its own generator, created on first use.
    juce::Random& threadRandom()
    {
        thread_local juce::Random generator;
        return generator;
    }
}

// The returned var refers to the same track object as the beat's list, so a write through it
// changes the project. A box without a list, or a row outside it, gives a void var, which the
// callers test with isObject or read with defaults.
juce::var BeatBoxEditor::getTrack (int row) const
{
    const auto* tracks = box[id_data][id_g].getArray();

    if (tracks == nullptr || ! juce::isPositiveAndBelow (row, tracks->size()))
        return {};

    return tracks->getReference (row);
}

// `cell` is an index into the raw row, not a step: the velocity of step c is at 2 * c, so step 3
// is read from cell 6. A missing row array or cell counts as 0, which paints as an empty step.
int BeatBoxEditor::readCell (int row, int cell) const
{
    const auto* cells = notesTable[row].getArray();
    return cells != nullptr && juce::isPositiveAndBelow (cell, cells->size()) ? toInt (cells->getReference (cell)) : 0;
}

// The order of the tests decides the result: a track's own mute wins over its own solo, and its
// own solo wins over the solos of others. With track 0 soloed, track 1 is silent unless it is
// soloed too.
bool BeatBoxEditor::isSilent (int row) const
{
    const auto track = getTrack (row);

    if (readBool (track, id_mu, false))
        return true;

    if (readBool (track, id_so, false))
        return false;

    for (int r = 0; r < trackCount; ++r)
        if (readBool (getTrack (r), id_so, false))
            return true;

    return false;
}

// The value -1 stands for the automatic colour, taken from the note: note 36 gives 36 % 16 + 1 =
// 5. Adding 16 before the second modulo keeps a negative note in range, so -1 gives 16. Automatic
// colours therefore stay within entries 1 to 16.
int BeatBoxEditor::trackColourIndex (int row) const
{
    const auto track = getTrack (row);
    const auto colour = readInt (track, id_l, -1);

    // A colour outside the palette is drawn as the automatic one.
    if (colour != -1 && juce::isPositiveAndBelow (colour, (int) kv::GridColors::colors.size()))
        return colour;

    const auto note = readInt (track, id_n, 36);
    return ((note % 16) + 16) % 16 + 1;
}

//==============================================================================
void BeatBoxEditor::paint (juce::Graphics& g)
{
    repaintPending = false;

    const auto x0 = gridLeft();
    const auto width = (float) getWidth();
    const auto gridHeight = (float) trackCount * cellHeight;

    if (box[id_data][id_g].isArray())
    {
        // The table has 33 entries, so steps must stay within 0 to 32. The entry for a non-zero
        // step count must be above zero, or the loop below would not end.
        const auto groupSize = stepGroupTable[(size_t) steps];

        for (int i = 0; i * groupSize < steps; ++i)
        {
            g.setColour (i % 2 == 0 ? shadeEven : shadeOdd);
            g.fillRect (x0 + (float) (i * groupSize) * cellWidth, gridY, (float) groupSize * cellWidth, gridHeight);
        }

        g.setColour (gridLine);

        // The loop runs to steps inclusive, as the last line closes the right edge of the grid.
        // The half-pixel offset centres each one-pixel line on a pixel column and keeps it sharp.
        for (int c = 0; c <= steps; ++c)
        {
            const auto x = x0 + 0.5f + (float) c * cellWidth;
            g.drawLine (x, gridY + 0.5f, x, gridY + gridHeight + 0.5f);
        }

        for (int r = 0; r <= trackCount; ++r)
        {
            const auto y = gridY + (float) r * cellHeight + 0.5f;
            g.drawLine (x0 + 0.5f, y, x0 + 0.5f + (float) steps * cellWidth, y);
        }

        if (selectedTrack != -1)
        {
            g.setColour (selectedRow);
            g.fillRect (x0, gridY + (float) selectedTrack * cellHeight - 1.0f, (float) steps * cellWidth, cellHeight + 3.0f);
        }

        for (int r = 0; r < trackCount; ++r)
        {
            const auto silent = isSilent (r);
            const auto colour = silent ? juce::Colours::grey : kv::GridColors::colors[(size_t) trackColourIndex (r)].argb;

            for (int c = 0; c < steps; ++c)
            {
                // Even cells hold the velocities. Zero or less means no note, and nothing is
                // drawn.
                const auto cell = readCell (r, 2 * c);

                if (cell <= 0)
                    continue;

                // A step lights up white while the cursor is within the first five pixels of its
                // cell. With 12-pixel cells, step 2 starts at 39 + 1 + 24 = 64 and lights for a
                // cursor between 64 and 69. Silent tracks stay grey.
                const auto left = x0 + 1.0f + (float) c * cellWidth;
                const auto underCursor = ! silent && cursorX > left && cursorX < left + 5.0f;
                // Velocity becomes opacity: 127 is solid and 64 about half. The limit of 1 covers
                // velocities above 127.
                g.setColour ((underCursor ? juce::Colours::white : colour).withMultipliedAlpha (juce::jmin (1.0f, (float) cell / 127.0f)));
                g.fillRect (left, gridY + 1.0f + (float) r * cellHeight, cellWidth - 1.0f, cellHeight - 1.0f);
            }
        }

        g.setColour (BoxPanelParts::onPanel (columnLetters));
        g.setFont (14.0f);
        const auto letterY = (int) (gridY - 19.0f);
        g.drawText ("P", (int) (gridX + 2.0f), letterY, 60, 30, juce::Justification::centredLeft);
        g.drawText ("S", (int) (gridX + cellHeight + 2.0f), letterY, 60, 30, juce::Justification::centredLeft);
        g.drawText ("M", (int) (gridX + 34.0f * cellHeight + 12.0f), letterY, 60, 30, juce::Justification::centredLeft);
        g.drawText ("S", (int) (gridX + 35.0f * cellHeight + 13.0f), letterY, 60, 30, juce::Justification::centredLeft);

        // Worked out once per paint, so that the rows below need not each scan all the tracks for
        // a solo.
        const auto anySolo = [this]
        {
            for (int r = 0; r < trackCount; ++r)
                if (readBool (getTrack (r), id_so, false))
                    return true;

            return false;
        }();

        for (int r = 0; r < trackCount; ++r)
        {
            const auto track = getTrack (r);
            const auto y = gridY + 1.0f + (float) r * cellHeight;
            const auto solo = readBool (track, id_so, false);
            const auto pad = [&g, y] (float x, juce::Colour colour)
            {
                g.setColour (colour);
                g.fillRect (x, y, 10.0f, 10.0f);
            };

            // The pad positions have to agree with the column ranges in mouseDown: the mute pad
            // starts at 10 + 408 + 12 = 430 and the solo pad at 10 + 420 + 12 = 442.
            pad (gridX + 35.0f * cellHeight + 12.0f, solo ? padGreen : padOff);
            // Solo is tested first, so a soloed track shows its mute pad off. The dim red marks a
            // track that is silenced by another track's solo and not by its own mute.
            pad (gridX + 34.0f * cellHeight + 12.0f, solo ? padOff
                                                     : readBool (track, id_mu, false) ? muteOn
                                                     : anySolo ? mutedBySolo
                                                               : padOff);
            pad (gridX + cellHeight + 1.0f, r == selectedTrack ? juce::Colours::orange : padOff);
            pad (gridX + 1.0f, r == pressedRow ? padGreen : padOff);
        }
    }

    const auto& player = processor.beatTestPlayer;
    g.setColour (BoxPanelParts::onPanel (counterText));
    g.setFont (kv::Fonts::roboto500->withHeight (20.0f));
    // The position is scaled to steps and wrapped at the beat's length. With 32 steps, position
    // 20.5 gives 32 * 20.5 / 16 = 41, shown as 9.0. The position is atomic because another thread
    // stores it.
    const auto counter = player.playing ? std::fmod (32.0f * playPosition.load() / (float) cursorQuantisation, (float) steps) : 0.0f;
    g.drawText (juce::String (counter, 1), 33, 42, 50, 20, juce::Justification::centred);

    if (selectedTrack != -1)
    {
        const auto top = (float) trackPanelTop;
        g.setColour (panelFill);
        g.fillRoundedRectangle (11.0f, top + 1.0f, width - 22.0f, 61.0f, 4.0f);
        g.setColour (juce::Colours::black);
        g.drawRoundedRectangle (11.0f, top + 1.0f, width - 22.0f, 61.0f, 4.0f, 2.0f);

        g.setColour (panelLabels);
        g.setFont (9.5f);
        // One string labels the whole row of fields, so its spaces do the aligning. Changing the
        // font size, the spaces or the field positions in recalcEditOffset moves the labels off
        // their fields.
        g.drawText ("        velocity      hum vel         hum time            swing        "
                    "velocity            on note                 shift                track name",
                    0, trackPanelTop + 20, getWidth(), 20, juce::Justification::centredLeft, false);
    }

    // The resting cursor is at 24 + 15 = 39, the left edge of the grid. Step 0 starts at 40, so a
    // resting cursor does not light it.
    if (! player.playing)
        cursorX = 2.0f * cellHeight + 15.0f;

    if (cursorX != -1.0f)
    {
        g.setColour (juce::Colours::orange);
        g.drawLine (cursorX, gridY + 0.5f, cursorX, gridY + gridHeight + 0.5f);

        if (cursorX >= gridX)
        {
            // The marker hangs just under the grid, with its tip touching the end of the cursor
            // line.
            const auto b = gridY + gridHeight + 1.0f;
            juce::Path triangle;
            triangle.addTriangle (cursorX, b, cursorX + 3.0f, b + 6.0f, cursorX - 3.0f, b + 6.0f);
            g.fillPath (triangle);
        }
    }

    g.setColour (BoxPanelParts::onPanel (panelLabels));
    g.setFont (9.5f);
    g.drawText ("swing        velocity        steps", 273, 26, getWidth() - 270, 20, juce::Justification::centredLeft, false);
}

//==============================================================================
void BeatBoxEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto x = juce::roundToInt (e.position.x);
    const auto y = juce::roundToInt (e.position.y);
    // Rows are 12 pixels high from y = 82, so y = 100 is floor(18 / 12) = row 1.
    const auto row = (int) std::floor (((float) y - gridY) / cellHeight);

    // The limit of 466 is 82 + 32 * 12, the bottom of a full grid. A click at exactly 466 gives
    // row 32, which the trackCount test rejects. The same test rejects clicks below the last track
    // of a shorter beat.
    if (y < 82 || y > 466 || row >= trackCount)
    {
        repaint();
        return;
    }

    if (x <= 22)
    {
        pressedRow = row;
        noteOn();
        repaint();
    }
    else if (x <= 34)
    {
        selectTrack (row, false);
        repaint();
    }
    else if (x >= 38 && x <= 423)
    {
        // The accepted x range is slightly wider than the grid, so the step needs its own check: x
        // = 38 gives step -1 and, with 12-pixel cells, x = 423 gives step 32.
        const auto step = (int) std::floor (((float) x - gridLeft()) / cellWidth);

        if (step >= 0 && step < steps)
            toggleNote (row, step);
        else
            repaint();
    }
    else if (x >= 430 && x <= 441)
    {
        muteToggle (row);
    }
    else if (x >= 442 && x <= 453)
    {
        soloToggle (row);
    }
    else
    {
        repaint();
    }
}

void BeatBoxEditor::mouseUp (const juce::MouseEvent&)
{
    // With no pad held, noteOn falls back to the selected track.
    pressedRow = -1;
    repaint();
}

void BeatBoxEditor::noteOn()
{
    // A held pad takes precedence over the selection, so a track can be heard without being
    // selected.
    const auto row = pressedRow != -1 ? pressedRow : selectedTrack;

    if (row == -1 || ! hasValue (box, id_group))
        return;

    const auto track = getTrack (row);
    group = readInt (box, id_group, 0);
    noteNumber = readInt (track, id_n, 36);

    auto& player = processor.beatTestPlayer;
    // nextInt (30) returns 0 to 29, so the velocity varies from 80 to 109 between auditions.
    const auto velocity = 80 + threadRandom().nextInt (30);
    // The note is stamped 1 before the player's present position: 40 blocks of 0.25 give 10, and
    // the note gets 9.
    const auto time = (float) (player.buffer.playPosition * player.buffer.stepsPerBlock) - 1.0f;
    player.audition (time, velocity, noteNumber, group);
}

void BeatBoxEditor::selectTrack (int row, bool force)
{
    // A second click on the selected track turns into a deselection. With force the same row is
    // loaded again, which refreshes its fields from the model.
    if (row == selectedTrack && ! force)
        row = -1;

    selectedTrack = row;

    if (row == -1)
    {
        hideTrackButtons();
        return;
    }

    const auto track = getTrack (row);

    if (! hasValue (box, id_group))
        return;

    // The fields show a default where the track lacks a key. Passing false to setText suppresses
    // the text-change message, so filling a field does not count as an edit by the user.
    noteCombo.select (readInt (track, id_n, 36), false);
    trackVelocity.setText (juce::String (readInt (track, id_v, 100)), false);
    trackHumVel.setText (juce::String (readInt (track, id_e, 0)), false);
    trackHumTime.setText (juce::String (readInt (track, id_u, 0)), false);
    trackSwing.setText (juce::String (readInt (track, id_w, -1)), false);
    trackSwingVel.setText (juce::String (readInt (track, id_sv, 100)), false);
    trackShift.setText (juce::String (readInt (track, id_f, 0)), false);
    trackName.setText (readText (track, id_na, {}), false);
    trackSwingStepCombo.select (readInt (track, id_st, 1), false);
    // The layout depends on trackCount, so the panel is placed before its controls become visible.
    recalcEditOffset();

    for (auto* control : trackPanelControls())
        control->setVisible (true);
}

void BeatBoxEditor::muteToggle (int row)
{
    const auto track = getTrack (row);

    if (track.isObject())
    {
        // The new value is the opposite of the stored one, and a missing flag counts as off.
        // Clearing solo afterwards means that a click on mute does not leave both flags on.
        writeModel (track, id_mu, ! readBool (track, id_mu, false));
        writeModel (track, id_so, false);
    }
}

void BeatBoxEditor::soloToggle (int row)
{
    const auto track = getTrack (row);

    if (track.isObject())
    {
        // The mirror image of muteToggle. Clearing mute matters here because isSilent lets mute
        // win, which would keep a soloed track silent.
        writeModel (track, id_so, ! readBool (track, id_so, false));
        writeModel (track, id_mu, false);
    }
}

void BeatBoxEditor::toggleNote (int row, int step)
{
    auto* cells = notesTable[row].getArray();

    if (cells == nullptr || ! juce::isPositiveAndBelow (2 * step, cells->size()))
        return;

    const auto c = toInt (cells->getReference (2 * step));
    const auto time = now();

    // Quick clicks on one cell step through the levels. An empty cell goes to 1, 2, 3 and then 0;
    // a filled cell is cleared first, and a quick second click gives it level 1. The 500 ms run
    // from the previous click, not from the first, and another cell starts the cycle afresh.
    if (time - clickTime <= 500 && row == clickRow && step == clickColumn)
    {
        clickLevel = clickLevel >= 3 ? 0 : clickLevel + 1;
    }
    else
    {
        clickLevel = c <= 0 ? 1 : 0;
        clickRow = row;
        clickColumn = step;
    }

    clickTime = time;

    // Levels 1 to 3 pick entries 0 to 2 of clickIds, whose settings hold the velocities. Level 0
    // must be handled apart, as it would index before the first entry.
    const auto value = clickLevel == 0 ? 0 : toInt (settings.getProperty (midiMappings.clickIds[(size_t) clickLevel - 1]));
    cells->set (2 * step, value);

    // The whole row is encoded again, not just the clicked step, so the table has to hold the new
    // value first. The buffer starts as zeros, which fills up a row shorter than cellsPerRow.
    int row64[cellsPerRow] {};

    for (int i = 0; i < cellsPerRow && i < cells->size(); ++i)
        row64[i] = toInt (cells->getReference (i));

    // A step the model did not take is not shown either.
    if (! writeModel (getTrack (row), id_d, encodeRow (row64, cellsPerRow)))
        cells->set (2 * step, c);
}

void BeatBoxEditor::hideTrackButtons()
{
    for (auto* control : trackPanelControls())
        control->setVisible (false);
}

void BeatBoxEditor::recalcEditOffset()
{
    // The panel starts 8 pixels below the grid: 4 tracks end at 82 + 48 = 130 and the panel top is
    // 138. paint draws the panel from this value, so it must be computed again when trackCount
    // changes.
    trackPanelTop = (int) ((float) trackCount * cellHeight + 90.0f);
    const auto row1 = trackPanelTop + 3, row2 = trackPanelTop + 35;

    noteCombo.setSize (-1, row1, 180, 200);

    for (auto* button : { &prevNoteButton, &nextNoteButton, &prevNoteTypeButton, &nextNoteTypeButton, &auditionButton,
                          &clearTrackButton, &addTrackButton, &removeTrackButton })
        button->place (-1, row1, -1);

    const std::pair<juce::TextEditor*, int> fields[] { { &trackVelocity, 13 }, { &trackHumVel, 50 }, { &trackHumTime, 100 },
                                                      { &trackSwing, 150 }, { &trackSwingVel, 190 }, { &trackShift, 295 } };

    for (auto& [field, x] : fields)
        field->setBounds (x, row2, 35, 25);

    trackSwingStepCombo.setSize (230, row2, -1, 100);
    trackName.setBounds (335, row2, 115, 25);

    // The panel moves down 12 pixels per track, so the popup placement follows the track count: 18
    // tracks (top at 306) give 2, 19 to 25 give 1, and 26 (top at 402) or more give 0.
    const auto placement = trackCount < 19 ? 2 : trackCount <= 25 ? 1 : 0;
    noteCombo.popupPosition = placement;
    trackSwingStepCombo.popupPosition = placement;
}

void BeatBoxEditor::enable (MyButtonBase& button, bool shouldBeEnabled)
{
    // The two flags have opposite senses, so equal values mean the button is in the wrong state. A
    // button that is already right is left alone.
    if (button.disabled == shouldBeEnabled)
        button.setDisabled (! shouldBeEnabled);
}

void BeatBoxEditor::stopPlaying()
{
    processor.beatTestPlayer.stop();
    showPreviewStopped();
}

void BeatBoxEditor::showPreviewStopped()
{
    playButton.icon = kv::Mui::_play_arrow;
    playButton.repaint();
    // The track buttons are set from the track count and not simply enabled, so a full beat of 32
    // tracks still cannot take another after a preview.
    refreshTrackButtons();

    stepsCombo.disabled = false;
    stepsCombo.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    stepsCombo.repaint();
}
