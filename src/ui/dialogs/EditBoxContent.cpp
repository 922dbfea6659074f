/*
 * Edits several selected boxes at once through a set of pending changes. Control callbacks record
 * a value and a changed flag in pending, and reevaluateApply enables Apply from those flags and
 * the choke list's validity. onApply clones the selected boxes, writes the flagged values by box
 * kind, stores the clones together, then updates the sample loader and publishes a model change.
 * resetToDefaults returns controls and pending to neutral, at construction and after an apply. The
 * panels are siblings of the controls, so layout and labels add the panel's position themselves.
 */
#include "ui/dialogs/EditBoxContent.h"

#include "analysis/Instruments.h"
#include "analysis/KeyScale.h"
#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/boxes/PageEditor.h"
#include "ui/dialogs/DialogContent.h"
#include "ui/main/LoopTempoConverter.h"
#include "ui/resources/GridColors.h"

#include <cmath>

// Each number is both the label and the item id, so the id recorded in pending.duration is the bar
// count that onApply writes.
const std::vector<int> EditBoxContent::durationChoices { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 24, 32 };
// Row indices into GridColors, in the order the swatches are added. The index is also the value
// written as the box colour, so reordering the list changes the display but not what is stored.
const std::vector<int> EditBoxContent::colourChoices { 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 22, 16, 17, 19 };

namespace
{
juce::StringArray splitChoke (const juce::String& text)
{
    // Quotes stay in the tokens, and a comma inside them does not split. Empty text gives no
    // tokens, while "1,,2" gives three, the middle one empty.
    juce::StringArray entries;
    entries.addTokens (text, ",", "\"");
    return entries;
}

/** The leading decimal integer of an entry: white space and a sign skipped, 0 without digits. */
int leadingInt (const juce::String& entry)
{
    auto t = entry.trimStart();
    bool negative = false;

    if (t.startsWithChar ('-') || t.startsWithChar ('+'))
    {
        negative = t.startsWithChar ('-');
        t = t.substring (1);
    }

    // Nine digits at most keep the value within an int: "4294967297" is read as 429496729, still
    // far above the highest box id, instead of overflowing.
    const auto digits = t.initialSectionContainingOnly ("0123456789").substring (0, 9);
    return negative ? -digits.getIntValue() : digits.getIntValue();
}

constexpr int maxBoxId = 512;
}

bool EditBoxContent::PendingEdits::any() const
{
    // A new entry in PendingEdits has to be added here too, or changing it alone leaves Apply
    // disabled; pendingNames and onApply list the entries separately as well.
    return icon.changed || colour.changed || outputs.changed || volume.changed || pan.changed || group.changed
        || duration.changed || tempo.changed || loop.changed || choke.changed || velocity.changed || noteOff.changed
        || instrument.changed || key.changed;
}

EditBoxContent::EditBoxContent (ZBAudioProcessor& p) : processor (p)
{
    // The panels are added before the controls so that they lie behind them.
    for (auto* panel : { &commonPanel, &loopPanel, &samplePanel })
        addAndMakeVisible (panel);

    buildControls();
    fillChoices();
    wireChangeTracking();
    // Comes last, so that the selections made by fillChoices are cleared and the form starts with
    // nothing pending.
    resetToDefaults();
}

EditBoxContent::~EditBoxContent() = default;

