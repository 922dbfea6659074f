/*
 * Builds the main panel, places its children at fixed pixel positions and switches between the
 * panels that share the right-hand area. A command from the modal event bus is posted to the
 * message thread, where handleCommand updates the settings flags and the visibility, then rewrites
 * panelType to announce the change. Flags and visibility are separate on purpose of that flow: a
 * timeline covered by an editor is hidden while timelineActive stays set, and that flag brings it
 * back later. Key presses go to an open dialog layer first, then to the visible page editor or
 * timeline.
 */
#include "ui/main/ControllerPanelEditor.h"

#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "ui/resources/Logo.h"
#include "ui/theme/Themes.h"
#include "ui/widgets/Overlay.h"

// Members are built in the order the header declares them, not in the order of this list.
// gridHooks has to stay declared before padGrid, pageEditor, timelineEditor and tempoBar, which
// receive it here.
ControllerPanelEditor::ControllerPanelEditor (ZBAudioProcessor& p)
    : fullHeight (GridGeometry::gridHeight + 104),
      menu (p),
      leftToolbar (p),
      context (p.context),
      settings (p.context.settings),
      processor (p),
      gridHooks (makeGridHooks (p)),
      padGrid (GridEngine { p.context, &p.loopPlayer, [&p] { return p.getTotalNumOutputChannels(); }, gridHooks,
                            &p.samplePlayer }),
      boxEditor (p),
      pageEditor (p, gridHooks),
      timelineEditor (ArrangementEngine { p.context, &p.loopPlayer, &p.samplePlayer, gridHooks, {} }),
      transportBar (p.context, [&p] { return p.loopPlayer.getTransport(); }),
      tempoBar (p.context, &p.loopPlayer, gridHooks),
      masterVolumeBar (p.context),
      mediaExplorer (p)
{
    setOpaque (true);
    setName ("Controller Panel");
    setComponentID ("ControllerPanelEditor");
    setWantsKeyboardFocus (true);
    // The true asks for events from nested children as well, so mouseEnter and mouseExit also run
    // when the pointer goes straight onto a child.
    addMouseListener (this, true);

    for (auto* child : std::initializer_list<juce::Component*> { &menu, &transportBar, &tempoBar, &masterVolumeBar,
                                                                 &padGrid, &leftToolbar })
        addAndMakeVisible (child);

    // These share the right-hand area and start hidden; the open commands make them visible.
    for (auto* child : std::initializer_list<juce::Component*> { &timelineEditor, &boxEditor, &pageEditor, &mediaExplorer })
        addChildComponent (child);

    subscribeEvents();
    logo = juce::ImageCache::getFromMemory (Logo::png, Logo::pngSize);
}

// Static because it runs in the constructor's initialiser list, before the panel is complete. The
// lambdas hold the processor by reference, so it must outlive every copy of the hooks.
GridHooks ControllerPanelEditor::makeGridHooks (ZBAudioProcessor& p)
{
    // Each call goes through the processor, so hooks the editor installs later are used.
    GridHooks hooks;
    hooks.showSpinner = [&p] (const juce::String& title, const juce::String& message) { p.showSpinner (title, message); };
    hooks.updateSpinner = [&p] { p.updateSpinner(); };
    hooks.finishLoading = [&p] { p.finishLoading(); };
    hooks.alert = [&p] (const juce::String& title, const juce::String& text) { p.showAlert (title, text); };
    hooks.confirm = [&p] (const juce::String& title, const juce::String& text, const juce::String& button,
                          std::function<void (bool)> answer) { p.askToConfirm (title, text, button, std::move (answer)); };
    hooks.sendEditMsg = [&p] (int message) { p.sendEditMsg (static_cast<EditMessage> (message)); };
    hooks.closeAllWindows = [&p] { p.closeAllWindows(); };
    return hooks;
}

ControllerPanelEditor::~ControllerPanelEditor()
{
    // The subscribed lambda captures this, so the subscription must end before the panel does. An
    // id of -1 means there is none.
    if (commandSubscriptionId != -1)
        context.modalEvents.unsubscribe (std::exchange (commandSubscriptionId, -1));

    removeMouseListener (this);
    // tooltipLook is declared after tooltipWindow and is therefore destroyed before it. Dropping
    // the window here keeps it from holding a look-and-feel that no longer exists.
    showTooltips (false);
}

// Acts only when the state changes, so repeated enter and exit events neither rebuild the window
// nor restart its delay of 1000 milliseconds.
void ControllerPanelEditor::showTooltips (bool show)
{
    if (show && tooltipWindow == nullptr)
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 1000);
        tooltipWindow->setLookAndFeel (&tooltipLook);
    }
    else if (! show && tooltipWindow != nullptr)
    {
        // The window must let go of tooltipLook before it is deleted, as JUCE expects no component
        // to be using a look-and-feel when that goes away.
        tooltipWindow->setLookAndFeel (nullptr);
        tooltipWindow = nullptr;
    }
}

