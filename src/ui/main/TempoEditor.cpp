/*
 * Connects the tempo bar's widgets to the model. User actions hand the field text or a tap to
 * TempoBarModel, and the tempo it answers goes back through putInField, which marks the text as
 * the bar's own. A timer step feeds the transport's state to the model, refreshes the field when
 * told to and lets the ticker rest once nothing runs or blinks. Changes that may affect Apply go
 * through updateApplyVisibility; its repaint leads to paintOverChildren, where the dirty flag is
 * cleared.
 */
#include "ui/main/TempoEditor.h"

#include "engine/LoopPlayerProcessor.h"
#include "state/Context.h"
#include "ui/theme/Themes.h"

namespace
{
    // Shared by both step buttons, so they keep the same repeat timing: 500 ms of delay, then 100
    // ms between steps.
    void initStepButton (kv::Button& button, int icon, const juce::String& tooltip)
    {
        button.setIcon (icon);
        button.setTooltip (tooltip);
        button.setFireOnMouseDown (true);
        button.setAutoRepeat (true, TempoBarModel::stepRepeatDelayMs, TempoBarModel::stepRepeatIntervalMs);
    }
}

TempoEditor::TempoEditor (Context& c, LoopPlayerProcessor* player, GridHooks& hooks)
    : model (c, hooks), context (c), loopPlayer (player), ticker (c.activity, [this] { tick(); })
{
    tapButton.setIcon (kv::Icon::metronome308);
    tapButton.setTooltip ("Tap to set tempo");
    // The tap is timed when onClick runs, so firing on the press keeps the time the button is held
    // out of the gaps.
    tapButton.setFireOnMouseDown (true);
    tapButton.onClick = [this] { onTap(); };
    addAndMakeVisible (tapButton);

    // Three digits still allow 999 or 7; the range is checked by the model.
    bpmField.editor.setInputRestrictions (3, "0123456789");
    bpmField.editor.setJustification (juce::Justification::centred);
    bpmField.onTextChange = [this] (const juce::String&)
    {
        // Typing only marks the field. The tempo is stored on Return, on loss of focus, by a step
        // or by Apply.
        fieldTyped = true;
        updateApplyVisibility();
    };
    bpmField.onReturnKey = [this] { handleBpmEditorChange(); updateApplyVisibility(); };
    bpmField.onFocusLost = [this]
    {
        // ready is set near the end of the constructor, so a focus change during set-up stores
        // nothing.
        if (ready)
        {
            handleBpmEditorChange();
            updateApplyVisibility();
        }
    };
    addAndMakeVisible (bpmField);

    initStepButton (increaseButton, 309, "Increase BPM");
    increaseButton.onClick = [this] { stepBy (1); };
    addAndMakeVisible (increaseButton);

    initStepButton (decreaseButton, 310, "Decrease BPM");
    decreaseButton.onClick = [this] { stepBy (-1); };
    addAndMakeVisible (decreaseButton);

    applyButton.setText ("Apply");
    applyButton.setTooltip ("Apply tempo to all loops");
    applyButton.onClick = [this] { onApply(); };
    // Added hidden; the last call of the constructor decides whether it shows.
    addChildComponent (applyButton);

    setWantsKeyboardFocus (true);
    setOpaque (true);

    subscription = context.modalEvents.subscribe ([safe = juce::Component::SafePointer<TempoEditor> (this)] (ModalTypes type, juce::var)
    {
        if (type != ModalTypes::conversionFinished && type != ModalTypes::spinnerHide)
            return;

        // Components belong to the message thread, so an event raised on another thread is passed
        // over before the pointer is even read.
        if (juce::MessageManager::existsAndIsCurrentThread())
            if (auto* bar = safe.getComponent())
                bar->updateApplyVisibility();
    });

    model.onApplySent = [this] { updateApplyVisibility(); };

    ticker.start (timerMs);
    model.appliedBpm = model.projectBpm();
    ready = true;
    updateApplyVisibility();
}

TempoEditor::~TempoEditor()
{
    // Without this the Context would keep a callback for a bar that is gone.
    context.modalEvents.unsubscribe (subscription);
}

void TempoEditor::resized()
{
    tapButton.setBounds (12, 6, 16, 16);

    // The theme is brought up to date first, because the heights below are read from props.
    bpmField.updateThemeIfNeeded (false);
    bpmField.setBounds (32, 1, 35, juce::roundToInt (bpmField.props->height));

    increaseButton.updateThemeIfNeeded();
    const auto* step = increaseButton.props;
    const int s = juce::roundToInt (step->height + 2.0f * step->marginY);
    increaseButton.setBounds (70, 6, s, s);
    decreaseButton.setBounds (70, 16, s, s);

    applyButton.updateThemeIfNeeded();
    applyButton.setBounds (90, 4, 40, juce::roundToInt (applyButton.props->height + 2.0f * applyButton.props->marginY));
}

