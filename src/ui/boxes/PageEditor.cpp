/*
 * Walks the pads under the selection, decides from them which toolbar buttons are live, and
 * carries out what those buttons ask for. Copy, cut, paste, delete and deselect leave as edit
 * messages through a hook, while undo, redo and the conversions change the shared project context
 * directly and then announce a redraw. Each batch action starts from the same selection list. A
 * conversion to loops may outlive the click: the loader takes the reload list, a timer polls it,
 * and one finishing step closes the spinner. Project changes come back as a modal event, which
 * refreshes the buttons a moment later.
 */
#include "ui/boxes/PageEditor.h"

#include "app/PluginProcessor.h"
#include "samples/MetadataWriter.h"
#include "samples/SampleTools.h"
#include "state/Ids.h"
#include "state/PlayerEvents.h"
#include "state/SafeJson.h"
#include "ui/boxes/BoxPanelParts.h"
#include "ui/main/LoopTempoConverter.h"
#include "ui/theme/Themes.h"
#include "ui/widgets/Overlay.h"

namespace PageSelection
{
// Returns a snapshot: the pairs hold their own vars, so a caller may convert or replace boxes in
// the project while it walks the list. A box object inside a var is still shared with the project
// and not a deep copy.
std::vector<std::pair<int, juce::var>> boxes (const Context& context)
{
    std::vector<std::pair<int, juce::var>> result;
    const int page = SafeJson::toInt (context.settings.getProperty (id_pageNo, 0));

    if (! hasValidSelection (context) || ! juce::isPositiveAndBelow (page, ProgramData::numPages))
        return result;

    // getArray gives null when the page holds no array, so a damaged or empty project yields an
    // empty list instead of a crash.
    const auto* pads = context.data[id_pages][page].getArray();

    if (pads == nullptr)
        return result;

    // Both ends are inclusive and the column is the outer loop: columns 2 to 3 with rows 0 to 1
    // give (2,0), (2,1), (3,0), (3,1).
    for (int c = context.selStartCol; c <= context.selEndCol; ++c)
    {
        for (int r = context.selStartRow; r <= context.selEndRow; ++r)
        {
            const int pad = BoxObjects::padIndex (c, r);

            if (c < 8 && r < 8 && pad < pads->size())
                result.emplace_back (BoxObjects::boxId (page, pad), pads->getReference (pad));
        }
    }

    return result;
}
}

namespace
{
// The loader's busy flag is read every 200 ms: a refused reload is tried for 30 s.
constexpr int retryTicks = 30000 / PageEditor::timerMs;

bool isFaulty (const juce::var& box)
{
    return BoxObjects::getFlag (box, id_error);
}
}

PageEditor::PageEditor (ZBAudioProcessor& p, GridHooks& h, GridLoader* standIn)
    : processor (p),
      context (p.context),
      settings (p.context.settings),
      hooks (h),
      ownTools (standIn == nullptr ? std::make_unique<SampleTools> (p.context, p.samplePlayer) : nullptr),
      ownLoader (standIn == nullptr ? std::make_unique<SampleLoaderAccess> (p.samplePlayer.sampleLoader, ownTools.get())
                                    : nullptr),
      loader (standIn != nullptr ? *standIn : *ownLoader)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    setComponentID ("PageEditor");

    for (auto* panel : { &editPanel, &convertPanel, &actionsPanel, &filePanel })
        addAndMakeVisible (panel);

    // Edit gets an empty handler at first; initArrangeBoxes binds the real one when the editor
    // opens.
    initButton (editBtn, "Edit", kv::Icon::edit, {});
    initButton (copyBtn, "Copy", kv::Icon::copy, [this] { post (EditMessage::editCopy); });
    initButton (pasteBtn, "Paste", kv::Icon::paste, [this] { post (EditMessage::editPaste); });
    initButton (cutBtn, "Cut", kv::Icon::cut, [this] { post (EditMessage::editCut); });
    initButton (delBtn, "Delete", kv::Icon::deleteIcon, [this] { post (EditMessage::editDelete); });
    initButton (toSampleBtn, "Sample", kv::Icon::wav, [this] { convertToSample(); });
    initButton (toLoopBtn, "Loop", kv::Icon::loop, [this] { convertToLoop(); });
    // The selection is checked again at the click, because the enabled state is refreshed with a
    // delay and may lag behind it.
    initButton (tempoBtn, "Tempo", kv::Icon::metronome308, [this]
    {
        if (hasValidSelection (context) && processor.modals.openChangeTempoDialog)
            processor.modals.openChangeTempoDialog();
    });
    initButton (deselectBtn, "Deselect", kv::Icon::select, [this] { post (EditMessage::editDeselect); });
    initButton (undoBtn, "Undo", kv::Icon::undo, [this] { undo(); });
    initButton (redoBtn, "Redo", kv::Icon::redo, [this] { redo(); });
    initButton (saveMetaBtn, "Save Meta", kv::Icon::saveMetadata, [this] { saveMetadata(); });
    saveMetaBtn.setTooltip ("Save metadata to all selected audio files");

    // The preview shows only while the button could paste.
    pasteBtn.onMouseEnter = [this] { if (! pasteBtn.disabled) post (EditMessage::editPastePreview); };
    pasteBtn.onMouseExit = [this] { if (! pasteBtn.disabled) post (EditMessage::editPastePreviewEnd); };

    // These seven stay hidden until open() shows them.
    for (auto* shownLater : { &deselectBtn, &copyBtn, &pasteBtn, &cutBtn, &delBtn, &undoBtn, &redoBtn })
        shownLater->setVisible (false);

    subscribeEvents();
}

