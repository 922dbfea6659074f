/*
 * Joins the clip grid, the transport buttons, the length field and the edit buttons in one panel
 * and turns their callbacks into changes of the arrangement. The selection lives in the grid: its
 * callbacks enable or disable the buttons, while delete, copy and paste read its focusEntry and
 * selectedRuns. Edits go through the timeline parser, after which the grid's updateTimes has to
 * run so that it works with the new rows. Clipboard and undo history belong to the shared context.
 * subscribeEvents brings the panel to life by reloading the project state and starting the grid's
 * timer, and unsubscribeEvents stops it again.
 */
#include "ui/arrangement/TimelineEditor.h"

#include "engine/SamplePlayerProcessor.h"
#include "state/Ids.h"
#include "state/PlayerEvents.h"
#include "ui/resources/Fonts.h"
#include "ui/resources/Icons.h"
#include "ui/theme/Themes.h"
#include "ui/widgets/Overlay.h"

#include <cmath>

namespace
{
// The vertical margin counts twice, above and below: a height of 24 with a margin of 2 gives 28. A
// button without props yields 0.
int layoutHeight (const kv::Button& button)
{
    return button.props != nullptr ? (int) (button.props->height + 2.0f * button.props->marginY) : 0;
}
} // namespace

// Several members copy from e before engine moves it away, so engine has to be initialised last of
// these. C++ follows the order of the declarations in the class, not that of this list. The
// lambdas capture this and read engine when they are called, which must not happen before the
// constructor has reached it.
TimelineEditor::TimelineEditor (ArrangementEngine e)
    : soloMuteButtons (e.context, e.loopPlayer, [this] { return engine.transport(); }),
      timelineDnD (e),
      timelinePlayer (e.context, [this] { return engine.transport(); }),
      lengthEditor (e.context, e.hooks),
      context (e.context),
      settings (e.context.settings),
      engine (std::move (e))
{
    // An opaque component has to cover its whole area itself; paint does so with fillAll.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    setName ("TimelineEditor");

    addAndMakeVisible (soloMuteButtons);
    initSoloMuteButtons();
    addAndMakeVisible (timelineDnD);
    initTimelineDnD();
    addAndMakeVisible (timelinePlayer);
    initTimelinePlayer();
    addAndMakeVisible (lengthEditor);
    initLenEdit();
    initSampleEdit();

    // Each command but Edit, Undo and Redo records an undo level first, whether or not it then
    // changes anything.
    initButton (delBtn, kv::Icon::deleteIcon, "Delete", [this] { context.saveState(); del(); }, false);
    initButton (copyBtn, kv::Icon::copy, "Copy", [this] { context.saveState(); copy(); }, false);
    initButton (pasteBtn, kv::Icon::paste, "Paste", [this] { context.saveState(); paste(); }, false);
    // Cut calls copy and del directly instead of the two buttons' handlers, so one undo level
    // covers the whole command.
    initButton (cutBtn, kv::Icon::cut, "Cut", [this] { context.saveState(); copy(); del(); }, false);
    initEditBtn();
    initButton (undoBtn, kv::Icon::undo, "Undo", [this] { restoreSnapshot (true); }, false);
    initButton (redoBtn, kv::Icon::redo, "Redo", [this] { restoreSnapshot (false); }, false);
    initDebugBtn();
}

TimelineEditor::~TimelineEditor()
{
    // The exchange leaves -1 behind, which marks the panel as unsubscribed. unsubscribeEvents does
    // the same, so whichever runs second finds nothing left to do.
    if (modalSubscriberId != -1)
        context.modalEvents.unsubscribe (std::exchange (modalSubscriberId, -1));

    timelineDnD.onDragOutLeft = nullptr;
}

void TimelineEditor::initButton (kv::Button& button, kv::Icon icon, const juce::String& tooltip,
                                 std::function<void()> onClick, bool enabled)
{
    addAndMakeVisible (button);
    button.setTooltip (tooltip);
    button.setIcon (icon);
    button.onClick = std::move (onClick);
    // The edit commands start disabled and are switched on by updateButtonStatuses. The keyboard
    // shortcuts obey the same flag through invokeIfEnabled.
    button.setDisabled (! enabled);
}

void TimelineEditor::initEditBtn()
{
    addAndMakeVisible (editBtn);
    editBtn.setTooltip ("Drag clips from grid");
    editBtn.setBackground (0);
    editBtn.setIcon (kv::Icon::dragRight);
    editBtn.onClick = [this]
    {
        // The setting is the state that gets flipped, and the button then follows it.
        const bool edited = ! (bool) settings.getProperty (id_timelineEdited, false);
        settings.setProperty (id_timelineEdited, edited, nullptr);
        editBtn.setOn (edited);
    };
    // The panel starts with dragging from the grid switched on. Later, closing the panel clears
    // the setting but not the button, so the button remembers the user's choice until the next
    // opening.
    editBtn.setOn (true);
    settings.setProperty (id_timelineEdited, true, nullptr);
}

