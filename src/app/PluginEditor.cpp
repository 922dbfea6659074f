/*
 * Builds the main window's content and keeps it in step with the settings tree: a changed panel
 * type or window scale is posted to the message queue and ends in showPanel(), which takes out all
 * children and adds the chosen panel and the layers again. Modal events drive the spinner and the
 * window title, while the start-up timer waits for the sample loader, hides the spinner and
 * reopens what the settings ask for. The constructor installs callbacks in the processor that
 * capture this editor, so the destructor has to replace or clear them.
 */
#include "app/PluginEditor.h"

#include "app/DisplayRefresh.h"

#include "state/Ids.h"
#include "state/SafeJson.h"

//==============================================================================
ZBAudioProcessorEditor::ZBAudioProcessorEditor (ZBAudioProcessor& p)
    : AudioProcessorEditor (p),
      context (&p.context),
      processor (p),
      settings (&p.context.settings),
      controllerPanelEditor (p),
      instrumentPanelEditor (p),
      modalsEditor (p, dialogOverlay)
{
    for (auto [overlay, id] : { std::pair<juce::Component*, const char*> { &widgetOverlay, "WidgetOverlay" },
                                { &dialogOverlay, "DialogOverlay" }, { &alertOverlay, "AlertOverlay" } })
    {
        overlay->setName (id);
        overlay->setComponentID (id);
        overlay->setVisible (false);
    }

    alertOverlay.closeOnClick = false;
    alertOverlay.alert.fixedButtons = { 0, 115, 90, 25 };
    const auto& dialogStyle = kv::Themes::getInstance().getCurrent().dialogs[0];
    alertOverlay.contentBounds.setSize (dialogStyle.alertWidth, dialogStyle.alertHeight);
    alertOverlay.alert.setSize ((int) dialogStyle.alertWidth, (int) dialogStyle.alertHeight);
    spinner.setVisible (false);

    // The framework's audio settings dialog draws with the default look-and-feel.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // An opaque component must cover its whole area; paint() is empty, so the shown panel has to
    // fill the editor.
    setOpaque (true);
    setComponentID ("PluginEditor");
    setName ("PluginEditor");
    setLookAndFeel (&lookAndFeel);

    showPanel();
    startTimer (startupTimerMs);
    settings->addListener (this);
    subscribeEvents();
    juce::Desktop::getInstance().addFocusChangeListener (this);

    processor.onThemeChanged = [this] {
        lookAndFeel.updateLookAndFeel();
        // JUCE ignores a look-and-feel that is already set, so it is taken off first to make every
        // child hear of the change.
        setLookAndFeel (nullptr);
        setLookAndFeel (&lookAndFeel);
        repaint();
    };

    addChildComponent (dialogOverlay);
    addChildComponent (widgetOverlay);
    addChildComponent (alertOverlay);
    initAlertAndConfirm();
    addChildComponent (spinner);
    // Children without this flag that are added later, such as a panel, are inserted below the
    // spinner.
    spinner.setAlwaysOnTop (true);

    // Alerts and questions lie above the spinner: one that comes during a load is answered with the mouse.
    alertOverlay.setAlwaysOnTop (true);

    if (context->standalone)
        fixWindowPositionIfNeeded();

    // The Render command: the renderer reaches the user through the processor's hooks as they
    // stand when it is used.
    renderer.hooks.alert = [this] (const juce::String& title, const juce::String& text) { processor.showAlert (title, text); };
    // Without the dialog layer the request is dropped and onRender is never called.
    renderer.hooks.openRenderDialog = [this] (std::function<void (juce::String, int)> onRender) {
        if (processor.modals.openRenderDialog != nullptr)
            processor.modals.openRenderDialog (std::move (onRender));
    };
    projectFileHandler.renderProject = [this] { renderer.renderProject(); };

    // The title goes round through modalEvents to handleModalEvent(), which names the top-level
    // component. Without a parent that would be the editor itself, hence the wait until it is in
    // its window.
    titleCall.callAfter (500, [this] {
        context->modalEvents.next (ModalTypes::windowTitle, ProjectFileHandler::windowTitle (*settings));
    });
}

ZBAudioProcessorEditor::~ZBAudioProcessorEditor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    settings->removeListener (this);

    if (modalEventsId != -1)
        context->modalEvents.unsubscribe (std::exchange (modalEventsId, -1));

    // Empty functions, not null ones: the processor starts with the same, and these hooks can be
    // called without a test.
    processor.alert = [] (const juce::String&, const juce::String&) {};
    processor.confirm = [] (const juce::String&, const juce::String&, const juce::String&, std::function<void (bool)>) {};
    processor.onThemeChanged = nullptr;

    // Without this editor no panel hides the pads.
    processor.samplePlayer.sampleLoader.slotSync.setPadsShown (true);

    // The look-and-feel is a member here and must not be in use when it is destroyed.
    setLookAndFeel (nullptr);

    // Another editor may have made its own look-and-feel the default since; that one stays.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    stopTimer();
}