// The event subscription and the status timer both reach back into this object, so they are ended
// before any member goes. Clearing the weak reference makes a "Save Metadata" question that is
// still open find null when it is answered.
PageEditor::~PageEditor()
{
    stopTimer();
    statusRefresh.stopTimer();

    if (modalSubscriptionId != -1)
        context.modalEvents.unsubscribe (std::exchange (modalSubscriptionId, -1));

    masterReference.clear();
}

// A new button starts disabled, so nothing can be clicked before updateButtonStatuses has looked
// at the selection.
void PageEditor::initButton (kv::Button& button, const juce::String& text, kv::Icon icon, std::function<void()> onClick)
{
    addAndMakeVisible (button);
    button.setText (text);
    button.setIcon (icon);
    button.onClick = std::move (onClick);
    button.setDisabled (true);
}

void PageEditor::subscribeEvents()
{
    modalSubscriptionId = context.modalEvents.subscribe ([this] (ModalTypes type, juce::var)
    {
        if (type != ModalTypes::projectChanged)
            return;

        // Published on the message thread; the buttons follow once the change has run its course.
        statusRefresh.startTimer (1);
    });
}

//==============================================================================
void PageEditor::open()
{
    for (auto* button : { &deselectBtn, &copyBtn, &cutBtn, &pasteBtn, &delBtn, &undoBtn, &redoBtn })
        button->setVisible (true);

    for (auto* button : { &deselectBtn, &copyBtn, &cutBtn, &pasteBtn, &delBtn })
        button->setDisabled (! context.selectionActive);

    updateButtonStatuses();
    repaint();
    initArrangeBoxes();
    updateButtonStatuses();
}

void PageEditor::initArrangeBoxes()
{
    // Only a transport that runs on its own is stopped before the dialog opens; when the host is
    // playing, the click leaves it running.
    editBtn.onClick = [this]
    {
        const auto transport = processor.loopPlayer.getTransport();

        if (transport.running && ! transport.hostPlaying)
            PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1 });

        if (processor.modals.openEditBoxDialog)
            processor.modals.openEditBoxDialog();
    };
}

// An empty stored path stays empty rather than being resolved, since resolving it could name a
// folder; isWritable relies on this to refuse a box without a file.
juce::String PageEditor::fullPath (const juce::var& box)
{
    const auto stored = box[id_filePath].toString();
    return stored.isEmpty() ? juce::String() : loader.resolve (stored).getFullPathName();
}

bool PageEditor::isWritable (const juce::var& box)
{
    // The cheap checks on the box come first, so paths are resolved only for boxes that have a
    // type and no error.
    if (BoxObjects::getType (box) == 0 || isFaulty (box))
        return false;

    const auto path = fullPath (box);
    return path.isNotEmpty() && MetadataWriter::canWriteMetadata (path);
}

