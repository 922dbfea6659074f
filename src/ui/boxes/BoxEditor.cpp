/*
 * Hosts one panel per kind of box and swaps them as pads are pressed or the project model changes.
 * Launchpad events arrive through one subscription: presses go through the inbox, and on the
 * message thread a replaced model is followed at once. Both paths end in initPanel(), which tears
 * the old panel down, reads the box again and shows the matching panel. Actions that change a box
 * first call followModel(), so that they write to the current model, then change the box, have the
 * page read again and rebuild the panel. A conversion that must reload audio spans several timer
 * ticks, tracked by `converting` and `retry`.
 */
#include "ui/boxes/BoxEditor.h"

#include "app/PluginProcessor.h"
#include "samples/SampleTools.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/boxes/BoxPanelParts.h"
#include "ui/main/PageEditCommands.h"
#include "ui/theme/Themes.h"

namespace
{
std::unique_ptr<SampleTools> makeTools (ZBAudioProcessor& processor, GridLoader* loader)
{
    return loader == nullptr ? std::make_unique<SampleTools> (processor.context, processor.samplePlayer) : nullptr;
}

// The loader is handed a plain pointer to the tools. The header declares ownTools before
// ownLoader, so the loader is destroyed first.
std::unique_ptr<GridLoader> makeLoader (ZBAudioProcessor& processor, GridLoader* loader, SampleTools* tools)
{
    return loader == nullptr ? std::make_unique<SampleLoaderAccess> (processor.samplePlayer.sampleLoader, tools) : nullptr;
}

bool isPadEvent (int type)
{
    return type == LaunchpadEvent::padPress || type == LaunchpadEvent::modelChanged || type == LaunchpadEvent::startup;
}
}

BoxEditor::BoxEditor (ZBAudioProcessor& p, GridLoader* standIn)
    : processor (p),
      context (p.context),
      settings (p.context.settings),
      ownTools (makeTools (p, standIn)),
      ownLoader (makeLoader (p, standIn, ownTools.get())),
      loader (standIn != nullptr ? *standIn : *ownLoader),
      stopBoxEditor (p.context),
      tempoBoxEditor (p.context, p.context.standalone),
      noteBoxEditor (p.context, p.midiMappings),
      beatBoxEditor (p),
      loopBoxEditor (p, loader),
      sampleBoxEditor (p, loader),
      inbox (std::make_shared<GridInbox>())
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    setComponentID ("BoxEditor");

    // Added hidden; initPanel() makes the one for the box's kind visible.
    for (auto* panel : std::initializer_list<juce::Component*> { &emptyBoxEditor, &stopBoxEditor, &tempoBoxEditor,
                                                                 &noteBoxEditor, &beatBoxEditor, &loopBoxEditor,
                                                                 &sampleBoxEditor })
        addChildComponent (panel);

    emptyBoxEditor.onNewSample = [this] { newBox (BoxType::sample); };
    emptyBoxEditor.onNewLoop = [this] { newBox (BoxType::loop); };
    emptyBoxEditor.onNewBeat = [this] { newBox (BoxType::beat); };
    emptyBoxEditor.onNewNote = [this] { newBox (BoxType::note); };

    sampleBoxEditor.onClearBox = [this] { clearBox(); };
    sampleBoxEditor.onConvertToLoop = [this] { convertToLoop(); };
    loopBoxEditor.onConvertToSample = [this] { convertToSample(); };
    loopBoxEditor.onClearBox = [this] { clearBox(); };
}

BoxEditor::~BoxEditor()
{
    cancelPendingUpdate();
    // Stopped here as well because destruct() leaves the timer running while a conversion is under
    // way.
    stopTimer();
    destruct();
}

//==============================================================================
void BoxEditor::resized()
{
    for (auto* panel : getChildren())
        panel->setBounds (0, 10, getWidth(), getHeight() - 50);
}

void BoxEditor::paint (juce::Graphics& g)
{
    BoxPanelParts::paintSection (g, *this, 40.0f, 54.0f);
}

void BoxEditor::paintOverChildren (juce::Graphics& g)
{
    if (panelBuilt)
        return;

    const auto& theme = kv::Themes::getInstance().getCurrent();
    g.setColour (theme.textColour);
    g.setFont (theme.fontRegular.withHeight (15.4f));
    g.drawText ("NOTHING SELECTED", 0, 300, getWidth(), 30, juce::Justification::centred, true);
}