void EditBoxContent::buildControls()
{
    addAndMakeVisible (iconPicker);
    iconPicker.setTooltip ("Icon");
    addAndMakeVisible (colourPicker);
    colourPicker.setTooltip ("Color");
    addAndMakeVisible (outputsSelect);
    outputsSelect.setTooltip ("Audio outputs");
    outputsSelect.maxPopupHeight = 160.0f;

    addAndMakeVisible (volumeKnob);
    volumeKnob.setUpVolume ("Volume");
    volumeKnob.label = "Vol";
    volumeKnob.calcSizes();

    addAndMakeVisible (panKnob);
    panKnob.setTooltip ("Pan");
    panKnob.label = "Pan";
    panKnob.suffix = "%";
    panKnob.minValue = -100;
    panKnob.maxValue = 100;
    panKnob.defaultValue = 0;
    panKnob.logarithmic = false;
    panKnob.centredArc = true;
    panKnob.calcSizes();

    addAndMakeVisible (instrumentSelect);
    instrumentSelect.setTooltip ("Instrument type");
    instrumentSelect.maxPopupHeight = 200.0f;

    for (const auto& instrument : instrumentNames)
        instrumentSelect.addItem (instrument.name, instrument.code);

    addAndMakeVisible (keySelect);
    keySelect.setTooltip ("Key / Scale");
    keySelect.maxPopupHeight = 260.0f;
    // Id 0 stands for no key; writeKey removes the property for it.
    keySelect.addItem ("-", 0);

    for (const auto& key : keyScaleNames)
        keySelect.addItem (key.text, (int) key.value);

    addAndMakeVisible (groupSelect);
    groupSelect.setTooltip ("Group number");
    addAndMakeVisible (durationSelect);
    durationSelect.setTooltip ("Duration [bars]");
    durationSelect.maxPopupHeight = 160.0f;

    addAndMakeVisible (tempoField);
    tempoField.editor.setTooltip ("Original tempo (BPM)");
    tempoField.editor.setInputRestrictions (3, "0123456789");
    initToggle (loopToggle, "Loop", "Loop", pending.loop);

    addAndMakeVisible (chokeField);
    chokeField.editor.setTooltip ("Choke samples (IDs, comma separated)");
    chokeField.editor.setInputRestrictions (100, "0123456789,");
    initToggle (velocityToggle, "Enable velocity", "Enable Velocity", pending.velocity);
    initToggle (noteOffToggle, "Stop on Note Off", "Stop on Note Off", pending.noteOff);

    addAndMakeVisible (cancelBtn);
    addAndMakeVisible (applyBtn);
    initActionButtons();
}

void EditBoxContent::initToggle (kv::Button& toggle, const juce::String& tooltip, const juce::String& text,
                                 Pending<bool>& entry)
{
    addAndMakeVisible (toggle);
    toggle.setTooltip (tooltip);
    toggle.setText (text);
    toggle.setOnIcon (kv::Icon::checkboxOn);
    toggle.setOffIcon (kv::Icon::checkboxOff);
    // Both references point at members of this object, and resetToDefaults assigns to pending in
    // place, so they stay valid for its lifetime. Two clicks leave the toggle off but the entry
    // changed, so Apply then writes false. The click has just set a changed flag, which leaves an
    // invalid choke list as the one reason to disable Apply.
    toggle.onClick = [this, &toggle, &entry]
    {
        toggle.toggle();
        entry.set (toggle.on);
        applyBtn.setDisabled (chokeInvalid);
    };
}

void EditBoxContent::initActionButtons()
{
    cancelBtn.setText ("Cancel");
    cancelBtn.onClick = [this] { if (onClose) onClose(); };
    applyBtn.setText ("Apply");
    applyBtn.setDisabled (true);
    applyBtn.onClick = [this] { onApply(); };
}

void EditBoxContent::fillChoices()
{
    const int channels = processor.getTotalNumOutputChannels();

    // Pairs beyond the processor's output count are marked but still added: with 4 channels, ids 0
    // and 1 read "1 / 2" and "3 / 4", and id 2 reads "5 / 6 !". The count is taken once, at
    // construction.
    for (int i = 0; i < 16; ++i)
        outputsSelect.addItem (juce::String (2 * i + 1) + " / " + juce::String (2 * i + 2) + (i >= channels / 2 ? " !" : ""), i);

    outputsSelect.selectItem (0, false);

    for (int g = 1; g <= 8; ++g)
        groupSelect.addItem (juce::String (g), g);

    groupSelect.selectItem (1, false);

    for (auto bars : durationChoices)
        durationSelect.addItem (juce::String (bars), bars);

    durationSelect.selectItem (1, false);

    for (auto icon : processor.context.boxIcons)
        iconPicker.popup.addItem (icon);

    if (! processor.context.boxIcons.isEmpty())
        iconPicker.select (processor.context.boxIcons.getFirst(), false);

    for (auto index : colourChoices)
    {
        const auto& row = kv::GridColors::rowOrOff (index);
        colourPicker.grid.addItem (index, row.argb, row.name);
    }
}