void ControllerPanelEditor::focusOfChildComponentChanged (FocusChangeType)
{
    // The focus landed behind a dialog or an alert (the window got it back, or a timer took it):
    // it goes on to the layer.
    if (hasKeyboardFocus (true))
        kv::keepKeysInLayer (*this);
}

void ControllerPanelEditor::mouseEnter (const juce::MouseEvent&)
{
    showTooltips (true);
}

void ControllerPanelEditor::mouseExit (const juce::MouseEvent& e)
{
    // Moving between the panel's children also exits one of them.
    showTooltips (getScreenBounds().contains (e.getScreenPosition()));
}

void ControllerPanelEditor::subscribeEvents()
{
    // A second subscription would carry out each command twice, and a toggling command would then
    // undo itself.
    if (commandSubscriptionId != -1)
        return;

    commandSubscriptionId = context.modalEvents.subscribe ([this] (ModalTypes command, juce::var) {
        // Never carried out on the publishing thread: the audio thread may publish too.
        juce::Component::SafePointer<ControllerPanelEditor> safe (this);
        // The panel may be deleted between the posting and the call; the SafePointer then reads
        // null and the command is dropped.
        juce::MessageManager::callAsync ([safe, command] {
            if (safe != nullptr)
                safe->handleCommand (command);
        });
    });
}

//==============================================================================
void ControllerPanelEditor::paint (juce::Graphics& g)
{
    // The panel is declared opaque, so JUCE does not paint what lies behind it and the whole area
    // has to be filled here.
    g.fillAll (kv::Themes::getInstance().getCurrent().background (0));

    if (logo.isValid())
        g.drawImage (logo, logoArea, juce::RectanglePlacement::fillDestination);
}

void ControllerPanelEditor::resized()
{
    // The right-hand panels are laid out for the full window, whatever the current size, so a
    // narrower window cuts them off instead of squeezing them. With a grid 583 wide the box editor
    // starts at 604 and is 464 wide, ending at 1068 of 1077.
    const int W = fullWidth, H = fullHeight;
    const int gw = padGrid.getWidth(), gh = padGrid.getHeight();

    padGrid.setBounds (10, 60, gw, gh);
    // The right-hand panels end 10 pixels above the window's bottom edge, as they end 9 before
    // its right one.
    boxEditor.setBounds (gw + 21, 20, W - gw - 30, H - 30);
    pageEditor.setBounds (gw + 21, 60, W - gw - 30, H - 103);
    timelineEditor.setBounds (gw + 19, 20, W - gw - 28, H - 25);
    mediaExplorer.setBounds (gw + 21, 20, W - gw - 30, H - 30);
    transportBar.setBounds (220, 25, 125, 29);
    tempoBar.setBounds (352, 25, 140, 29);
    masterVolumeBar.setBounds (499, 25, 94, 29);
    menu.setBounds (5, 5, getWidth(), 17);
    leftToolbar.setBounds (10, 28, 200, 24);
    // Follows the current height, unlike the panels above, and is only stored here; paint uses it.
    logoArea = { 247.0f, (float) getHeight() - 30.0f, 107.0f, 17.0f };
}

bool ControllerPanelEditor::keyPressed (const juce::KeyPress& key)
{
    // While a dialog or an alert shows, the keys go to it, wherever the focus was left.
    if (auto* layer = kv::findKeyLayer (*this))
    {
        // The layer's answer is ignored: a key it does not want must still not reach the editors
        // behind it.
        layer->keyPressed (key);
        return true;
    }

    // A hidden editor gets no keys, and a key that the page editor takes does not go on to the
    // timeline.
    if (pageEditor.isVisible() && pageEditor.keyPressed (key))
        return true;

    if (timelineEditor.isVisible() && timelineEditor.keyPressed (key))
        return true;

    return false;
}

//==============================================================================
void ControllerPanelEditor::setFlag (const juce::Identifier& property, bool value)
{
    // No undo manager is passed, so opening and closing panels never becomes an undo step.
    settings.setProperty (property, value, nullptr);
}

bool ControllerPanelEditor::flag (const juce::Identifier& property) const
{
    return (bool) settings.getProperty (property, false);
}

// A ValueTree tells its listeners only about a value that differs. Writing 1 over 1 would go
// unnoticed, so the value passes through 3 first and the listeners see a change to 1 in any case.
void ControllerPanelEditor::refreshWindow()
{
    settings.setProperty (id_panelType, 3, nullptr);
    settings.setProperty (id_panelType, 1, nullptr);
}

void ControllerPanelEditor::clearSelection()
{
    context.selectionActive = false;
    context.selStartCol = context.selStartRow = context.selEndCol = context.selEndRow = -1;
}

// Call this after the editor's flag is written, because it works out the blocking from both flags:
// closing one editor while the other is still flagged keeps controller input blocked.
void ControllerPanelEditor::editorOpenedOrClosed()
{
    context.launchpadInEvents.publish (LaunchpadEvent { 101, 0, 0, 0 });
    const bool editing = flag (id_boxEdited) || flag (id_pageEdited);
    setFlag (id_blockControllerInput, editing);
    padGrid.focusTaken = editing;
    padGrid.ticker.wake();
}