//==============================================================================
float ZBAudioProcessorEditor::getZoom() const
{
    // 10000 is a zoom of 1: 12500 gives 1.25, and 5000 is held to 7500, so 0.75. The lower limit
    // also keeps the divisions by the zoom away from zero.
    const auto scale = SafeJson::toInt (settings->getProperty (id_windowScale, 10000));
    return (float) juce::jlimit (minWindowScale, maxWindowScale, scale) / 10000.0f;
}

void ZBAudioProcessorEditor::resized()
{
    // A layer lays itself out over its parent: only layers in place take the size.
    for (auto* layer : std::initializer_list<juce::Component*> { &widgetOverlay, &dialogOverlay, &alertOverlay, &spinner })
        if (layer->getParentComponent() == this)
            layer->setBounds (getLocalBounds());
}

// showPanel() sets the global scale again from getZoom(), so the stored "windowScale" has the last
// word over the argument.
void ZBAudioProcessorEditor::setScaleFactor (float scale)
{
    juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    showPanel();
}

void ZBAudioProcessorEditor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // The posted calls may run after the editor has gone; the pointer is null by then. They are
    // posted because showPanel() takes out the panel whose control may have made the change, and
    // that control's callback must return first.
    juce::Component::SafePointer<ZBAudioProcessorEditor> safe (this);

    if (property == id_panelType)
    {
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->showPanel();
        });
    }
    else if (property == id_windowScale)
    {
        const auto zoom = getZoom();
        juce::MessageManager::callAsync ([safe, zoom] {
            if (safe != nullptr)
                safe->setScaleFactor (zoom);
        });
    }
}

void ZBAudioProcessorEditor::stopSampleLoader()
{
    // Asks the loader to stop and waits for it; a thread that does not stop is never killed.
    auto& loader = processor.samplePlayer.sampleLoader;

    if (! loader.busy.load())
        return;

    loader.askToStop();

    // Blocks the message thread for up to 10 seconds. When the time runs out, stopTask() is
    // skipped and the loader is left to end by itself.
    if (loader.waitForThreadToExit (10000))
        loader.stopTask();
}

void ZBAudioProcessorEditor::showPanel()
{
    const auto panelType = SafeJson::toInt (settings->getProperty (id_panelType, 1));

    // A type without a panel of its own ("Developer Tools") keeps the panel on screen, so its
    // menu or its panel list can bring the panel back.
    auto* shownPanel = getNumChildComponents() > 0 ? getChildComponent (0) : nullptr;

    // A panel is added before the other layers and so is child 0. When none was shown, child 0 is
    // missing or is another layer, and a type without a panel then adds none.
    if (shownPanel != &controllerPanelEditor && shownPanel != &instrumentPanelEditor)
        shownPanel = nullptr;

    removeAllChildren();
    juce::Desktop::getInstance().setGlobalScaleFactor (getZoom());
    fillUnknownRefreshRates();   // a new scale has the desktop list its displays again

    auto& panel = controllerPanelEditor;
    auto& grid = panel.padGrid;

    if (panelType == 2)
    {
        // The grid's subscription and activation, the pads' shown state and the ticker are
        // switched off here and on again under type 1, so a change in one branch needs its match
        // in the other.
        grid.unsubscribeEvents();
        grid.deactivate();

        // The boxes whose loads the stop cuts short load once the pads show again.
        processor.samplePlayer.sampleLoader.slotSync.setPadsShown (false);
        stopSampleLoader();
        panel.leftToolbar.ticker.stop();
        removeAllChildren();
        setSize (instrumentPanelEditor.width, instrumentPanelEditor.height);
        instrumentPanelEditor.setBounds (getLocalBounds());
        instrumentPanelEditor.showSettings();
        addAndMakeVisible (instrumentPanelEditor);
    }
    else if (panelType == 1)
    {
        removeAllChildren();
        // Any one of these flags is enough for the full width; a missing one counts as false.
        const bool wide = (bool) settings->getProperty (id_boxEdited, false) || (bool) settings->getProperty (id_pageEdited, false)
                       || (bool) settings->getProperty (id_timelineActive, false)
                       || (bool) settings->getProperty (id_mediaExplorerActive, false);
        setSize (wide ? ControllerPanelEditor::fullWidth : ControllerPanelEditor::gridOnlyWidth, panel.getFullHeight());
        panel.setBounds (getLocalBounds());
        grid.activate();
        grid.subscribeEvents();
        processor.samplePlayer.sampleLoader.slotSync.setPadsShown (true);
        panel.leftToolbar.ticker.start (200);
        addAndMakeVisible (panel);
    }
    else if (shownPanel != nullptr)
    {
        // The editor keeps its size in this branch, so the panel's old bounds still fit.
        addAndMakeVisible (shownPanel);
    }

    // The layer shows while it counts an open window.
    modalsOld.setBounds (getLocalBounds());
    modalsOld.loadBeatModal.init();
    addChildComponent (modalsOld);

    // addChildComponent() leaves visibility as it was: a dialog or spinner that was open before
    // the rebuild is still open after it, and a hidden one stays hidden.
    for (auto* layer : std::initializer_list<juce::Component*> { &dialogOverlay, &widgetOverlay, &spinner, &alertOverlay })
        addChildComponent (layer);

    // setSize() ran resized() while the layers were out of the tree, or not at all if the size
    // stayed the same, so they get their bounds here.
    resized();

    // A wider or zoomed window is brought back onto the screen; the first panel is placed once
    // the editor is in its window.
    if (context->standalone && findParentComponentOfClass<juce::TopLevelWindow>() != nullptr)
        fixWindowPositionIfNeeded();

    // Every zoom or panel change comes through here again; the flag keeps the report to the first
    // time.
    if (! modalsOld.reportedLoadingErrors)
    {
        modalsOld.reportedLoadingErrors = true;
        processor.checkLoadingErrors();
    }
}