void EditBoxContent::wireChangeTracking()
{
    // Builds one callback per entry. The trailing pack swallows whatever further arguments a
    // control passes, so the same lambda fits pickers, selects and knobs. Picking a value marks
    // the entry changed even if the boxes already hold that value.
    const auto chosen = [this] (Pending<int>& entry)
    {
        return [this, &entry] (int value, auto&&...)
        {
            entry.set (value);
            reevaluateApply();
        };
    };

    iconPicker.onChange = chosen (pending.icon);
    colourPicker.onChange = chosen (pending.colour);
    outputsSelect.onChange = chosen (pending.outputs);
    volumeKnob.onChange = chosen (pending.volume);
    panKnob.onChange = chosen (pending.pan);
    groupSelect.onChange = chosen (pending.group);
    durationSelect.onChange = chosen (pending.duration);
    instrumentSelect.onChange = chosen (pending.instrument);
    keySelect.onChange = chosen (pending.key);

    tempoField.onTextChange = [this] (const juce::String& text) { takeTempoText (text); };
    chokeField.onTextChange = [this] (const juce::String& text) { takeChokeText (text); };

    tempoBaseline = tempoField.editor.getText();
    chokeBaseline = normalizeChokeCsv (chokeField.editor.getText());
}

//==============================================================================
juce::String EditBoxContent::normalizeChokeCsv (const juce::String& text)
{
    // For example, " 12, ,7," becomes "12,7".
    juce::StringArray kept;

    for (const auto& entry : splitChoke (text))
        if (const auto trimmed = entry.trim(); trimmed.isNotEmpty())
            kept.add (trimmed);

    return kept.joinIntoString (",");
}

bool EditBoxContent::isValidChokeList (const juce::String& normalForm)
{
    // The number is read from the front of an entry, so "12a" passes as 12, while "0", "513" and
    // "a" fail. An empty list gives the loop nothing to test and therefore passes.
    for (const auto& entry : splitChoke (normalForm))
    {
        const int id = leadingInt (entry);

        if (id < 1 || id > maxBoxId)
            return false;
    }

    return true;
}

void EditBoxContent::takeTempoText (const juce::String& text)
{
    // The field as it shows: empty or 0 is no change, never an older value.
    const int tempo = leadingInt (text);

    // Resetting the entry drops its flag as well as its value, so typing 128 and then deleting it
    // leaves the tempo out of the pending changes.
    if (tempo > 0)
        pending.tempo.set (tempo);
    else
        pending.tempo = {};

    tempoBaseline = text;
    reevaluateApply();
}

void EditBoxContent::takeChokeText (const juce::String& text)
{
    const auto normalForm = normalizeChokeCsv (text);
    // For "12,600" the flag goes up and pending.choke keeps what it held. The flag, not the entry,
    // is what blocks Apply, both on the button and in onApply.
    chokeInvalid = ! isValidChokeList (normalForm);

    // An invalid list is never replaced by an older one: Apply waits until it is mended.
    if (! chokeInvalid)
    {
        pending.choke.set (normalForm);
        chokeBaseline = normalForm;
    }

    reevaluateApply();
    // paintOverChildren draws the outline from chokeInvalid, so a change of the flag needs a
    // repaint.
    repaint();
}

void EditBoxContent::reevaluateApply()
{
    applyBtn.setDisabled (chokeInvalid || ! pending.any());
}

juce::StringArray EditBoxContent::pendingNames() const
{
    juce::StringArray names;
    // The names differ from the member names in places, such as "obpm" for tempo and "off" for
    // noteOff.
    const auto add = [&names] (bool changed, const char* name) { if (changed) names.add (name); };

    add (pending.icon.changed, "icon");
    add (pending.colour.changed, "color");
    add (pending.outputs.changed, "out");
    add (pending.volume.changed, "vol");
    add (pending.pan.changed, "pan");
    add (pending.group.changed, "group");
    add (pending.duration.changed, "length");
    add (pending.tempo.changed, "obpm");
    add (pending.loop.changed, "loop");
    add (pending.choke.changed, "choke");
    add (pending.velocity.changed, "enableVel");
    add (pending.noteOff.changed, "off");
    add (pending.instrument.changed, "instrument");
    add (pending.key.changed, "key");
    return names;
}

//==============================================================================
void EditBoxContent::enable (juce::Component& control, bool enabled)
{
    // Selects and pickers are ButtonBase too, so this branch covers them along with the toggles. A
    // component of neither type is left as it is.
    if (auto* button = dynamic_cast<kv::ButtonBase*> (&control))
    {
        button->setDisabled (! enabled);
        return;
    }

    if (auto* field = dynamic_cast<kv::TextField*> (&control))
    {
        field->editor.setEnabled (enabled);
        field->state = enabled ? 0 : 1;
        // Forced after the state is set, so that the field takes on the look for that state.
        field->updateThemeIfNeeded (true);
    }
}

