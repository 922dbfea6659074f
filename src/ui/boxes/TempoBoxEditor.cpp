/*
 * Edits a tempo box through a text field in two stages. While the user types, bpmTyped stores each
 * value that is in range; Return or loss of focus runs bpmLeft, which limits the value, shows it,
 * stores it and asks for a redraw. Both handlers do nothing unless initDone is set, so showBox
 * opens the field for editing and leaveBox closes it.
 */
#include "ui/boxes/TempoBoxEditor.h"

#include "state/BoxObjects.h"
#include "state/Ids.h"
#include "ui/boxes/BoxPanelParts.h"
#include "ui/resources/Mui.h"

TempoBoxEditor::TempoBoxEditor (Context& c, bool standalone)
    : importBtn (old.iconButton, kv::Mui::_import_export, {}, 430, 10, 25), context (c)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);

    importBtn.setTooltip ("Import/export loop");
    importBtn.onClick = [this] { BoxPanelParts::showAsJson (context, box); };
    addAndMakeVisible (importBtn);

    BoxPanelParts::initField (*this, bpmEditor, bpmLookAndFeel, { 70, 10, 35, 25 });
    bpmEditor.setInputRestrictions (3, "0123456789");
    bpmEditor.onTextChange = [this] { bpmTyped(); };
    bpmEditor.onFocusLost = [this] { bpmLeft(); };
    // Return and a later loss of focus both end in bpmLeft; the second run finds a value already
    // limited and stores it again unchanged.
    bpmEditor.onReturnKey = [this] { bpmLeft(); };
    bpmEditor.setEnabled (standalone);

    addAndMakeVisible (positionComponent);
    positionComponent.setValues (287, 480, 0, 0);
    positionComponent.backgroundColour = juce::Colour (0x22ffffff);
    // Only the reported x and y are used; the size stays fixed, so a move cannot resize the panel.
    positionComponent.onPositionChange = [this] (int x, int y, int, int)
    {
        positionComponent.setBounds (x, y, PositionComponent::panelWidth, PositionComponent::panelHeight);
        positionComponent.repaint();
        repaint();
    };
}

TempoBoxEditor::~TempoBoxEditor()
{
    // The editor does not own its look-and-feel, so the link is dropped while both members are
    // still alive.
    bpmEditor.setLookAndFeel (nullptr);
}

void TempoBoxEditor::showBox (const juce::var& boxToEdit, int pageNo, const juce::var& pageArray)
{
    initDone = false;
    box = boxToEdit;
    pageNumber = pageNo;
    page = pageArray;
    bpm = BoxObjects::getInt (box, id_bpm, defaultBpm);
    // The false argument suppresses the change message, so filling the field does not call
    // bpmTyped.
    bpmEditor.setText (juce::String (bpm), false);
    initDone = true;
    repaint();
}

void TempoBoxEditor::leaveBox()
{
    box = juce::var();
    initDone = false;
}

void TempoBoxEditor::bpmTyped()
{
    const auto text = bpmEditor.getText();
    const int value = text.getIntValue();

    // Typing 120 passes through 1 and 12, which are skipped, and only 120 is stored. Typing 400
    // stores 40 on the way and skips 400 itself.
    if (! initDone || text.isEmpty() || value < minBpm || value > maxBpm)
        return;

    BoxPanelParts::setProperty (context, box, id_bpm, value);
}

void TempoBoxEditor::bpmLeft()
{
    if (! initDone)
        return;

    const auto text = bpmEditor.getText();

    // An emptied field changes nothing: it shows the box's tempo again.
    if (text.isEmpty())
    {
        bpmEditor.setText (juce::String (BoxObjects::getInt (box, id_bpm, defaultBpm)), false);
        return;
    }

    // The limit is applied here rather than during typing, where it would turn a first digit into
    // 40. On leaving, 30 becomes 40 and 400 becomes 280.
    const int value = juce::jlimit (minBpm, maxBpm, text.getIntValue());
    bpmEditor.setText (juce::String (value), false);
    BoxPanelParts::setProperty (context, box, id_bpm, value);
    BoxPanelParts::publishRedraw (context);
}

void TempoBoxEditor::paint (juce::Graphics& g)
{
    BoxPanelParts::fillBackground (g, *this);
    g.setColour (BoxPanelParts::captionColour (0xb0));
    g.setFont (juce::Font (14.0f));
    g.drawFittedText ("Tempo:", 10, 6, 60, 30, juce::Justification::left, 1);
    g.drawFittedText ("BPM", 115, 6, 60, 30, juce::Justification::left, 1);
    g.drawFittedText ("Tempo Box ", getLocalBounds(), juce::Justification::centred, 1);
}