//==============================================================================
void ZBAudioProcessorEditor::fixWindowPosition (juce::Component& window, int frameTop, float scale)
{
    // With a frame top of 30 at scale 1.5 the minimum is 20: a window at (-8, 0) goes to (-8, 20),
    // one at (-8, 10) to (0, 20), and one at (-8, 40) stays.
    const auto minimumTop = juce::roundToInt ((float) frameTop / scale);
    const auto x = window.getX(), y = window.getY();

    if (y <= 0)
        window.setTopLeftPosition (x, minimumTop);
    else if (y < frameTop)
        window.setTopLeftPosition (juce::jmax (x, 0), minimumTop);
}

juce::Point<int> ZBAudioProcessorEditor::positionOnScreen (juce::Rectangle<int> window, juce::BorderSize<int> frame,
                                                           juce::Rectangle<int> area)
{
    // The framed rectangle is what must fit, but the result is for the inside, so the frame's
    // shift is applied to the window's position. For an area of 1920 x 1080 and a 600 x 400 window
    // at (1500, 900) with a frame top of 30, the frame moves from (1500, 870) to (1320, 650) and
    // the result is (1320, 680). A frame wider than the area starts at its left edge.
    const auto framed = frame.addedTo (window);
    auto x = framed.getX(), y = framed.getY();

    if (framed.getRight() > area.getRight())
        x = juce::jmax (area.getX(), area.getRight() - framed.getWidth());

    if (framed.getBottom() > area.getBottom())
        y = juce::jmax (area.getY(), area.getBottom() - framed.getHeight());

    return window.getPosition() + juce::Point<int> (x - framed.getX(), y - framed.getY());
}

void ZBAudioProcessorEditor::fixWindowPositionIfNeeded()
{
    // A title bar of 20 is assumed while there is no peer; a peer that does not know its frame
    // counts as having none.
    juce::BorderSize<int> frame (20, 0, 0, 0);

    if (auto* peer = getPeer())
    {
        const auto known = peer->getFrameSizeIfPresent();
        frame = known ? *known : juce::BorderSize<int>();
    }

    auto* window = findParentComponentOfClass<juce::TopLevelWindow>();

    // The editor is built before it is put in its window, so the constructor's call ends here and
    // the position is looked at again later.
    if (window == nullptr)
    {
        windowFixCall.callAfter (500, [this] { fixWindowPositionIfNeeded(); });
        return;
    }

    const auto zoom = getZoom();
    fixWindowPosition (*window, frame.getTop(), zoom);

    // Bounds of a window inside another component are relative to that parent and cannot be
    // compared with a screen area.
    if (! window->isOnDesktop())
        return;

    // The frame is measured in the window system's units, the window in zoomed ones.
    const auto unzoomed = [zoom] (int size) { return juce::roundToInt ((float) size / zoom); };
    // At zoom 1.5 a title bar of 45 counts as 30.
    const juce::BorderSize<int> zoomedFrame (unzoomed (frame.getTop()), unzoomed (frame.getLeft()),
                                             unzoomed (frame.getBottom()), unzoomed (frame.getRight()));

    // With no display found the window stays where it is.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getBounds()))
        window->setTopLeftPosition (positionOnScreen (window->getBounds(), zoomedFrame, display->userArea));
}