//==============================================================================
void BoxEditor::subscribeEvents()
{
    // Done before the subscription check, so opening the editor again clears the page selection
    // even when it is already subscribed.
    context.selectionActive = false;
    context.selStartCol = context.selStartRow = context.selEndCol = context.selEndRow = -1;

    if (subscriptionId != -1)
        return;

    // On the audio thread the handler only queues; it never allocates, locks or posts there.
    subscriptionId = context.launchpadInEvents.subscribe (
        [queue = inbox, safe = juce::Component::SafePointer<BoxEditor> (this)] (LaunchpadEvent& event)
        {
            if (! isPadEvent (event.type))
                return;

            // The lambda shares ownership of the queue, so pushing needs nothing from the editor.
            // The SafePointer is read on the message thread alone, where components are deleted.
            if (! juce::MessageManager::existsAndIsCurrentThread())
            {
                queue->push (event);
                return;
            }

            auto* host = safe.getComponent();

            if (host == nullptr)
                return;

            // A replaced model is followed at once, before any handler can write to it; a
            // press is applied once its publish is over.
            if (event.type == LaunchpadEvent::padPress)
            {
                // Goes through the same queue as presses from other threads, so all are applied in
                // the order they were queued.
                queue->push (event);
                host->triggerAsyncUpdate();
            }
            else
            {
                host->followModel();
            }
        });

    startTimer (timerMs);
}

void BoxEditor::destruct()
{
    if (subscriptionId != -1)
        context.launchpadInEvents.unsubscribe (std::exchange (subscriptionId, -1));

    // Presses still waiting are thrown away, or they would pick a box when the editor is next
    // opened.
    inbox->drain ([] (const LaunchpadEvent&) {});
    destructPrevPanel();

    for (auto* panel : getChildren())
        panel->setVisible (false);

    panelBuilt = false;
    box = juce::var();

    // A conversion outlives the closing of the editor: its timer goes on until the reload is taken
    // and finished, or given up.
    if (! converting)
        stopTimer();

    repaint();
}

void BoxEditor::timerCallback()
{
    tick();
}

void BoxEditor::handleAsyncUpdate()
{
    inbox->drain ([this] (const LaunchpadEvent& event) { applyEvent (event); });
}

void BoxEditor::tick()
{
    handleAsyncUpdate();

    if (converting)
    {
        // May give up and end the conversion itself, which is why `converting` is tested again
        // before finishing. The loader has to have both taken the reload and become idle.
        retry.tick();

        if (converting && ! retry.isWaiting() && ! loader.isBusy())
            finishConversion();
    }

    // Closed and with no conversion left, the editor has nothing to wait for.
    if (! converting && subscriptionId == -1)
        stopTimer();
}

void BoxEditor::applyEvent (const LaunchpadEvent& event)
{
    // An event can still be handed over after the editor has closed; it is dropped.
    if (subscriptionId == -1)
        return;

    if (event.type == LaunchpadEvent::padPress)
        pickPad (event.index);
    else
        followModel();
}

void BoxEditor::pickPad (int pad)
{
    // Presses count only while box editing is switched on in the settings and the index lies on
    // the page.
    if (! (bool) settings.getProperty (id_boxEdited, false) || ! juce::isPositiveAndBelow (pad, ProgramData::padsPerPage))
        return;

    padIndex = pad;
    // Clamped to a real page, since the number comes from the settings and is used to index the
    // project's pages.
    pageNumber = juce::jlimit (0, ProgramData::numPages - 1, SafeJson::toInt (settings.getProperty (id_pageNo, 0)));
    settings.setProperty (id_lastBoxNo, padIndex, nullptr);
    initPanel();
}

void BoxEditor::followModel()
{
    // Compares object identity, not content: edits made in place keep the panel, while a replaced
    // model holds new objects and rebuilds it. Two empty pads compare equal as null, so nothing is
    // rebuilt for them.
    const auto current = BoxObjects::getBox (context.data, pageNumber, padIndex);

    if (panelBuilt && current.getDynamicObject() != box.getDynamicObject())
        initPanel();
}

//==============================================================================
void BoxEditor::initPanel()
{
    // Runs even when the kind stays the same, so the old panel leaves its box before `box` is
    // pointed at another one.
    destructPrevPanel();
    panelBuilt = true;

    page = context.data[id_pages][pageNumber];
    box = BoxObjects::getBox (context.data, pageNumber, padIndex);

    // Whatever is not an object becomes void, so the actions can test for a missing box by its
    // null object.
    if (box.getDynamicObject() == nullptr)
        box = juce::var();

    const int type = BoxObjects::getType (box);

    switch (static_cast<BoxType> (type))
    {
        case BoxType::empty:
            emptyBoxEditor.showBox (padIndex, pageNumber);
            emptyBoxEditor.setVisible (true);
            break;

        case BoxType::note:
            noteBoxEditor.setVisible (true);
            noteBoxEditor.showBox (box, settings.getProperty (id_last_note), page);
            break;

        case BoxType::beat:
            beatBoxEditor.setVisible (true);
            beatBoxEditor.showBox (box, settings.getProperty (id_lastBeat), page);
            break;

        case BoxType::stop:
            stopBoxEditor.setVisible (true);
            stopBoxEditor.showBox (padIndex, pageNumber, page);
            break;

        case BoxType::sample:
            sampleBoxEditor.setVisible (true);
            sampleBoxEditor.init (box, padIndex);
            break;

        case BoxType::loop:
            loopBoxEditor.setVisible (true);
            loopBoxEditor.init (box, padIndex);
            break;

        case BoxType::tempo:
            tempoBoxEditor.setVisible (true);
            tempoBoxEditor.showBox (box, pageNumber, page);
            break;

        // No panel is shown, yet panelKind is still set below, so the next teardown passes through
        // its default branch.
        case BoxType::program:
        default:
            break;
    }

    panelKind = type;
    repaint();
}