// Derives three facts from the selected boxes and sets the buttons from them. A faulty box counts
// as clearable but neither as content nor as writable: with one such box selected, Delete is
// enabled while Copy, Cut and Save Meta are not. Without a usable selection the list is empty and
// the three facts stay false.
void PageEditor::updateButtonStatuses()
{
    const bool usable = hasValidSelection (context);
    bool content = false, clearable = false, writable = false;

    for (const auto& [id, box] : PageSelection::boxes (context))
    {
        const bool typed = BoxObjects::getType (box) != 0;
        content = content || (typed && ! isFaulty (box));
        clearable = clearable || typed || isFaulty (box);
        writable = writable || isWritable (box);

        // Once the three facts are true no further box can change them, which spares the remaining
        // file checks on a large selection.
        if (content && clearable && writable)
            break;
    }

    // The conversion buttons look at the source type: "Sample" and "Tempo" need a selected loop,
    // "Loop" needs a selected sample, and Edit takes either.
    const bool samples = usable && context.isBoxTypeSelected (BoxType::sample);
    const bool loops = usable && context.isBoxTypeSelected (BoxType::loop);

    copyBtn.setDisabled (! content);
    cutBtn.setDisabled (! content);
    delBtn.setDisabled (! clearable);
    deselectBtn.setDisabled (! context.selectionActive);
    // Pasting needs a target as well as content: an active selection and at least one copied box.
    pasteBtn.setDisabled (! (context.selectionActive && ! context.copiedBoxes.empty()));
    undoBtn.setDisabled (context.undoRedo.undoStack.empty());
    redoBtn.setDisabled (context.undoRedo.redoStack.empty());
    toSampleBtn.setDisabled (! loops);
    tempoBtn.setDisabled (! loops);
    toLoopBtn.setDisabled (! samples);
    editBtn.setDisabled (! (samples || loops));
    saveMetaBtn.setDisabled (! writable);
}

//==============================================================================
void PageEditor::post (EditMessage message)
{
    // The hook may be unset, and calling an empty std::function throws.
    if (hooks.sendEditMsg)
        hooks.sendEditMsg ((int) message);
}

void PageEditor::publishRedraw()
{
    context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::modelChanged, 0, 0, 0 });
}

// The common tail of undo and redo, run once the context has stepped through the history. The
// player's samples, the times and the extra voices are brought in line with the project first; the
// deselect message goes out last.
void PageEditor::afterHistoryStep()
{
    processor.samplePlayer.syncSamples();
    context.updateTimes();
    context.repointExtraVoices();
    post (EditMessage::editDeselect);
}

void PageEditor::undo()
{
    context.undo();
    afterHistoryStep();
}

void PageEditor::redo()
{
    context.redo();
    afterHistoryStep();
}

void PageEditor::convertToSample()
{
    if (! hasValidSelection (context))
        return;

    // Saved once and ahead of the loop, so the state kept for undo is the one before the first box
    // changes. Saving inside the loop would split one click into many steps.
    context.saveState();
    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1 });

    for (const auto& [id, box] : PageSelection::boxes (context))
    {
        const int boxIdValue = BoxObjects::getInt (box, id_id, 0);

        // Mixed selections are allowed: boxes of another type, faulty ones and those with id 0 are
        // passed over.
        if (BoxObjects::isType (box, BoxType::loop) && ! isFaulty (box) && boxIdValue != 0)
            loader.convertBox (boxIdValue, BoxType::sample);
    }

    publishRedraw();
    repaint();
}

// Converts the selected samples and gathers the ids of those the loader must read again, either
// because their tempo is adapted or because convertBox returned 2. With an empty list the work
// ends here; otherwise it goes on in timerCallback.
void PageEditor::convertToLoop()
{
    if (! hasValidSelection (context))
        return;

    context.saveState();

    const bool autoTempo = settings.getProperty (id_autoConvertTempo, true);
    const int projectTempo = SafeJson::toInt (settings.getProperty (id_bpm, 100));
    juce::Array<int> reload;

    for (const auto& [id, box] : PageSelection::boxes (context))
    {
        const int boxIdValue = BoxObjects::getInt (box, id_id, 0);

        if (! BoxObjects::isType (box, BoxType::sample) || isFaulty (box) || boxIdValue == 0)
            continue;

        const int status = loader.convertBox (boxIdValue, BoxType::loop);
        const int sourceTempo = BoxObjects::getInt (box, id_obpm, 0);

        // Both tempos must be above 0, which also keeps the division below valid, and equal tempos
        // need no change. Status 3 fails this test and the one for 2, so such a box is not
        // reloaded at all.
        if (autoTempo && status != 3 && sourceTempo > 0 && sourceTempo != projectTempo && projectTempo > 0)
        {
            // The converted box is read again: the conversion may have put a new object in its place.
            auto edited = BoxObjects::getBoxById (context.data, id).clone();

            // The edit is made on a clone and handed over through setBoxes, so the shared object
            // is not changed behind the context's back. A source at 120 in a project at 100 gets
            // the ratio 1.2. If no object is found nothing is written, yet the id still joins the
            // reload list.
            if (auto* object = edited.getDynamicObject())
            {
                object->setProperty (id_tempoRatio, (double) sourceTempo / (double) projectTempo);
                object->setProperty (id_bpm, projectTempo);
                context.setBoxes ({ { id, edited } });
            }

            reload.add (boxIdValue);
        }
        else if (status == 2)
        {
            reload.add (boxIdValue);
        }
    }

    // Nothing to load means no spinner and no timer, so the redraw and the finished event are sent
    // straight away.
    if (reload.isEmpty())
    {
        publishRedraw();
        context.modalEvents.next (ModalTypes::conversionFinished);
        repaint();
        return;
    }

    // The spinner goes up before the request, and the list is captured by value because the
    // retries run after this method has returned. At 200 ms a tick, the limit of 30 s comes to 150
    // ticks.
    if (hooks.showSpinner)
        hooks.showSpinner ("Converting...", {});

    // A busy loader keeps the list here until it takes it: boxes never stay converted but unloaded.
    retry.start ([this, reload] { return loader.loadBoxes (reload); },
                 [this]
                 {
                     if (hooks.alert)
                         hooks.alert (LoaderRetry::busyTitle, LoaderRetry::busyText);
                 },
                 retryTicks);
    startTimer (timerMs);
}