void TempoEditor::paint (juce::Graphics& g)
{
    auto& t = kv::currentTheme();
    // The component is opaque, so the corners outside the rounded bar must be filled as well.
    g.fillAll (t.background (0));
    g.setColour (t.barBackgroundColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 15.0f);
}

void TempoEditor::paintOverChildren (juce::Graphics& g)
{
    auto& t = kv::currentTheme();
    // This paint answers the pending request; until it runs, tick keeps asking for a repaint.
    model.dirty = false;

    // Drawn over the children, the patch from x 7 to 69 covers the tap button and the field's
    // width, and ends before the step buttons at 70.
    if (model.blinkPhase)
    {
        g.setColour (t.barBackgroundColour);
        g.fillRect (7, 4, 62, 22);
        g.setColour (t.warningColour);
        g.setFont (t.fontRegular.withHeight (11.0f));
        g.drawText ("Tempo", juce::Rectangle<int> (7, 4, 62, 12), juce::Justification::centred);
        g.drawText ("Change", juce::Rectangle<int> (7, 14, 62, 12), juce::Justification::centred);
    }

    // The unit label takes the place of the Apply button while that is hidden.
    if (! applyButton.isVisible() && bpmField.isVisible())
    {
        g.setColour (t.textColour.withAlpha ((juce::uint8) 0xbf));
        g.setFont (t.fontRegular.withHeight (14.0f));
        g.drawText ("BPM", applyButton.getBounds(), juce::Justification::centred);
    }
}

void TempoEditor::updateApplyVisibility()
{
    const bool show = model.shouldShowApply();

    if (show != applyButton.isVisible())
        applyButton.setVisible (show);

    // Needed even when the button stays as it was, because the notice and the "BPM" label are
    // painted by this component.
    repaint();
}

void TempoEditor::putInField (const juce::String& text)
{
    if (text != bpmField.editor.getText())
        bpmField.editor.setText (text, juce::dontSendNotification);

    // Updated even when the text is the same, so a tempo accepted on Return is not stored a second
    // time when the field loses focus.
    fieldShows = text;
    fieldTyped = false;
}

void TempoEditor::showShownBpm()
{
    putInField (juce::String (model.shownBpm));
}

void TempoEditor::handleBpmEditorChange()
{
    const auto text = bpmField.editor.getText();

    // What the bar put there itself (while the transport runs, the tempo playing) was not
    // typed: storing it would undo the tempo typed before.
    if (! fieldTyped && text == fieldShows)
        return;

    const auto shown = model.handleBpmEditorChange (text);
    putInField (shown);

    // The texts differ only for a refused entry, which stored nothing.
    if (shown == text)
        updateApplyVisibility();
}

void TempoEditor::stepBy (int delta)
{
    const int result = model.step (bpmField.editor.getText(), delta);

    if (result == 0)
        return;

    putInField (juce::String (result));
    updateApplyVisibility();

    if (applyButton.disabled && result != model.appliedBpm
        && TempoBarModel::getAffectedLoopCount (context.data, result) > 0)
        applyButton.setDisabled (false);
}

void TempoEditor::onTap()
{
    if (const int tempo = model.tap(); tempo != 0)
    {
        putInField (juce::String (tempo));
        updateApplyVisibility();
    }
}

void TempoEditor::onApply()
{
    model.apply (bpmField.editor.getText(), [safe = juce::Component::SafePointer<TempoEditor> (this)]
    {
        if (auto* bar = safe.getComponent())
        {
            // Hidden right after a yes, before the delayed request is out; onApplySent then
            // applies the usual rule again.
            bar->applyButton.setVisible (false);
            bar->repaint();
        }
    });
}

void TempoEditor::tick()
{
    bool runs = false;
    // Without a loop player the bar behaves as if stopped and follows the project tempo.
    int playerTempo = model.projectBpm();

    if (loopPlayer != nullptr)
    {
        const auto transport = loopPlayer->getTransport();
        runs = transport.running || transport.hostPlaying;
        playerTempo = transport.bpm;
    }

    if (model.tick (runs, playerTempo))
        showShownBpm();

    if (model.dirty)
        updateApplyVisibility();

    // Checked after the model's tick, so the step that ends a notice has been handled before the
    // timer rests.
    if (! runs && model.mode == TempoBarModel::Mode::normal)
        ticker.rest();
}