void TimelineEditor::initDebugBtn()
{
    const std::pair<kv::Button*, const char*> buttons[] = { { &debugBtn, "Debug" }, { &debug2Btn, "Debug 2" },
                                                            { &debug3Btn, "Debug tSamples" } };

    for (auto [button, tooltip] : buttons)
        initButton (*button, kv::Icon::debug, tooltip, {}, true);

    // The developers' button gives a project without arrangement its 16 empty rows.
    debugBtn.onClick = [this]
    {
        // The test protects an existing arrangement from being replaced by the empty rows.
        if (! context.data.hasProperty (id_timeline))
            context.timelineParser.createDefaultTimeline();
    };
}

void TimelineEditor::initSoloMuteButtons()
{
    soloMuteButtons.onChange = [this]
    {
        timelineDnD.cacheDirty = true;
        timelineDnD.repaint();
    };
}

void TimelineEditor::initTimelinePlayer()
{
    timelinePlayer.onPlay = [this]
    {
        // The arrangement is made active before the start is published, so the setting is already
        // in place for whoever receives the event.
        if (! (bool) settings.getProperty (id_timelineActive, false))
            settings.setProperty (id_timelineActive, true, nullptr);

        PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStart, 1 });
    };

    timelinePlayer.onPause = [this]
    {
        PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1 });
        // Pause stores the position reached as the temporary start, whereas Stop below clears that
        // flag. This is the difference between going on from here and starting over.
        settings.setProperty (id_timelineTempStartActive, true, nullptr);
        settings.setProperty (id_timelineTempStart, timelineDnD.playPosition, nullptr);
    };

    timelinePlayer.onStop = [this]
    {
        PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1 });
        settings.setProperty (id_timelineTempStartActive, false, nullptr);

        // The next Play starts from the top (or the start marker): the position says so.
        if (engine.loopPlayer != nullptr)
            engine.loopPlayer->resetClock();

        auto& grid = timelineDnD;
        // nextPlayStart works from the settings, so the temporary start has to be switched off
        // before this line. The grid and the position display then show the same bar.
        grid.playPosition = TimelineParser::nextPlayStart (settings);
        timelinePlayer.showPosition (grid.playPosition);
        grid.repaint();
    };
}

void TimelineEditor::initLenEdit()
{
    // The length field asks for these values through callbacks, so it sees the current row count
    // and the current lower limit without holding copies of them.
    lengthEditor.currentLength = [this] { return context.timelineParser.getParsedRowCount(); };
    lengthEditor.minimumLength = [this] { return minimumLength(); };
    lengthEditor.onApplied = [this]
    {
        // The grid takes in the new length first, because the button states depend on its cells
        // and its focus.
        timelineDnD.updateTimes (true);
        updateButtonStatuses();
        lengthEditor.syncFromTimeline();
    };
}

void TimelineEditor::initSampleEdit()
{
    editSampleContent.onVelocityChange = [this] (int v) { setClipVelocity (v); };
    editSampleContent.onShiftChange = [this] (float s) { setClipShift (s); };
}

void TimelineEditor::initTimelineDnD()
{
    timelineDnD.onSelectionChanged = [this]
    {
        const auto& grid = timelineDnD;

        // The dialog opens for a right click on a single sample that has no error. In a larger
        // selection the velocity and shift would have no single target. A panel without a size has
        // not been laid out yet and could not place the dialog.
        if (grid.selectedRuns.size() <= 1 && grid.focusEntry.trackType == BoxType::sample && ! grid.focusEntry.error
            && grid.rightButtonDown && getWidth() > 0 && getHeight() > 0)
            showEditSampleDialog();

        repaint();
        updateButtonStatuses();
    };

    // A click on the ruler while nothing plays changes the start bar, and the display has to show
    // it although no transport event follows.
    timelineDnD.onTempStartChanged = [this] (double bar) { timelinePlayer.showPosition (bar); };

    timelineDnD.onSelectionCleared = [this]
    {
        repaint();
        updateButtonStatuses();
    };

    timelineDnD.onMessageChanged = [this] { repaint(); };
}