void EditBoxContent::resetToDefaults()
{
    iconPicker.select (-1, false);
    iconPicker.popup.grid.select (-1, false);
    iconPicker.popup.resetFilter (false);
    colourPicker.select (-1, false);
    colourPicker.value = -1;
    colourPicker.hasValue = false;
    colourPicker.text = {};
    // Cleared rather than set to 0, because id 0 is a real choice, the pair "1 / 2".
    outputsSelect.clearSelection();
    volumeKnob.setValue (100);
    panKnob.setValue (0);
    groupSelect.clearSelection();
    durationSelect.clearSelection();
    tempoField.editor.setText ({}, false);
    loopToggle.setOn (false);
    chokeField.editor.setText ({}, false);
    velocityToggle.setOn (false);
    noteOffToggle.setOn (false);
    instrumentSelect.clearSelection();
    keySelect.clearSelection();

    tempoBaseline = tempoField.editor.getText();
    chokeBaseline = normalizeChokeCsv (chokeField.editor.getText());
    chokeInvalid = false;
    // Emptied after the controls are set, so that a change reported while they are being reset
    // does not stay pending.
    pending = {};
    applyBtn.setDisabled (true);
    repaint();
}

void EditBoxContent::enableForSelection()
{
    bool samples = false, loops = false;

    // A mixed selection opens both sets of controls: with one loop and one sample, group number
    // and choke list are both enabled, and onApply sorts the values by box kind.
    for (const auto& [id, box] : PageSelection::boxes (processor.context))
    {
        samples = samples || BoxObjects::isType (box, BoxType::sample);
        loops = loops || BoxObjects::isType (box, BoxType::loop);
    }

    for (auto* control : std::initializer_list<juce::Component*> { &groupSelect, &durationSelect, &tempoField, &loopToggle })
        enable (*control, loops);

    for (auto* control : std::initializer_list<juce::Component*> { &chokeField, &velocityToggle, &noteOffToggle })
        enable (*control, samples);

    enable (instrumentSelect, loops || samples);
    enable (keySelect, loops || samples);

    for (auto* control : std::initializer_list<juce::Component*> { &iconPicker, &colourPicker, &outputsSelect })
        enable (*control, true);
}

//==============================================================================
void EditBoxContent::writeKey (juce::DynamicObject& box) const
{
    const int newKey = pending.key.value;

    // The old key has to be read before the property is overwritten, because its text is what is
    // sought in the name. A box without a stored key keeps its name.
    if (box.hasProperty (id_key))
    {
        const int oldKey = SafeJson::toInt (box.getProperty (id_key));
        const auto oldText = KeyScaleToString ((KeyScale) oldKey);

        // A key without a name has nothing to look for in the box name.
        if (oldKey != 0 && oldKey != newKey && oldText.isNotEmpty())
        {
            // The spaces on both sides make it match a whole word inside the name: if the old text
            // is "Am", "Bass Am 01" matches, but "Ambient" and "Bass Am" do not.
            const auto pattern = " " + oldText + " ";
            const auto name = box.getProperty (id_name).toString();

            if (name.contains (pattern))
            {
                const auto newText = newKey != 0 ? KeyScaleToString ((KeyScale) newKey) : juce::String();
                // If the new text is "Cm", "Bass Am 01" becomes "Bass Cm 01"; with no key, the
                // match shrinks to one space and leaves "Bass 01".
                const auto replacement = newText.isNotEmpty() ? " " + newText + " " : juce::String (" ");
                // A longer key text can push the name past 12 characters, and the end is then cut:
                // "Loopy Am 012" with "C#m" becomes "Loopy C#m 01".
                box.setProperty (id_name, name.replace (pattern, replacement).trimEnd().substring (0, 12));
            }
        }
    }

    if (newKey != 0)
        box.setProperty (id_key, newKey);
    else
        box.removeProperty (id_key);
}