// Ticks until start-up is settled: every way out stops the timer except the one taken while
// samples still load.
void ZBAudioProcessorEditor::timerCallback()
{
    if (context->appSandboxed)
    {
        auto* notice = new juce::DynamicObject();
        notice->setProperty ("width", 350);
        notice->setProperty ("height", 150);
        notice->setProperty ("title", "Sandbox Error");
        notice->setProperty ("type", 2);
        notice->setProperty ("text", "The application has been sandboxed by host program and cannot function properly. "
                                     "Please refer to the documentation for more information and troubleshooting guidance.");
        notice->setProperty ("fontSize", 15);
        notice->setProperty ("closeBtnVisible", false);
        context->modalEvents.next (ModalTypes::jsonDialogShow, juce::var (notice));
        stopTimer();
        return;
    }

    auto& player = processor.samplePlayer;
    auto& loader = player.sampleLoader;
    bool loading = player.loadingAllSamples.load();

    // The load-all flag can still be set when the loader has gone idle; that is taken as the end
    // of the load, and the player is marked ready here.
    if (loading && ! loader.busy.load())
    {
        player.loadingAllSamples = false;
        player.samplesReady = true;
        loading = false;
    }

    // The processor also counts the wait for the audio device as loading; it keeps its own
    // countdown in the spinner meanwhile.
    if (loading || processor.isLoadingSamples())
    {
        if (loader.busy.load() && loader.getTitle().isNotEmpty())
            processor.updateSpinner();

        return;
    }

    if (! processor.loadingStarted)
    {
        // No start-up load (a first start restores no state): the spinner of one restarts the timer.
        stopTimer();
        return;
    }

    context->modalEvents.next (ModalTypes::spinnerHide);
    stopTimer();
    processor.checkLoadingErrors();

    // "timelineEdited" is kept only together with "timelineActive"; with the timeline closed it is
    // reset.
    if ((bool) settings->getProperty (id_timelineActive, false))
        context->modalEvents.next (ModalTypes::arrangerOpen);
    else if ((bool) settings->getProperty (id_timelineEdited, false))
        settings->setProperty (id_timelineEdited, false, nullptr);

    if ((bool) settings->getProperty (id_mediaExplorerActive, false))
    {
        // With the flag lowered first, setting it to true again counts as a change: a ValueTree
        // calls no listener when a value stays the same.
        settings->setProperty (id_mediaExplorerActive, false, nullptr);
        context->modalEvents.next (ModalTypes::mediaExplorerOpen);
    }
}

void ZBAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType)
{
    // This is also called when the focus leaves a child for another window, and then nothing must
    // pull it back.
    if (hasKeyboardFocus (true))
        kv::keepKeysInLayer (*this);
}

void ZBAudioProcessorEditor::globalFocusChanged (juce::Component* focused)
{
    // The desktop reports focus changes of every component in the process, and null when none has
    // the focus, so those outside this editor are filtered out.
    if (focused != nullptr && (focused == this || focused->isParentOf (this)))
        kv::keepKeysInLayer (*this);
}

//==============================================================================
void ZBAudioProcessorEditor::subscribeEvents()
{
    // -1 means not subscribed. A second call does nothing; otherwise each event would be handled
    // twice and the first id would be lost.
    if (modalEventsId == -1)
        modalEventsId = context->modalEvents.subscribe ([this] (ModalTypes type, juce::var payload) {
            handleModalEvent (type, payload);
        });
}

void ZBAudioProcessorEditor::handleModalEvent (ModalTypes type, const juce::var& payload)
{
    if (type == ModalTypes::spinnerShow)
    {
        // The processor sends an object; the file commands send it as JSON text.
        const auto texts = payload.isString() ? juce::JSON::parse (payload.toString()) : payload;
        // Text that does not parse, or a payload without these properties, gives empty strings.
        const auto title = texts.getProperty ("title", {}).toString();
        const auto message = texts.getProperty ("message", {}).toString();
        spinnerVisible = true;
        spinner.show (title, message);

        // Once a load has started, later spinners leave the timer alone, so the start-up steps at
        // its end do not run again for them.
        if (! processor.loadingStarted && ! isTimerRunning())
            startTimer (startupTimerMs);
    }
    else if (type == ModalTypes::spinnerHide)
    {
        // A hide can come without a show, as the start-up timer sends one whenever it finishes.
        if (spinnerVisible)
        {
            spinnerVisible = false;
            spinner.hide();
        }
    }
    else if (type == ModalTypes::windowTitle)
    {
        getTopLevelComponent()->setName (payload.toString());
    }
}

void ZBAudioProcessorEditor::initAlertAndConfirm()
{
    // Until these are set, the processor's defaults drop the text and never call onResult.
    processor.alert = [this] (const juce::String& title, const juce::String& text) {
        alertOverlay.showAlert (title, text);
    };

    processor.confirm = [this] (const juce::String& title, const juce::String& text, const juce::String& buttonText,
                                std::function<void (bool)> onResult) {
        alertOverlay.showConfirm (title, text, buttonText, std::move (onResult));
    };
}