//==============================================================================
void TimelineEditor::resized()
{
    timelineDnD.setBounds (2, 90, 462, 530);
    lengthEditor.setBounds (210, 5, 140, 29);
    // The transport is 171 wide, so starting 85 left of the middle centres it.
    timelinePlayer.setBounds (getWidth() / 2 - 85, 630, 171, 29);
    soloMuteButtons.setBounds (42, 77, 393, 12);

    // One button's size serves for the whole row, so the buttons stay equal whatever their own
    // layout values say.
    const int w = (int) editBtn.getComponentWidth();
    const int h = layoutHeight (editBtn);
    // The debug buttons sit in a row along the lower edge, four pixels above it.
    const int bottom = getHeight() - h - 4;

    const std::pair<kv::Button*, juce::Point<int>> places[] = {
        { &editBtn, { 0, 8 } },    { &copyBtn, { 32, 8 } },  { &pasteBtn, { 60, 8 } },     { &cutBtn, { 88, 8 } },
        { &delBtn, { 116, 8 } },   { &undoBtn, { 148, 8 } }, { &redoBtn, { 176, 8 } },     { &debugBtn, { 0, bottom } },
        { &debug2Btn, { 28, bottom } }, { &debug3Btn, { 56, bottom } } };

    for (auto [button, place] : places)
        button->setBounds (place.x, place.y, w, h);
}

void TimelineEditor::paint (juce::Graphics& g)
{
    const auto& t = kv::currentTheme();
    g.fillAll (t.panelBackgroundColour);

    // The half pixel puts the one pixel wide outline on whole pixels instead of blurring it over
    // two. The frame starts at 40.5 and ends 38.5 above the bottom: in a panel 700 high, at 661.5.
    const juce::Rectangle<float> frame (0.5f, 40.5f, (float) getWidth() - 1.0f, (float) getHeight() - 79.0f);
    g.setColour (t.timelineBackgroundColour);
    g.fillRoundedRectangle (frame, 6.0f);
    g.setColour (t.sectionBorderColour);
    g.drawRoundedRectangle (frame, 6.0f, 1.0f);
}

// These parts are drawn after the children because some of them lie on top: the error notice
// starts at x 300, while the length field reaches to x 350.
void TimelineEditor::paintOverChildren (juce::Graphics& g)
{
    const auto& t = kv::currentTheme();
    g.setFont (kv::Fonts::roboto500->withHeight (11.0f));

    g.setColour (t.separatorColour);
    g.fillRect (28, 11, 1, 18);
    g.fillRect (144, 11, 1, 18);

    g.setColour (t.textColour);

    // The headings advance by the grid's own pitch, so they stay above their columns if the cell
    // size changes.
    for (int i = 0; i < headerLabels.size(); ++i)
        g.drawText (headerLabels[i], juce::Rectangle<int> (i * TimelineDnD::pitch + headerOffsetX, 62, TimelineDnD::cellSize, 20),
                    juce::Justification::centred, false);

    g.setColour (t.textColour.withMultipliedAlpha (0.5f));

    for (const auto& line : { juce::Line<float> (42, 60, 435, 60), juce::Line<float> (42, 60, 42, 87),
                              juce::Line<float> (306, 60, 306, 87), juce::Line<float> (435, 60, 435, 87) })
        g.drawLine (line, 1.0f);

    g.setColour (t.timelineBackgroundColour);
    // The two fills cut gaps in the bracket line for the captions, so they come after the lines
    // and before the text. The first runs from 157 to 191 with its middle at 174, the same as that
    // of the Loops caption, 42 + 264 / 2. The second is centred on 370.5 under Samples in the same
    // way.
    g.fillRect (157, 59, 34, 2);
    g.fillRect (347, 59, 47, 2);

    g.setColour (t.textColour);
    g.drawText ("Loops", juce::Rectangle<int> (42, 50, 264, 20), juce::Justification::centred, false);
    g.drawText ("Samples", juce::Rectangle<int> (306, 50, 129, 20), juce::Justification::centred, false);

    const auto& focus = timelineDnD.focusEntry;

    // focusEntry outlives the selection, so its error counts only while selectionActive is set.
    if (timelineDnD.selectionActive && focus.error)
    {
        g.setColour (t.sectionFillColour);
        g.fillRoundedRectangle (300.0f, 5.0f, 164.0f, 30.0f, 3.0f);
        g.setColour (t.warningColour);
        kv::Icons::getInstance().paintIcon (g, kv::Icon::warning2, 310.0f, 15.0f, 10.0f, 10.0f);
        g.setColour (t.textColour);
        g.setFont (kv::Fonts::roboto400->withHeight (12.0f));
        g.drawText (focus.errorText, juce::Rectangle<int> (325, 10, 130, 20), juce::Justification::centredLeft, true);
    }

    // An error hides a warning: both use the same box, so one message is shown at a time.
    if (timelineDnD.messageIsError)
        drawMessageBox (g, timelineDnD.messageText, true, timelineDnD.messageMultiLine);
    else if (timelineDnD.messageIsWarning)
        drawMessageBox (g, timelineDnD.messageText, false, timelineDnD.messageMultiLine);
}

