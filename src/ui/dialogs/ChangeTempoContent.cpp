/*
 * Runs a small form that takes a target tempo and hands it on for conversion. The text field is
 * the source: its change callback parses the text into tempo and calls validateTempo, which sets
 * tempoValid, the Convert button and the tooltip. The stepper buttons write a new text into the
 * field with notification on, so they go through the same callback. Convert stores the tempo in
 * the settings, then sends the edit message, then closes.
 */
#include "ui/dialogs/ChangeTempoContent.h"

#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/dialogs/DialogContent.h"
#include "ui/main/LoopTempoConverter.h"

namespace
{
/** A button's style height plus twice its vertical margin, truncated. */
int naturalHeight (kv::Button& button)
{
    // The style is refreshed first because the height is read from props. A height of 20 with a
    // margin of 2.3 gives 24.6, cut to 24, where DialogContent::buttonHeight would round to 25.
    button.updateThemeIfNeeded();
    return button.props != nullptr ? (int) (button.props->height + 2.0f * button.props->marginY) : 0;
}

int readTempo (const juce::String& text)
{
    return text.isEmpty() ? 0 : text.getIntValue();
}
}

ChangeTempoContent::ChangeTempoContent (ZBAudioProcessor& p) : processor (p), settings (p.context.settings)
{
    initTempoField();
    cancelBtn.setText ("Cancel");
    convertBtn.setText ("Convert");
    initIncDecButtons();
    initActionButtons();

    for (auto* child : std::initializer_list<juce::Component*> { &tempoField, &cancelBtn, &convertBtn, &decreaseBtn,
                                                                 &increaseBtn })
        addAndMakeVisible (child);

    init();
}

ChangeTempoContent::~ChangeTempoContent() = default;

void ChangeTempoContent::initTempoField()
{
    tempoField.updateThemeIfNeeded (true);
    const auto placeholder = tempoField.props != nullptr ? tempoField.props->placeholderColour : juce::Colours::grey;
    tempoField.editor.setTextToShowWhenEmpty ("Target BPM", placeholder);
    tempoField.editor.setInputRestrictions (3, "0123456789");
    tempoField.onTextChange = [this] (const juce::String& text)
    {
        tempo = readTempo (text);
        validateTempo();
    };
}

void ChangeTempoContent::initIncDecButtons()
{
    const std::pair<kv::Button*, int> steppers[] { { &increaseBtn, 1 }, { &decreaseBtn, -1 } };

    for (const auto& [button, delta] : steppers)
    {
        button->setFireOnMouseDown (true);
        button->setAutoRepeat (true, 500, 100);
        // The init-capture copies delta into the callback, which outlives the local steppers
        // array.
        button->onClick = [this, delta = delta] { step (delta); };
    }

    increaseBtn.setIcon (kv::Icon::add);
    increaseBtn.setTooltip ("Increase BPM");
    decreaseBtn.setIcon (kv::Icon::remove);
    decreaseBtn.setTooltip ("Decrease BPM");
}

void ChangeTempoContent::initActionButtons()
{
    cancelBtn.onClick = [this] { if (onClose) onClose(); };
    convertBtn.onClick = [this]
    {
        if (! tempoValid)
            return;

        // The tempo has to be in the settings before the message goes out, since the message
        // itself carries no tempo. The null undo manager keeps this write out of an undo history.
        settings.setProperty (id_tmp, tempo, nullptr);
        processor.sendEditMsg (EditMessage::editConvertTempo);

        if (onClose)
            onClose();
    };
}

void ChangeTempoContent::init()
{
    tempo = SafeJson::toInt (settings.getProperty (id_bpm, 100));
    // The text is set without notification, so tempo is assigned above and validateTempo is called
    // by hand.
    tempoField.editor.setText (juce::String (tempo), false);
    convertBtn.setDisabled (true);
    validateTempo();
}

void ChangeTempoContent::validateTempo()
{
    tempoValid = LoopTempoConverter::isTempoInRange (tempo);
    convertBtn.setDisabled (! tempoValid);
    tempoField.editor.setTooltip (tempoValid ? juce::String()
                                      : "Allowed range: " + juce::String (LoopTempoConverter::minBpm) + " - "
                                            + juce::String (LoopTempoConverter::maxBpm));
}

void ChangeTempoContent::step (int delta)
{
    // Starts from the text shown: an empty field counts as 0, so a step either way gives the lower
    // limit. At a limit, a step past it yields the same value and the field is not rewritten.
    const int value = readTempo (tempoField.editor.getText());
    const int next = juce::jlimit (LoopTempoConverter::minBpm, LoopTempoConverter::maxBpm, value + delta);

    if (next != value)
        tempoField.editor.setText (juce::String (next), true);
}

void ChangeTempoContent::paint (juce::Graphics& g)
{
    // Goes first, as it sets the font and colour that the texts below are drawn with.
    DialogContent::paintBackground (g, getLocalBounds());
    g.drawMultiLineText (noteText, 15, 28, getWidth() - 30, juce::Justification::left);
    DialogContent::drawLabel (g, "Target Tempo (BPM):", { 25, 63, 140, 20 });
}

void ChangeTempoContent::resized()
{
    const int W = getWidth(), H = getHeight();
    tempoField.updateThemeIfNeeded (false);
    const int fieldHeight = tempoField.props != nullptr ? (int) tempoField.props->height : 0;
    const int s = naturalHeight (increaseBtn), h = naturalHeight (cancelBtn);

    tempoField.setBounds (150, 63, 50, fieldHeight);
    increaseBtn.setBounds (205, 64, s, s);
    decreaseBtn.setBounds (205, 74, s, s);
    cancelBtn.setBounds (W - 205, H - h - 8, 90, h);
    convertBtn.setBounds (W - 105, H - h - 8, 90, h);
}