void EditBoxContent::onApply()
{
    takeTempoText (tempoField.editor.getText());
    takeChokeText (chokeField.editor.getText());

    // Leaves the form open with its pending changes and writes nothing to the boxes.
    if (chokeInvalid)
        return;

    auto& context = processor.context;
    const int page = SafeJson::toInt (context.settings.getProperty (id_pageNo, 0));

    if (hasValidSelection (context) && juce::isPositiveAndBelow (page, ProgramData::numPages))
    {
        // The snapshot is the model before the change, so that undo takes the change back.
        context.saveState();

        std::vector<std::pair<int, juce::var>> edited;
        std::vector<int> voicesToSet;
        const auto& p = pending;

        for (const auto& [id, box] : PageSelection::boxes (context))
        {
            if (! box.isObject())
                continue;

            // A var that holds an object shares it when copied, so a deep clone is needed to keep
            // the model unchanged until setBoxes.
            auto copy = box.clone();
            auto& o = *copy.getDynamicObject();
            const int kind = BoxObjects::getType (copy);

            const auto put = [&o] (const auto& entry, const juce::Identifier& name)
            {
                if (entry.changed)
                    o.setProperty (name, entry.value);
            };

            put (p.icon, id_icon);
            put (p.colour, id_color);
            put (p.outputs, id_out);
            put (p.volume, id_vol);
            put (p.pan, id_pan);
            put (p.instrument, id_instrument);

            // Not a plain put, since a new key may also alter the box name and key 0 removes the
            // property.
            if (p.key.changed)
                writeKey (o);

            if (kind == (int) BoxType::loop)
            {
                put (p.group, id_group);
                put (p.duration, id_length);
                put (p.tempo, id_obpm);
                put (p.loop, id_loop);

                if (p.volume.changed || p.pan.changed || p.outputs.changed)
                    voicesToSet.push_back (id);
            }
            else if (kind == (int) BoxType::sample)
            {
                if (p.choke.changed)
                {
                    // Stored as an array of numbers rather than as text: "12,7" becomes 12 and 7.
                    juce::Array<juce::var> ids;

                    for (const auto& entry : splitChoke (p.choke.value))
                        if (const int chokeId = leadingInt (entry); chokeId > 0)
                            ids.add (chokeId);

                    o.setProperty (id_choke, ids);
                }

                put (p.velocity, id_enableVel);
                put (p.noteOff, id_off);

                // Unlike for loops, a changed velocity flag also sends the sample's parameters to
                // the loader.
                if (p.volume.changed || p.pan.changed || p.outputs.changed || p.velocity.changed)
                    voicesToSet.push_back (id);
            }

            edited.emplace_back (id, copy);
        }

        // The copies are stored in one call after the loop, so the model does not change while the
        // selection is being walked.
        context.setBoxes (edited);

        for (const auto& [id, box] : edited)
        {
            // The values come from the edited copy, so changing the pan alone still passes the
            // box's present volume and output.
            if (std::find (voicesToSet.begin(), voicesToSet.end(), id) != voicesToSet.end())
                processor.samplePlayer.sampleLoader.updateParams (id, BoxObjects::getVolume (box), BoxObjects::getPan (box),
                                                                  BoxObjects::getOut (box));
        }

        // Published after the boxes are stored, so that a reader of the event finds the new ones.
        context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::modelChanged, 0, 0, 0 });
    }

    // Also reached when the selection or the page number is not valid: the pending changes are
    // then dropped and the form closes without touching a box.
    resetToDefaults();

    if (onClose)
        onClose();
}