void TimelineEditor::drawMessageBox (juce::Graphics& g, const juce::String& text, bool isError, bool multiLine)
{
    const auto& t = kv::currentTheme();
    const auto accent = isError ? t.errorColour : t.warningColour;

    g.setColour (t.messageBoxColour);
    g.fillRoundedRectangle (messageBoxArea, messageBoxCorner);
    // The accent is laid over the box colour at 0x1A of 255, about a tenth, so the box takes on a
    // tint while the text stays readable.
    g.setColour (accent.withAlpha ((juce::uint8) 0x1A));
    g.fillRoundedRectangle (messageBoxArea, messageBoxCorner);
    g.setColour (accent);
    g.drawRoundedRectangle (messageBoxArea, messageBoxCorner, 1.0f);

    g.setColour (t.textColour);
    g.setFont (kv::Fonts::roboto500->withHeight (12.0f));

    if (multiLine)
        g.drawMultiLineText (text, 360, 17, 102, juce::Justification::left);
    else
        g.drawText (text, messageBoxArea, juce::Justification::centred, false);
}

//==============================================================================
void TimelineEditor::invokeIfEnabled (kv::Button& button)
{
    // Shortcuts run the button's own handler, so they record the same undo level as a click and
    // are refused in the same cases.
    if (! button.disabled && button.onClick)
        button.onClick();
}

bool TimelineEditor::keyPressed (const juce::KeyPress& key)
{
    // Behind a dialog or an alert the keys are theirs: the panel hands them over.
    if ((bool) settings.getProperty (id_pageEdited, false) || kv::findKeyLayer (*this) != nullptr)
        return false;

    const auto mods = key.getModifiers();

    if (! mods.isCommandDown())
    {
        if (key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey)
        {
            // The key counts as handled even if the button is disabled, so it does not travel on
            // to a parent component.
            invokeIfEnabled (delBtn);
            return true;
        }

        return false;
    }

    // Key codes for letters may come in either case, so they are folded before the comparison.
    // isCommandDown means Command on macOS and Control elsewhere.
    switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()))
    {
        case 'A': timelineDnD.selectAll(); return true;
        case 'C': invokeIfEnabled (copyBtn); return true;
        case 'V': invokeIfEnabled (pasteBtn); return true;
        case 'X': invokeIfEnabled (cutBtn); return true;
        case 'Z': invokeIfEnabled (mods.isShiftDown() ? redoBtn : undoBtn); return true;
        case 'Y': invokeIfEnabled (redoBtn); return true;
        default: return false;
    }
}

//==============================================================================
void TimelineEditor::subscribeEvents()
{
    // A second call without an unsubscribe in between must not add a second subscription, since
    // one id is all that is stored.
    if (modalSubscriberId == -1)
    {
        modalSubscriberId = context.modalEvents.subscribe ([this] (ModalTypes type, juce::var)
        {
            if (type != ModalTypes::projectRefresh && type != ModalTypes::settingsApplied
                && type != ModalTypes::projectChanged)
                return;

            // Events can be published from another thread, but components may be changed only on
            // the message thread, so the work is posted there when needed.
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            {
                handleModalEvent (type);
                return;
            }

            juce::Component::SafePointer<TimelineEditor> safe (this);
            juce::MessageManager::callAsync ([safe, type]
            {
                // Between posting and running, the panel may have been deleted or closed. The
                // pointer covers the first case and the subscriber id the second.
                if (safe != nullptr && safe->modalSubscriberId != -1)
                    safe->handleModalEvent (type);
            });
        });
    }

    // The handler is set while the panel is open and removed on closing, so dragging a run out of
    // the grid deletes it only in that time.
    timelineDnD.onDragOutLeft = [this] { deleteDraggedOut(); };
    reinitializeProject (true);

    // unsubscribeEvents cleared this setting. The button still holds the user's choice, and it is
    // restored from there.
    if (editBtn.on)
        settings.setProperty (id_timelineEdited, true, nullptr);

    for (auto* button : { &debugBtn, &debug2Btn, &debug3Btn })
        button->setVisible (true);

    lengthEditor.shown = true;
    lengthEditor.syncFromTimeline();
    timelinePlayer.activate();
    soloMuteButtons.subscribeEvents();
    soloMuteButtons.initMuteSoloStateFromSettings();
    soloMuteButtons.applyMuteSoloPlayCalculation (false);
}

void TimelineEditor::unsubscribeEvents()
{
    lengthEditor.shown = false;

    if (modalSubscriberId != -1)
        context.modalEvents.unsubscribe (std::exchange (modalSubscriberId, -1));

    timelineDnD.onDragOutLeft = nullptr;
    // With projectReady off, the grid ignores the wheel until reinitializeProject turns it on
    // again.
    timelineDnD.projectReady = false;
    timelineDnD.unsubscribeEvents();
    timelineDnD.stopTimer();

    // Clips cannot be dragged in from the grid while the panel is closed. The button itself stays
    // on so that the next opening can restore the setting.
    if (editBtn.on)
        settings.setProperty (id_timelineEdited, false, nullptr);

    timelinePlayer.deactivate();
    soloMuteButtons.unsubscribeEvents();
}

