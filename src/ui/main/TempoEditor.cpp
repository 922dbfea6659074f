#include "ui/main/TempoEditor.h"

#include "engine/LoopPlayerProcessor.h"
#include "state/Context.h"
#include "ui/theme/Themes.h"

namespace
{
    kv::Theme& theme()
    {
        return kv::Themes::getInstance().getCurrent();
    }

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
    tapButton.setFireOnMouseDown (true);
    tapButton.onClick = [this] { onTap(); };
    addAndMakeVisible (tapButton);

    bpmField.editor.setInputRestrictions (3, "0123456789");
    bpmField.editor.setJustification (juce::Justification::centred);
    bpmField.onTextChange = [this] (const juce::String&) { updateApplyVisibility(); };
    bpmField.onReturnKey = [this] { handleBpmEditorChange(); updateApplyVisibility(); };
    bpmField.onFocusLost = [this]
    {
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
    addChildComponent (applyButton);

    setWantsKeyboardFocus (true);
    setOpaque (true);

    subscription = context.modalEvents.subscribe ([safe = juce::Component::SafePointer<TempoEditor> (this)] (ModalTypes type, juce::var)
    {
        if (type != ModalTypes::conversionFinished && type != ModalTypes::spinnerHide)
            return;

        if (juce::MessageManager::existsAndIsCurrentThread())
            if (auto* bar = safe.getComponent())
                bar->updateApplyVisibility();
    });

    model.onApplySent = [this] { updateApplyVisibility(); };

    // A tempo typed while the own clock runs takes effect at the next bar line, as a tempo
    // box's does.
    model.askTempo = [this] (int bpm)
    {
        if (loopPlayer == nullptr)
            return false;

        const auto transport = loopPlayer->getTransport();

        if (! transport.running || transport.hostPlaying || transport.nextBpm == bpm)
            return false;

        loopPlayer->changeNextBpm (bpm);
        return true;
    };

    ticker.start (timerMs);
    model.appliedBpm = model.projectBpm();
    ready = true;
    updateApplyVisibility();
}

TempoEditor::~TempoEditor()
{
    context.modalEvents.unsubscribe (subscription);
}

void TempoEditor::resized()
{
    tapButton.setBounds (12, 6, 16, 16);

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
    auto& t = theme();
    g.fillAll (t.background (0));
    g.setColour (t.barBackgroundColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 15.0f);
}

void TempoEditor::paintOverChildren (juce::Graphics& g)
{
    auto& t = theme();
    model.dirty = false;

    if (model.blinkPhase)
    {
        g.setColour (t.barBackgroundColour);
        g.fillRect (7, 4, 62, 22);
        g.setColour (t.warningColour);
        g.setFont (t.fontRegular.withHeight (11.0f));
        g.drawText ("Tempo", juce::Rectangle<int> (7, 4, 62, 12), juce::Justification::centred);
        g.drawText ("Change", juce::Rectangle<int> (7, 14, 62, 12), juce::Justification::centred);
    }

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

    repaint();
}

void TempoEditor::showShownBpm()
{
    bpmField.editor.setText (juce::String (model.shownBpm), juce::dontSendNotification);
}

void TempoEditor::handleBpmEditorChange()
{
    const auto shown = model.handleBpmEditorChange (bpmField.editor.getText());

    if (shown != bpmField.editor.getText())
        bpmField.editor.setText (shown, juce::dontSendNotification);
    else
        updateApplyVisibility();
}

void TempoEditor::stepBy (int delta)
{
    const int result = model.step (bpmField.editor.getText(), delta);

    if (result == 0)
        return;

    bpmField.editor.setText (juce::String (result), juce::dontSendNotification);
    updateApplyVisibility();

    if (applyButton.disabled && result != model.appliedBpm
        && TempoBarModel::getAffectedLoopCount (context.data, result) > 0)
        applyButton.setDisabled (false);
}

void TempoEditor::onTap()
{
    if (const int tempo = model.tap(); tempo != 0)
    {
        bpmField.editor.setText (juce::String (tempo), juce::dontSendNotification);
        updateApplyVisibility();
    }
}

void TempoEditor::onApply()
{
    model.apply (bpmField.editor.getText(), [safe = juce::Component::SafePointer<TempoEditor> (this)]
    {
        if (auto* bar = safe.getComponent())
        {
            bar->applyButton.setVisible (false);
            bar->repaint();
        }
    });
}

void TempoEditor::tick()
{
    bool runs = false;
    int playerTempo = model.projectBpm(), askedTempo = 0;

    if (loopPlayer != nullptr)
    {
        const auto transport = loopPlayer->getTransport();
        runs = transport.running || transport.hostPlaying;
        playerTempo = transport.bpm;
        askedTempo = transport.nextBpm;
    }

    if (model.tick (runs, playerTempo, askedTempo))
        showShownBpm();

    if (model.dirty)
        updateApplyVisibility();

    if (! runs && model.mode == TempoBarModel::Mode::normal)
        ticker.rest();
}