// Works in two stages: while the request is still waiting, a tick only repeats it; once it was
// taken or given up, the ticks watch the loader. Testing the loader alone would not do, because it
// can be idle before it has accepted the list.
void PageEditor::timerCallback()
{
    if (retry.isWaiting())
    {
        retry.tick();

        // Refused so far: wait for the next tick; given up: end as usual.
        if (retry.isWaiting())
            return;
    }

    if (! loader.isBusy())
        finishConversion();
}

// The timer stops first because isConverting() reads it: whoever reacts to conversionFinished must
// already see the conversion as over.
void PageEditor::finishConversion()
{
    stopTimer();
    context.modalEvents.next (ModalTypes::spinnerHide);
    publishRedraw();
    context.modalEvents.next (ModalTypes::conversionFinished);
    repaint();
}

// Runs over the selection twice: once to count the files for the question, and again after the
// answer to write them.
void PageEditor::saveMetadata()
{
    if (! hasValidSelection (context))
        return;

    int count = 0;

    for (const auto& [id, box] : PageSelection::boxes (context))
        if (BoxObjects::isSoundBox (box) && isWritable (box))
            ++count;

    if (count == 0 || ! hooks.confirm)
        return;

    // A count of 1 gives "1 selected file", a count of 3 gives "3 selected files".
    const auto question = "Save metadata to " + juce::String (count) + " selected file" + (count >= 2 ? "s" : "") + "?";

    hooks.confirm ("Save Metadata", question, "Save", [safe = juce::WeakReference<PageEditor> (this)] (bool yes)
    {
        auto* self = safe.get();

        // The answer may come after the editor has gone or the selection has changed, so both are
        // checked before anything is written. The boxes are read afresh, which means the files
        // written follow the selection at the time of the answer.
        if (self == nullptr || ! yes || ! hasValidSelection (self->context))
            return;

        int failures = 0;

        for (const auto& [id, box] : PageSelection::boxes (self->context))
        {
            // writeMetadata reports a problem as a non-empty text. One failure does not stop the
            // loop; the failures are counted and reported together.
            if (BoxObjects::isSoundBox (box) && self->isWritable (box)
                && MetadataWriter::writeMetadata (self->fullPath (box), box, BoxObjects::isType (box, BoxType::loop)).isNotEmpty())
                ++failures;
        }

        if (failures > 0 && self->hooks.alert)
            self->hooks.alert ("Save Metadata", juce::String (failures) + " file" + (failures == 1 ? "" : "s")
                                                    + " failed to save metadata.");
    });
}

//==============================================================================
void PageEditor::invokeIfEnabled (kv::Button& button)
{
    // Shortcuts go through the button, so a key can do no more than a click could at that moment.
    if (! button.disabled && button.onClick)
        button.onClick();
}

bool PageEditor::keyPressed (const juce::KeyPress& key)
{
    // Behind a dialog or an alert the keys are theirs: the panel hands them over.
    if (kv::findKeyLayer (*this) != nullptr)
        return false;

    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();

    // Without the command modifier (Ctrl outside macOS) only Delete and Backspace are taken; other
    // keys return false and travel on to the parent.
    if (! mods.isCommandDown())
    {
        if (code != juce::KeyPress::deleteKey && code != juce::KeyPress::backspaceKey)
            return false;

        invokeIfEnabled (delBtn);
        return true;
    }

    // Upper-casing lets 'c' and 'C' match the same case. A matched shortcut returns true even when
    // its button is disabled, so the key is used up and does not trigger something else.
    switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code))
    {
        case 'C': invokeIfEnabled (copyBtn); return true;
        case 'V': invokeIfEnabled (pasteBtn); return true;   // no preview
        case 'X': invokeIfEnabled (cutBtn); return true;
        case 'Z': invokeIfEnabled (mods.isShiftDown() ? redoBtn : undoBtn); return true;
        case 'Y': invokeIfEnabled (redoBtn); return true;
        default: return false;
    }
}