void TimelineEditor::handleModalEvent (ModalTypes type)
{
    // A plain change touches the undo history and leaves the view alone. The other two types
    // reload the whole panel, which resets scroll position and selection.
    if (type == ModalTypes::projectChanged)
    {
        refreshUndoButtons();
        return;
    }

    reinitializeProject();
    lengthEditor.syncFromTimeline();
}

void TimelineEditor::reinitializeProject (bool opening)
{
    // A new project (or a new opening) starts without history and clipboard; a transport
    // notice on the same project keeps them.
    if (opening || modelReplacementsSeen != context.modelReplacements)
    {
        // The counter tells a replaced model from a repeated notice. It is stored at once, so the
        // next notice for the same model leaves the history in place.
        modelReplacementsSeen = context.modelReplacements;
        context.clearClipboard();
        context.undoRedo.undoStack.clear();
        context.undoRedo.redoStack.clear();
    }

    auto& grid = timelineDnD;
    grid.computeLimits();
    grid.subscribeEvents();
    grid.markerHoverStart = grid.markerHoverEnd = false;

    // Without an active start marker the view and the play position begin at bar 0, even if an old
    // marker value is still stored.
    const double start = (bool) settings.getProperty (id_timelineStartActive, false)
                             ? (double) settings.getProperty (id_timelineStart, 0) : 0.0;
    grid.playPosition = grid.lastPlayPosition = start;
    // The view opens at the start marker but never scrolls past the last full page. With 64 rows,
    // a marker at 60 and a page of 16, the first row would be 48. The inner max keeps an
    // arrangement shorter than a page at row 0.
    grid.firstRow = std::min (std::max (0, context.timelineRuns.size() - TimelineDnD::visibleRows), juce::roundToInt (start));
    grid.scrollPosition = (float) grid.firstRow;

    grid.updateTimes (true);
    grid.startTimer (100);
    grid.projectReady = true;
    // Clearing the selection also runs onSelectionCleared, which refreshes the buttons for the new
    // project.
    grid.unselect();
    grid.updateTimes (true);
    grid.timelineActive = settings.getProperty (id_timelineActive, false);

    updateButtonStatuses();
    // Edits made inside the grid change the undo stack and can change the smallest allowed length,
    // so both displays are renewed.
    grid.onEdited = [this]
    {
        updateButtonStatuses();
        lengthEditor.syncFromTimeline();
    };

    soloMuteButtons.initMuteSoloStateFromSettings();
    soloMuteButtons.applyMuteSoloPlayCalculation (false);
}

//==============================================================================
void TimelineEditor::refreshUndoButtons()
{
    undoBtn.setDisabled (context.undoRedo.undoStack.empty());
    redoBtn.setDisabled (context.undoRedo.redoStack.empty());
}

void TimelineEditor::updateButtonStatuses()
{
    refreshUndoButtons();

    const auto& grid = timelineDnD;
    // Focus and list are both looked at, because the focus alone can be an empty cell, which has
    // id 0 and offers nothing to copy or delete.
    const bool runsSelected = (grid.selectionActive && grid.focusEntry.id != 0) || grid.selectedRuns.size() >= 2;

    for (auto* button : { &copyBtn, &cutBtn, &delBtn })
        button->setDisabled (! runsSelected);

    const auto& clipboard = context.copiedBoxes;
    // Pasting needs a selected empty cell as its target. Which fit test applies depends on the
    // number of items: a single one goes to the focus itself, several keep their offsets to each
    // other.
    bool paste = ! clipboard.empty() && grid.selectionActive && grid.focusEntry.id == 0;

    if (paste)
        paste = clipboard.size() >= 2 ? canPasteMulti() : pasteItemFits (clipboard.front());

    pasteBtn.setDisabled (! paste);
}

// Tells whether the single clipboard item may go to the focused cell: samples belong in the sample
// columns, loops in the group columns before them.
bool TimelineEditor::pasteItemFits (const juce::var& item) const
{
    const int track = timelineDnD.focusEntry.column;

    switch (BoxObjects::getInt (item, id_type, 0))
    {
        case (int) BoxType::sample:
            return track >= TimelineTracks::firstSampleColumn && willPasteTargetFit();

        case (int) BoxType::loop:
            // In strict mode a loop has to stay in its own group. Groups count from 1 and tracks
            // from 0, so a loop of group 3 fits track 2 only.
            return track >= 0 && track < TimelineTracks::numLoopGroups && willPasteTargetFit()
                && (! (bool) settings.getProperty (id_strictMode, false) || BoxObjects::getInt (item, id_group, 0) == track + 1);

        default:
            // Other types pass here, but the drop in paste has no case for them, so they change
            // nothing.
            return true;
    }
}