// Works from panelKind, not from the box, because the box may already have been changed or
// replaced. Resetting it to noPanel at the end makes a second call return at once, which the
// conversions and clearBox() rely on: they tear down early and initPanel() does so again.
void BoxEditor::destructPrevPanel()
{
    switch (panelKind)
    {
        case noPanel:
            return;

        case (int) BoxType::note:
            noteBoxEditor.leaveBox();
            break;

        case (int) BoxType::beat:
            // The next new beat box starts from the one just left (the panel keeps its copy).
            beatBoxEditor.leaveBox();
            break;

        case (int) BoxType::sample:
            // The voice is silenced before the panel leaves the box, and the stale cache files are
            // removed after that.
            processor.samplePlayer.stopNow (sampleBoxEditor.boxId);
            sampleBoxEditor.leaveBox();
            loader.deleteStaleCacheFiles (sampleBoxEditor.boxId);
            break;

        case (int) BoxType::loop:
            // A loop the transport plays goes on playing.
            if (! processor.loopPlayer.getTransport().running)
                processor.samplePlayer.stopNow (loopBoxEditor.boxId);

            loopBoxEditor.leaveBox();
            loader.deleteStaleCacheFiles (loopBoxEditor.boxId);
            break;

        case (int) BoxType::tempo:
            tempoBoxEditor.leaveBox();
            break;

        default:
            break;
    }

    for (auto* panel : getChildren())
        if (panel->isVisible())
            panel->setVisible (false);

    panelKind = noPanel;
}

//==============================================================================
void BoxEditor::refresh()
{
    BoxPanelParts::publishRedraw (context);
    BoxPanelParts::reparseShownPage (context);
    initPanel();
}

void BoxEditor::stopCurrentBox()
{
    PageEditCommands::stopBoxSample (&processor.samplePlayer, &processor.loopPlayer, box);
}

void BoxEditor::setBoxToLastLoop()
{
    const auto templ = settings.getProperty (id_lastLoop);
    const auto id = BoxObjects::boxId (pageNumber, padIndex);
    BoxPanelParts::changeBox (context, box, [&] (const juce::var& b) { BoxObjects::fillFromTemplate (b, BoxType::loop, templ, id); });
}

void BoxEditor::setBoxToLastSample()
{
    const auto templ = settings.getProperty (id_lastSample);
    const auto id = BoxObjects::boxId (pageNumber, padIndex);
    BoxPanelParts::changeBox (context, box, [&] (const juce::var& b) { BoxObjects::fillFromTemplate (b, BoxType::sample, templ, id); });
}

// Turns the edited box into one of the given kind, filled from the template last used for that
// kind. A kind other than note, beat or loop takes the sample template.
void BoxEditor::newBox (BoxType type)
{
    followModel();

    const auto& templateId = type == BoxType::note   ? id_last_note
                           : type == BoxType::beat   ? id_lastBeat
                           : type == BoxType::loop   ? id_lastLoop
                                                     : id_lastSample;
    const auto templ = settings.getProperty (templateId);
    const auto id = BoxObjects::boxId (pageNumber, padIndex);

    BoxPanelParts::changeBox (context, box, [&] (const juce::var& b) { BoxObjects::fillFromTemplate (b, type, templ, id); });
    BoxPanelParts::reparseShownPage (context);
    initPanel();
}

void BoxEditor::clearBox()
{
    followModel();

    // With no box picked, or an empty one, there is nothing to clear.
    if (! panelBuilt || panelKind == (int) BoxType::empty)
        return;

    stopCurrentBox();

    if (panelKind != noPanel)
    {
        // The voice is removed while the panel for it is still up, by the boxId that panel holds.
        if (panelKind == (int) BoxType::loop)
            processor.samplePlayer.removeVoice (loopBoxEditor.boxId);
        else if (panelKind == (int) BoxType::sample)
            processor.samplePlayer.removeVoice (sampleBoxEditor.boxId);

        destructPrevPanel();
    }

    BoxPanelParts::changeBox (context, box, [] (const juce::var& b) { BoxObjects::clear (b); });
    BoxPanelParts::reparseShownPage (context);
    BoxPanelParts::publishRedraw (context);
    initPanel();
}