//==============================================================================
int PageEditor::buttonSide() const
{
    // Copy stands for the whole toolbar, as the twelve buttons are built with the same argument. A
    // height of 40 with a vertical margin of 3 gives 46; without theme properties the side is 0.
    const auto* props = copyBtn.props;
    return props != nullptr ? kv::roundHalfAway (props->height + 2.0f * props->marginY) : 0;
}

void PageEditor::resized()
{
    // The theme is refreshed before anything is measured, because buttonSide reads the properties
    // it sets.
    for (auto* button : { &editBtn, &copyBtn, &pasteBtn, &cutBtn, &delBtn, &toSampleBtn, &toLoopBtn, &tempoBtn,
                          &deselectBtn, &undoBtn, &redoBtn, &saveMetaBtn })
        button->updateThemeIfNeeded();

    const int b = buttonSide();
    const auto fb = (float) b;

    // The panels follow from the button side b: 15 px of padding left and right, 28 px above a
    // button for the title and 15 px below. For b = 40 the edit panel is 284 wide and Delete spans
    // 229 to 269, leaving 15. Each panel starts b + 58 below the last, its height plus a gap of
    // 15. A changed offset below needs the matching width here.
    editPanel.setBounds (15, 12, (int) (5.0f * fb + 84.0f), b + 43);
    convertPanel.setBounds (15, b + 70, (int) (3.0f * fb + 50.0f), b + 43);
    actionsPanel.setBounds (15, 2 * b + 128, (int) (3.0f * fb + 50.0f), b + 43);
    filePanel.setBounds (15, 3 * b + 186, (int) (fb + 30.0f), b + 43);

    const auto place = [b] (kv::Panel& panel, kv::Button& button, int x)
    {
        button.setBounds (panel.getX() + x, panel.getY() + 28, b, b);
    };

    place (editPanel, editBtn, 15);
    place (editPanel, copyBtn, b + 32);
    place (editPanel, pasteBtn, 2 * b + 42);
    place (editPanel, cutBtn, 3 * b + 52);
    place (editPanel, delBtn, 4 * b + 69);
    place (convertPanel, toSampleBtn, 15);
    place (convertPanel, toLoopBtn, b + 25);
    place (convertPanel, tempoBtn, 2 * b + 35);
    place (actionsPanel, deselectBtn, 15);
    place (actionsPanel, undoBtn, b + 25);
    place (actionsPanel, redoBtn, 2 * b + 35);
    place (filePanel, saveMetaBtn, 15);
}

void PageEditor::paint (juce::Graphics& g)
{
    BoxPanelParts::paintSection (g, *this, 0.0f, 1.0f);
}

// The titles lie on top of the panels, which are child components and would cover anything drawn
// in paint().
void PageEditor::paintOverChildren (juce::Graphics& g)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();

    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setColour (theme.textColour);
        g.setOpacity (0.75f);
        g.setFont (theme.fontBold.withHeight (theme.fontSize));

        const std::pair<kv::Panel*, const char*> titles[] { { &editPanel, "Edit" }, { &convertPanel, "Convert" },
                                                            { &actionsPanel, "Actions" }, { &filePanel, "File" } };

        for (const auto& [panel, title] : titles)
            if (panel->isVisible())
                g.drawText (title, panel->getX(), panel->getY() + 5, panel->getWidth(), 20, juce::Justification::centred, true);
    }

    // The tip is the text colour faded into the panel: as far on the dark panels, where it reads,
    // and less far on the light ones, where that grey read at 2.9:1.
    g.setFont (theme.fontRegular.withHeight (13.0f));
    g.setColour (theme.textColour.withAlpha ((juce::uint8) 0xbf));
    g.setOpacity (BoxPanelParts::panelsAreDark() ? 0.6f : 0.85f);
    // The 50 px high area starts 45 px above the bottom edge, so the centred text sits 20 px above
    // that edge.
    g.drawText (tipText, 15, getHeight() - 45, getWidth() - 30, 50, juce::Justification::centred, true);
}