// The flag is set before editorOpenedOrClosed reads it. Opening hides whatever else may use the
// area; closing brings the timeline back only if it is still active and the media explorer is not
// in its place.
void ControllerPanelEditor::showEditor (juce::Component& editor, const juce::Identifier& property, bool open)
{
    setFlag (property, open);
    editor.setVisible (open);
    editorOpenedOrClosed();

    if (open)
    {
        timelineEditor.setVisible (false);
        closeMediaExplorer();
    }
    else if (flag (id_timelineActive) && ! mediaExplorer.isVisible())
    {
        timelineEditor.setVisible (true);
    }
}

void ControllerPanelEditor::openPageEditor()
{
    // The clipboard and both undo stacks are emptied before the page editor opens, so nothing done
    // earlier can be pasted, undone or redone in it.
    context.clearClipboard();
    context.undoRedo.undoStack.clear();
    context.undoRedo.redoStack.clear();
    pageEditor.open();
}

void ControllerPanelEditor::openMediaExplorer()
{
    setFlag (id_mediaExplorerActive, true);
    mediaExplorer.setVisible (true);

    if (boxEditor.isVisible())
    {
        // Clearing the flag along with the visibility matters later: closeMediaExplorerQuietly
        // shows the timeline only when neither editor is flagged.
        setFlag (id_boxEdited, false);
        boxEditor.setVisible (false);
        boxEditor.destruct();
    }

    if (pageEditor.isVisible())
    {
        setFlag (id_pageEdited, false);
        pageEditor.setVisible (false);
    }

    // timelineActive is left alone, so the timeline can return when the explorer closes.
    timelineEditor.setVisible (false);
    // Neither editor is open any more, so the controller and the grid get their input back.
    setFlag (id_blockControllerInput, false);
    padGrid.focusTaken = false;
    padGrid.ticker.wake();
    mediaExplorer.updateToolbarState();
    mediaExplorer.repaint();
}

// Used while a command is being carried out, so it publishes no event. It also restores the
// timeline, which closeMediaExplorer leaves to its caller.
void ControllerPanelEditor::closeMediaExplorerQuietly()
{
    setFlag (id_mediaExplorerActive, false);
    mediaExplorer.setVisible (false);
    mediaExplorer.destruct();

    if (flag (id_timelineActive) && ! flag (id_boxEdited) && ! flag (id_pageEdited))
        timelineEditor.setVisible (true);
}

void ControllerPanelEditor::closeMediaExplorer()
{
    if (! mediaExplorer.isVisible())
        return;

    setFlag (id_mediaExplorerActive, false);
    mediaExplorer.setVisible (false);
    mediaExplorer.destruct();
    // Sent after the explorer is hidden, so the panel's own handler finds nothing left to close.
    context.modalEvents.next (ModalTypes::mediaExplorerClose);
}

void ControllerPanelEditor::handleCommand (ModalTypes command)
{
    if (command == ModalTypes::boxEditorOpen)
    {
        showEditor (boxEditor, id_boxEdited, true);
        clearSelection();
        boxEditor.subscribeEvents();
    }
    else if (command == ModalTypes::boxEditorClose)
    {
        showEditor (boxEditor, id_boxEdited, false);
        boxEditor.destruct();
    }
    else if (command == ModalTypes::pageEditorOpen)
    {
        showEditor (pageEditor, id_pageEdited, true);
        openPageEditor();
    }
    else if (command == ModalTypes::pageEditorClose)
    {
        showEditor (pageEditor, id_pageEdited, false);
    }
    else if (command == ModalTypes::arrangerOpen)
    {
        setFlag (id_timelineActive, true);
        closeMediaExplorer();
        // An open editor keeps the area. The timeline subscribes to its events all the same, and
        // showEditor reveals it once that editor closes.
        if (! flag (id_boxEdited) && ! flag (id_pageEdited))
            timelineEditor.setVisible (true);
        timelineEditor.subscribeEvents();
    }
    else if (command == ModalTypes::arrangerClose)
    {
        setFlag (id_timelineActive, false);
        timelineEditor.setVisible (false);
        timelineEditor.unsubscribeEvents();
    }
    else if (command == ModalTypes::mediaExplorerOpen)
    {
        // The open command works as a toggle: sent while the explorer shows, it closes it.
        if (mediaExplorer.isVisible())
            closeMediaExplorerQuietly();
        else
            openMediaExplorer();
    }
    else if (command == ModalTypes::mediaExplorerClose)
    {
        // Reached after closeMediaExplorer has announced its own closing. Returning here skips the
        // window refresh and sends no further event.
        if (! mediaExplorer.isVisible())
        {
            setFlag (id_mediaExplorerActive, false);
            return;
        }
        closeMediaExplorerQuietly();
    }
    else
    {
        return;
    }

    refreshWindow();
}