bool TimelineEditor::willPasteTargetFit() const
{
    const auto& clipboard = context.copiedBoxes;
    // Sample items carry no length, and a missing one counts as a single bar.
    const int length = clipboard.empty() ? 1 : BoxObjects::getInt (clipboard.front(), id_length, 1);
    const auto& focus = timelineDnD.focusEntry;
    const int bar = focus.startRow, track = focus.column;
    const int rows = context.timelineParser.getParsedRowCount();

    // Nothing lands outside the arrangement's bars and tracks.
    if (! juce::isPositiveAndBelow (bar, rows) || ! juce::isPositiveAndBelow (track, TimelineTracks::numTracks))
        return false;

    // For one bar the focused cell is the whole target, and the bounds were checked above.
    if (length == 1 && focus.trackType == BoxType::empty)
        return true;

    // A box copied from the pages brings its own "length": the end is counted in 64 bits.
    if ((juce::int64) bar + std::max (length, 1) > rows)
        return false;

    // Each bar the item would cover has to be empty, not just the first. A length of zero or less
    // is treated as one.
    for (int i = 0; i < std::max (length, 1); ++i)
        if (timelineDnD.cellAt (bar + i, track).trackType != BoxType::empty)
            return false;

    return true;
}

// Tests the whole clipboard against the grid and refuses the paste if a single item does not fit,
// so a group is never pasted in part for lack of room.
bool TimelineEditor::canPasteMulti() const
{
    const auto& clipboard = context.copiedBoxes;
    const auto& grid = timelineDnD;

    if (clipboard.empty() || ! grid.selectionActive || grid.focusEntry.id != 0)
        return false;

    const bool strict = settings.getProperty (id_strictMode, false);
    const int rows = context.timelineParser.getParsedRowCount();

    for (const auto& item : clipboard)
    {
        // Offsets and lengths of boxes copied from the pages are any int: counted in 64 bits.
        const auto bar = (juce::int64) grid.focusEntry.startRow + BoxObjects::getInt (item, id_offsetTime, 0);
        // Offsets are relative to the first run copied and can be negative: with the focus in
        // column 3, an offset of -2 leads to column 1, and an offset of -4 is refused below.
        const auto track = (juce::int64) grid.focusEntry.column + BoxObjects::getInt (item, id_offsetCol, 0);

        if (bar < 0 || ! juce::isPositiveAndBelow (track, TimelineTracks::numTracks))
            return false;

        const int type = BoxObjects::getInt (item, id_type, 0);

        if (type == (int) BoxType::sample)
        {
            // The row limit is tested before the cell is read, because the 64-bit bar may be cut
            // to int only once it is known to be inside the arrangement.
            if (track < TimelineTracks::firstSampleColumn || bar >= rows
                || grid.cellAt ((int) bar, (int) track).trackType != BoxType::empty)
                return false;
        }
        else if (type == (int) BoxType::loop)
        {
            const int length = BoxObjects::getInt (item, id_length, 1);

            if (track >= TimelineTracks::numLoopGroups || bar + length > rows)
                return false;

            if (strict && BoxObjects::getInt (item, id_group, 0) != track + 1)
                return false;

            // The loop needs every bar of its length free, starting from its own target bar rather
            // than from the focus.
            for (int i = 0; i < length; ++i)
                if (grid.cellAt ((int) bar + i, (int) track).trackType != BoxType::empty)
                    return false;
        }
    }

    return true;
}

//==============================================================================
int TimelineEditor::minimumLength() const
{
    // Finds the fewest bars that still hold every active clip; the length field uses it as its
    // lower limit. An arrangement without clips gives 0.
    int needed = 0;
    const auto& runs = context.timelineRuns;

    for (int bar = 0; bar < runs.size(); ++bar)
    {
        for (int track = 0; track < TimelineTracks::numTracks; ++track)
        {
            const auto cell = timelineDnD.cellAt (bar, track);

            if (! cell.active || cell.trackType == BoxType::empty)
                continue;

            if (cell.trackType == BoxType::loop)
            {
                // A loop is met at each bar it covers but counted at its first. The larger of its
                // full length and its visible run decides: a loop from bar 4 with length 8 that is
                // shown only up to bar 7 needs max (12, 8) = 12 bars.
                if (bar == cell.startRow)
                    needed = std::max ({ needed, cell.startRow + std::max (cell.loopLength, 1),
                                         std::max (cell.startRow, cell.endRow) + 1 });
            }
            else
            {
                // A sample takes one bar, so one at bar 9 needs 10.
                needed = std::max (needed, bar + 1);
            }
        }
    }

    return needed;
}