//==============================================================================
void EditBoxContent::resized()
{
    const int W = getWidth(), H = getHeight();
    // Two equal columns with 10 pixels at the left, between them and at the right: a width of 570
    // gives 270 each, spanning 10 to 280 and 290 to 560.
    const int w2 = (W - 30) / 2;

    commonPanel.setBounds (10, 10, W - 20, 158);
    loopPanel.setBounds (10, 178, w2, 150);
    samplePanel.setBounds (w2 + 20, 178, w2, 150);

    const auto styleHeight = [] (auto& field) { return kv::roundHalfAway (field.getComponentHeight()); };
    const auto textHeight = [] (kv::TextField& field)
    {
        field.updateThemeIfNeeded (false);
        return field.props != nullptr ? kv::roundHalfAway (field.props->height) : 0;
    };
    const auto toggleSize = [] (kv::Button& toggle)
    {
        toggle.updateThemeIfNeeded();
        return juce::Point<int> (kv::roundHalfAway (toggle.getComponentWidth()), DialogContent::buttonHeight (toggle));
    };

    // Styles are refreshed before measuring, because the heights below are taken from them.
    for (auto* field : std::initializer_list<kv::ButtonBase*> { &iconPicker, &colourPicker, &outputsSelect, &instrumentSelect,
                                                                &keySelect, &groupSelect, &durationSelect })
        field->updateThemeIfNeeded();

    const int px = commonPanel.getX(), py = commonPanel.getY();
    const int pickerHeight = iconPicker.props != nullptr ? kv::roundHalfAway (iconPicker.props->height) : 0;
    const int colourHeight = colourPicker.props != nullptr ? kv::roundHalfAway (colourPicker.props->height) : 0;
    iconPicker.setBounds (px + 85, py + 32, 150, pickerHeight);
    colourPicker.setBounds (px + 85, py + 60, 150, colourHeight);
    outputsSelect.setBounds (px + 85, py + 88, 150, styleHeight (outputsSelect));
    instrumentSelect.setBounds (px + 85, py + 116, 150, styleHeight (instrumentSelect));
    keySelect.setBounds (px + 285, py + 116, 70, styleHeight (keySelect));

    // Rounded up so that the knob is not cut: a diameter of 40.5 with a margin of 2 gives 45. The
    // pan knob's size serves for both knobs. Pan ends 100 pixels inside the common panel's right
    // edge, and volume sits 8 pixels to its left.
    const int side = (int) std::ceil (panKnob.diameter + 2.0f * panKnob.margin);
    const int panX = W - 10 - 100 - side;
    panKnob.setBounds (panX, py + 32, side, side);
    volumeKnob.setBounds (panX - 8 - side, py + 32, side, side);

    const int lx = loopPanel.getX(), ly = loopPanel.getY();
    groupSelect.setBounds (lx + 115, ly + 32, 80, styleHeight (groupSelect));
    durationSelect.setBounds (lx + 115, ly + 60, 80, styleHeight (durationSelect));
    tempoField.setBounds (lx + 115, ly + 88, 80, textHeight (tempoField));
    const auto loopSize = toggleSize (loopToggle);
    loopToggle.setBounds (lx + 115, ly + 116, loopSize.x, loopSize.y);

    const int sx = samplePanel.getX(), sy = samplePanel.getY();
    chokeField.setBounds (sx + 115, sy + 32, 140, textHeight (chokeField));
    const auto velocitySize = toggleSize (velocityToggle), noteOffSize = toggleSize (noteOffToggle);
    velocityToggle.setBounds (sx + 115, sy + 60, velocitySize.x, velocitySize.y);
    noteOffToggle.setBounds (sx + 115, sy + 88, noteOffSize.x, noteOffSize.y);

    const int bh = DialogContent::buttonHeight (cancelBtn);
    cancelBtn.setBounds (W - 204, H - bh - 4, 90, bh);
    applyBtn.setBounds (W - 104, H - bh - 4, 90, bh);
}

void EditBoxContent::paint (juce::Graphics& g)
{
    DialogContent::paintBackground (g, getLocalBounds());
}

void EditBoxContent::paintOverChildren (juce::Graphics& g)
{
    // Titles and labels are drawn here because the panels are child components, which are painted
    // after paint() and on top of it.
    const auto& theme = kv::Themes::getInstance().getCurrent();
    g.setColour (theme.textColour);
    g.setFont (theme.fontBold.withHeight (theme.fontSize));

    const std::pair<kv::Panel*, const char*> titles[] { { &commonPanel, "Common" }, { &loopPanel, "Loop" },
                                                        { &samplePanel, "Sample" } };

    for (const auto& [panel, title] : titles)
        g.drawText (title, panel->getX(), panel->getY() + 5, panel->getWidth(), 20, juce::Justification::centred, true);

    g.setFont (theme.fontRegular.withHeight (theme.fontSize));
    const auto label = [&g] (const char* text, const kv::Panel& panel, int x, int y, int w = 120)
    {
        // The row offsets are 2 pixels less than those of the controls in resized(), for example
        // 30 for "Icon:" and 32 for iconPicker, so a row has to be moved in both places.
        g.drawText (text, panel.getX() + x, panel.getY() + y, w, 25, juce::Justification::centredLeft, true);
    };

    label ("Icon:", commonPanel, 15, 30);
    label ("Color:", commonPanel, 15, 58);
    label ("Outputs:", commonPanel, 15, 86);
    label ("Instr. type:", commonPanel, 15, 114, 70);
    label ("Key:", commonPanel, 255, 114, 35);
    label ("Group No:", loopPanel, 15, 30);
    label ("Duration [bars]:", loopPanel, 15, 58);
    label ("Original Tempo:", loopPanel, 15, 86);
    label ("Choke samples:", samplePanel, 15, 30);

    if (chokeInvalid)
    {
        // The list holds an entry that names no box: the field is outlined until it is mended.
        g.setColour (kv::GridColors::red2.argb);
        // The line is centred 1.5 pixels outside the field, so at its width of 1.5 it covers 0.75
        // to 2.25 pixels beyond the bounds and leaves the field itself uncovered.
        g.drawRoundedRectangle (chokeField.getBounds().toFloat().expanded (1.5f), 5.0f, 1.5f);
    }
}