void BoxEditor::convertToSample()
{
    followModel();

    if (box.getDynamicObject() == nullptr)
        return;

    stopCurrentBox();
    destructPrevPanel();

    // A box without an id cannot be handed to the loader, so it takes the same path as result 3.
    // Result 1 also publishes a redraw; other results just read the page again and rebuild the
    // panel.
    const int result = BoxObjects::hasKey (box, id_id) ? loader.convertBox (BoxObjects::getInt (box, id_id), BoxType::sample) : 3;

    if (result == 1)
    {
        refresh();
    }
    else if (result == 3)
    {
        // A box that cannot be converted becomes a fresh loop box, never half converted.
        setBoxToLastLoop();
        refresh();
    }
    else
    {
        BoxPanelParts::reparseShownPage (context);
        initPanel();
    }
}

// Replaces the box with a fresh sample box from the last-used template and still posts
// conversionFinished, so listeners see an end to the conversion on this path too.
void BoxEditor::convertToLoopFallBack()
{
    setBoxToLastSample();
    BoxPanelParts::publishRedraw (context);
    context.modalEvents.next (ModalTypes::conversionFinished);
    BoxPanelParts::reparseShownPage (context);
    initPanel();
}

void BoxEditor::convertToLoop()
{
    followModel();

    // A second request during a running conversion is ignored, as `retry` and `converting` track a
    // single one.
    if (box.getDynamicObject() == nullptr || converting)
        return;

    stopCurrentBox();
    destructPrevPanel();

    if (! BoxObjects::hasKey (box, id_id))
    {
        convertToLoopFallBack();
        return;
    }

    const int result = loader.convertBox (BoxObjects::getInt (box, id_id), BoxType::loop);

    if (result == 3)
    {
        convertToLoopFallBack();
        return;
    }

    // The loop follows the project tempo: it is loaded again at it.
    bool tempoChanged = false;

    if ((bool) settings.getProperty (id_autoConvertTempo, true))
    {
        const int projectTempo = SafeJson::toInt (settings.getProperty (id_bpm, 100));
        const int sourceTempo = BoxObjects::getInt (box, id_obpm, 0);

        // Both tempos must be known and differ. From 90 to 120 BPM the ratio is 90 / 120 = 0.75; a
        // box without a source tempo reads as 0 and is left as it is. The cast to double keeps the
        // division from truncating to 0.
        if (sourceTempo > 0 && sourceTempo != projectTempo && projectTempo > 0)
        {
            BoxPanelParts::changeBox (context, box, [&] (const juce::var& b)
            {
                b.getDynamicObject()->setProperty (id_tempoRatio, (double) sourceTempo / projectTempo);
                b.getDynamicObject()->setProperty (id_bpm, projectTempo);
            });
            tempoChanged = true;
        }
    }

    // Result 1 at an unchanged tempo needs no reload and ends at once. Otherwise the audio is
    // loaded again and the end comes from tick().
    if (result == 1 && ! tempoChanged)
        finishConversion();
    else
        startReload();
}

void BoxEditor::startReload()
{
    processor.showSpinner ("Converting...", {});
    // Set before the timer runs, since tick() looks at the retry only while this is true. The
    // retry keeps its own reference to the box, because destruct() or another pad press may change
    // `box` during the wait.
    converting = true;

    // A busy loader is asked again on every tick until it takes the reload, or given up on
    // with a message, so the box is never left converted but not loaded without a word.
    retry.start ([this, target = box] { return loader.reloadBox (target, false); },
                 [this]
                 {
                     processor.showAlert (LoaderRetry::busyTitle, LoaderRetry::busyText);
                     finishConversion();
                 },
                 retryTicks);

    // Needed even when the editor is closed, because the wait advances by ticks.
    startTimer (timerMs);
}

void BoxEditor::finishConversion()
{
    converting = false;
    retry = LoaderRetry();

    // If the editor was closed during the wait, the timer was kept alive for the conversion alone.
    if (subscriptionId == -1)
        stopTimer();

    context.modalEvents.next (ModalTypes::spinnerHide);
    BoxPanelParts::publishRedraw (context);
    BoxPanelParts::reparseShownPage (context);
    context.modalEvents.next (ModalTypes::conversionFinished);

    // Rebuilds the panel for the pad picked now, which may differ from the converted one; a closed
    // editor shows none.
    if (subscriptionId != -1)
        initPanel();
}