// Deletes the selection without recording an undo level. That is up to the caller, which lets Cut
// combine it with a copy.
void TimelineEditor::del()
{
    auto& grid = timelineDnD;

    if (! grid.selectionActive)
        return;

    if (grid.selectedRuns.size() > 1)
    {
        delMulti();
        return;
    }

    // Taken as a copy, so the position stays the same while the rows and the grid change. An empty
    // focus matches neither case and just loses the selection.
    const auto focus = grid.focusEntry;

    if (focus.trackType == BoxType::loop)
        context.timelineParser.deleteLoop (focus.startRow, focus.column);
    else if (focus.trackType == BoxType::sample)
        context.timelineParser.deleteSample (focus.startRow, focus.column);

    // The selection goes first, so the grid does not re-read its rows with deleted runs still
    // selected.
    grid.unselect();
    grid.updateTimes (true);
}

void TimelineEditor::delMulti()
{
    auto& grid = timelineDnD;
    // Working on a copy keeps the iterators valid whatever happens to the grid's own list during
    // the deletions.
    const auto runs = grid.selectedRuns;

    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
    {
        if (run->trackType == BoxType::loop)
            context.timelineParser.deleteLoop (run->startRow, run->column);
        else if (run->trackType == BoxType::sample)
            context.timelineParser.deleteSample (run->startRow, run->column);
    }

    grid.unselect();
    grid.updateTimes (true);
}

void TimelineEditor::deleteDraggedOut()
{
    // This command comes from the grid and not from a button, so it has to record its undo level
    // itself.
    context.saveState();
    auto& grid = timelineDnD;

    if (grid.selectedRuns.size() >= 2)
    {
        delMulti();
        return;
    }

    // The run under the press is deleted, not the focus: a run can be dragged out without having
    // been selected.
    const auto& run = grid.pressedEntry;

    if (run.trackType == BoxType::loop)
        context.timelineParser.deleteLoop (run.startRow, run.column);
    else if (run.trackType == BoxType::sample)
        context.timelineParser.deleteSample (run.startRow, run.column);

    grid.updateTimes (true);
    updateButtonStatuses();
    lengthEditor.syncFromTimeline();
}

//==============================================================================
namespace
{
// The clipboard item of a run; offsets from the anchor run. A loop heard in another group's
// column is copied as its own box.
juce::var clipboardItem (const TimelineGroupEntry& run, int offsetTime, int offsetCol)
{
    // The object is reference counted, and the juce::var returned at the end keeps it alive.
    auto* item = new juce::DynamicObject();
    item->setProperty (id_type, (int) run.trackType);
    item->setProperty (id_id, run.id <= numProjectBoxes ? run.id : boxIdOfSlot (run.id));
    item->setProperty (id_offsetTime, offsetTime);
    item->setProperty (id_offsetCol, offsetCol);

    if (run.trackType == BoxType::sample)
    {
        // A sample keeps its own velocity and shift, so the pasted one sounds like the source. It
        // has no length entry, which the fit test reads as one bar.
        item->setProperty (id_vel, run.vel);
        item->setProperty (id_shift, (double) run.shift);
    }
    else
    {
        // The length is the number of bars the run covers in the arrangement, both ends included:
        // bars 4 to 7 give 4. The group is stored for the strict mode test.
        item->setProperty (id_length, run.endRow - run.startRow + 1);
        item->setProperty (id_group, run.groupNo);
    }

    return juce::var (item);
}
} // namespace

void TimelineEditor::copy()
{
    const auto& grid = timelineDnD;

    if (! grid.selectionActive)
        return;

    if (grid.selectedRuns.size() >= 2)
    {
        context.copiedBoxes.clear();
        // The run selected first is the origin of the group, not the topmost one. After
        // Control-clicks a run above or to the left of it gets negative offsets: with the anchor
        // at bar 8, a run at bar 6 is stored as -2.
        const auto& anchor = grid.selectedRuns.front();

        for (const auto& run : grid.selectedRuns)
            if (run.trackType != BoxType::empty)
                context.copiedBoxes.push_back (clipboardItem (run, run.startRow - anchor.startRow, run.column - anchor.column));
    }
    else if (grid.focusEntry.trackType != BoxType::empty)
    {
        // An empty focus does not reach this branch, so copying an empty cell leaves the previous
        // clipboard in place.
        auto item = clipboardItem (grid.focusEntry, 0, 0);
        context.copiedBoxes.clear();
        context.copiedBoxes.push_back (item);
    }
}

