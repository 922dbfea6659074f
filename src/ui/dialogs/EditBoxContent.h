#pragma once

#include "ui/widgets/Button.h"
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/IconPicker.h"
#include "ui/widgets/Knob.h"
#include "ui/widgets/Panel.h"
#include "ui/widgets/Select.h"
#include "ui/widgets/TextField.h"

#include <functional>
#include <vector>

class ZBAudioProcessor;

/**
    The "Edit Box Content" form: changes chosen properties of every box in the page selection
    at once. It opens neutral (nothing chosen, volume 100, pan 0, empty fields, toggles off),
    records which controls the user touched, and Apply writes those fields, and only those, into
    the selected boxes by kind: common ones into every box, group, duration, original tempo and
    the loop flag into loops, choke list, velocity and note-off into samples. Apply takes one
    undo snapshot, puts edited copies of the boxes in the model, sets the voices' gains and
    outputs at once, and redraws. Message thread.
*/
class EditBoxContent : public juce::Component
{
public:
    template <typename T>
    struct Pending
    {
        bool changed = false;
        T value {};

        void set (T v) { value = v; changed = true; }
    };

    /** One entry per editable field: a changed flag and the value to write. */
    struct PendingEdits
    {
        Pending<int> icon, colour, outputs, volume, pan, group, duration, tempo;
        Pending<bool> loop;
        Pending<juce::String> choke;
        Pending<bool> velocity, noteOff;
        Pending<int> instrument, key;

        bool any() const;
    };

    explicit EditBoxContent (ZBAudioProcessor& processor);
    ~EditBoxContent() override;

    /** The neutral state: nothing chosen, nothing pending, Apply disabled. */
    void resetToDefaults();

    /** Enables the controls by the kinds of box the selection holds (at opening). */
    void enableForSelection();

    /** Writes the pending changes into the selected boxes, then resets and closes. */
    void onApply();

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** The choke list's normal form: entries split at commas outside double quotes, trimmed,
        empty ones dropped, joined with ",". */
    static juce::String normalizeChokeCsv (const juce::String& text);

    /** True when every entry of the normal form reads a box id (1 to 512); empty is valid. */
    static bool isValidChokeList (const juce::String& normalForm);

    /** The names of the pending fields, in declaration order (for the tests and the log). */
    juce::StringArray pendingNames() const;

    static const std::vector<int> durationChoices;
    static const std::vector<int> colourChoices;

    std::function<void()> onClose;
    ZBAudioProcessor& processor;
    kv::Panel commonPanel { 6 }, loopPanel { 6 }, samplePanel { 6 };
    kv::IconPicker iconPicker;
    kv::ColorPicker colourPicker;
    kv::Select outputsSelect;
    kv::Knob volumeKnob { 0 }, panKnob { 0 };
    kv::Select groupSelect, durationSelect;
    kv::TextField tempoField { 0 };
    kv::Button loopToggle { 9 };
    kv::TextField chokeField { 0 };
    kv::Button velocityToggle { 9 }, noteOffToggle { 9 };
    kv::SearchableSelect instrumentSelect;
    kv::Select keySelect;
    kv::Button cancelBtn { 0 }, applyBtn { 1 };
    PendingEdits pending;
    juce::String tempoBaseline, chokeBaseline;
    bool chokeInvalid = false;

private:
    void buildControls();
    void fillChoices();
    void wireChangeTracking();
    void initActionButtons();
    void initToggle (kv::Button&, const juce::String& tooltip, const juce::String& text, Pending<bool>&);
    void reevaluateApply();
    void takeTempoText (const juce::String& text);
    void takeChokeText (const juce::String& text);
    void writeKey (juce::DynamicObject& box) const;
    static void enable (juce::Component&, bool);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditBoxContent)
};