void TimelineEditor::paste()
{
    auto& grid = timelineDnD;
    const auto& clipboard = context.copiedBoxes;

    // The fit tests below are run again although the button was enabled by them, so the result
    // does not depend on when the buttons were last refreshed.
    if (clipboard.empty() || ! grid.selectionActive)
        return;

    auto& parser = context.timelineParser;
    const int bar = grid.focusEntry.startRow, track = grid.focusEntry.column;
    // Row and column arrive in 64 bits and are narrowed here. The callers run the fit tests first,
    // which keep the targets inside the arrangement.
    const auto drop = [&parser] (const juce::var& item, juce::int64 row, juce::int64 column)
    {
        const int id = BoxObjects::getInt (item, id_id, 0);

        switch (BoxObjects::getInt (item, id_type, 0))
        {
            case (int) BoxType::sample:
                // Items that lack these values get a velocity of 100 and no shift.
                parser.dropSample ((int) row, (int) column, id, BoxObjects::getInt (item, id_vel, 100),
                                   (float) (double) item.getProperty (id_shift, 0.0));
                break;

            case (int) BoxType::loop:
                parser.dropLoop ((int) row, (int) column, id, BoxObjects::getInt (item, id_length, 1));
                break;

            default:
                break;
        }
    };

    if (clipboard.size() == 1)
    {
        if (! pasteItemFits (clipboard.front()))
            return;

        // A single item goes exactly to the focused cell, and its stored offsets are not used.
        drop (clipboard.front(), bar, track);
    }
    else
    {
        if (! canPasteMulti())
            return;

        // The fit test saw every target free: items whose box is unknown are left out.
        for (const auto& item : clipboard)
            if (BoxObjects::getInt (item, id_id, 0) != 0)
                drop (item, (juce::int64) bar + BoxObjects::getInt (item, id_offsetTime, 0),
                      (juce::int64) track + BoxObjects::getInt (item, id_offsetCol, 0));
    }

    // The grid reads the new rows first. Clearing the selection afterwards also refreshes the
    // buttons, so a second paste needs a new target cell.
    grid.updateTimes (true);
    grid.unselect();
}

void TimelineEditor::restoreSnapshot (bool undo)
{
    // A false result means that nothing was restored, and the panel is left as it is.
    if (! (undo ? context.undo() : context.redo()))
        return;

    // The restored pages' boxes are loaded into their voices, the rows parsed again, and the
    // extra voices of loops heard in other groups pointed at the reloaded buffers.
    if (engine.samplePlayer != nullptr)
        engine.samplePlayer->syncSamples();

    timelineDnD.updateTimes (true);
    context.repointExtraVoices();
    updateButtonStatuses();
    lengthEditor.syncFromTimeline();
}

//==============================================================================
void TimelineEditor::showEditSampleDialog()
{
    const auto& focus = timelineDnD.focusEntry;
    auto& panel = editSampleContent;

    // The values are limited to the ranges of the knobs, so stored data outside them cannot push a
    // knob past its end.
    panel.shift = juce::jlimit (0.0f, 1.0f, focus.shift);
    // The knob works in whole steps of a ten-thousandth: a shift of 0.25 is shown as 2500.
    panel.shiftKnob.setValue ((int) std::round (panel.shift * 10000.0f));
    panel.velocity = juce::jlimit (0, 127, focus.vel);
    panel.velocityKnob.setValue (panel.velocity);

    juce::Point<float> topLeft;
    widgetOverlay = kv::findWidgetOverlay (*this, topLeft);

    // Without an overlay among the parents there is nowhere to show the dialog, and the selection
    // simply stays.
    if (widgetOverlay == nullptr)
        return;

    const auto mouse = getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    const int x = juce::roundToInt (mouse.x) + 450;
    const int y = juce::roundToInt (mouse.y);

    panel.beatsPerBar = 4;
    panel.active = true;
    // Bars count from 0 inside the program and from 1 for the user, so start row 0 is shown as bar
    // 1.
    panel.barNumber = focus.startRow + 1;
    widgetOverlay->open (panel, { (float) x, (float) y, 153.0f, 69.0f });

    // The dialog edits whatever the focus points at, so closing it ends the selection too. The
    // overlay is looked at when the handler runs, as it may be gone by then.
    panel.onClose = [this]
    {
        if (widgetOverlay != nullptr)
            widgetOverlay->close();

        timelineDnD.unselect();
    };

    // The overlay can also be closed without the panel's own button, and this path has to end the
    // selection as well.
    widgetOverlay->onClose = [this] { timelineDnD.unselect(); };
}

void TimelineEditor::setClipVelocity (int velocity)
{
    // The target is read from the focus at each knob movement, so the focus has to stay on the
    // sample as long as the dialog is open. The last argument, 100, is also the velocity that
    // paste assumes when none is stored.
    const auto& focus = timelineDnD.focusEntry;
    context.timelineParser.setSampleValue (focus.startRow, focus.column, id_v, velocity, 100);
    timelineDnD.updateTimes (false);
}

void TimelineEditor::setClipShift (float shift)
{
    const auto& focus = timelineDnD.focusEntry;
    // Shift is stored as a double, with 0.0 passed as its neutral value, matching what paste uses
    // for an item without one.
    context.timelineParser.setSampleValue (focus.startRow, focus.column, id_s, (double) shift, 0.0);
    timelineDnD.updateTimes (true);
}
