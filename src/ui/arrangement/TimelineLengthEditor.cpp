/*
 * Lets the user set the arrangement's length in bars by typing or stepping, and cuts or extends
 * the timeline's rows to match. Typed and stepped values meet in takeValue, which compares them
 * with minimumLength(): a length that keeps the existing data can go straight through, while a
 * shorter one brings up the Apply button. applyChange then checks the range and asks for
 * confirmation before data is lost, and performApply saves the undo state, swaps the rows and
 * corrects the markers. Most paths end in syncFromTimeline, which puts the timeline's real length
 * back in the field.
 */
#include "ui/arrangement/TimelineLengthEditor.h"

#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/resources/Fonts.h"
#include "ui/resources/Icons.h"
#include "ui/theme/Themes.h"

namespace
{
int naturalHeight (const kv::Button& button)
{
    return button.props != nullptr ? (int) (button.props->height + 2.0f * button.props->marginY) : 0;
}
} // namespace

TimelineLengthEditor::TimelineLengthEditor (Context& ctx, GridHooks h)
    : hooks (std::move (h)),
      context (ctx),
      settings (ctx.settings)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (lengthField);
    lengthField.editor.setInputRestrictions (3, "0123456789");
    lengthField.editor.setJustification (juce::Justification::centred);
    followMinimum();
    settings.addListener (this);
    lengthField.onTextChange = [this] (const juce::String&) { if (shown) textChanged(); };
    // Return does nothing while Apply is showing, so a cut that loses data has to go through the
    // button.
    lengthField.onReturnKey = [this] { if (! applyButton.isVisible()) applyChange(); };
    lengthField.onFocusLost = [this] { leaveField(); };

    const std::tuple<kv::Button*, kv::Icon, const char*, int> steps[] = {
        { &increaseButton, kv::Icon::add, "Increase bars", 1 }, { &decreaseButton, kv::Icon::remove, "Decrease bars", -1 } };

    for (auto [button, icon, tooltip, delta] : steps)
    {
        addAndMakeVisible (*button);
        button->setIcon (icon);
        button->setTooltip (tooltip);
        button->setFireOnMouseDown (true);
        button->setAutoRepeat (true, 500, 100);
        // The init capture gives each button its own copy of the delta, which must outlive this
        // loop.
        button->onClick = [this, d = delta] { step (d); };
    }

    addChildComponent (applyButton);
    applyButton.setText ("Apply");
    applyButton.setTooltip ("Apply timeline length");
    applyButton.onClick = [this] { applyChange(); };

    heightIcon = kv::Icons::getInstance().getIconBox (kv::Icon::heightAdjust, 12.0f, 6.0f, 16.0f, 16.0f);
}

TimelineLengthEditor::~TimelineLengthEditor()
{
    settings.removeListener (this);
}

void TimelineLengthEditor::followMinimum()
{
    // The parser fills a project without rows with this many; the editor accepts no fewer.
    // A project restored later brings its own.
    minLength = juce::jlimit (1, maxLength, SafeJson::toInt (settings.getProperty (id_minTimelineLen, 16)));
    lengthField.editor.setTooltip ("Set timeline length in bars (" + juce::String (minLength) + "-" + juce::String (maxLength) + ")");
}

void TimelineLengthEditor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A ValueTree listener also hears about changes in child trees, hence the test on the tree as
    // well as the property.
    if (tree == settings && property == id_minTimelineLen)
        followMinimum();
}

void TimelineLengthEditor::resized()
{
    lengthField.setBounds (28, 1, 35, lengthField.props != nullptr ? (int) lengthField.props->height : 21);

    const int s = naturalHeight (increaseButton);
    increaseButton.setBounds (64, 6, s, s);
    decreaseButton.setBounds (64, 16, s, s);
    applyButton.setBounds (88, 4, 40, naturalHeight (applyButton));
}

void TimelineLengthEditor::paint (juce::Graphics& g)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();
    // The component is opaque, so the corners outside the rounded rectangle must be filled too.
    g.fillAll (theme.panelBackgroundColour);
    g.setColour (theme.barBackgroundColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 15.0f);

    g.setColour (theme.textColour.withMultipliedAlpha (0.75f));
    g.setFont (kv::Fonts::roboto700->withHeight (14.0f));

    // The caption shares its place with the Apply button, which is why each change of the button's
    // visibility is followed by a repaint.
    if (! applyButton.isVisible())
        g.drawText ("BARS", applyButton.getBounds(), juce::Justification::centred, false);

    g.fillPath (heightIcon);
}

int TimelineLengthEditor::fieldValue() const
{
    // An empty field reads as 0, which step() takes as "no number" and takeValue() as too short.
    return lengthField.editor.getText().getIntValue();
}

void TimelineLengthEditor::showApply (bool show)
{
    if (applyButton.isVisible() == show)
        return;

    applyButton.setVisible (show);
    repaint();
}

void TimelineLengthEditor::syncFromTimeline()
{
    // The typing that led here is not the field's to undo: Control+Z goes on to the arrangement.
    lengthField.showText (juce::String (currentLength ? currentLength() : 0));
    applyButton.setVisible (false);
    repaint();
}

// Starts from the timeline's length when the field is empty. The result is clamped: with a minimum
// of 16, stepping up from a typed 5 gives 16, not 6. At a limit nothing changes, so a held button
// doesn't apply the same length again.
void TimelineLengthEditor::step (int delta)
{
    if (! shown)
        return;

    int v = fieldValue();

    if (v == 0)
        v = currentLength ? currentLength() : 0;

    const int n = juce::jlimit (minLength, maxLength, v + delta);

    if (n == v)
        return;

    // No change message is sent, so textChanged() stays out of it and the value is taken once, by
    // the next line.
    lengthField.editor.setText (juce::String (n), false);
    takeValue (true);
}

void TimelineLengthEditor::textChanged()
{
    // Each key makes a length of its own ("99" on the way to "999"): none is applied before the
    // user is done typing.
    takeValue (false);
}

// With minLength 16 and data reaching bar 24, "2" waits, "20" shows Apply, and "32" hides it and
// is applied only if applyNow is set. A shorter length is therefore never applied from here, not
// even by the step buttons.
void TimelineLengthEditor::takeValue (bool applyNow)
{
    const int v = fieldValue();

    // An empty field, or the first digits of a longer number ("2" of "20"), wait while the
    // user types.
    if (v < minLength)
    {
        showApply (false);
        return;
    }

    if (v >= minimumLength())
    {
        showApply (false);

        if (applyNow)
            applyChange();
    }
    else
    {
        showApply (true);
    }
}

void TimelineLengthEditor::applyChange()
{
    const int v = fieldValue();

    if (v == currentLength())
    {
        syncFromTimeline();
        return;
    }

    if (v < minLength || v > maxLength)
    {
        syncFromTimeline();
        return;
    }

    // Asked for again here, since the data may have changed since the value was typed.
    const int needed = minimumLength();

    if (v >= needed)
    {
        performApply (v);
        return;
    }

    if (! hooks.confirm)
        return;

    // For a length of 20 with data up to bar 24, the text names bars 21...24.
    const auto text = "Reducing timeline to " + juce::String (v) + " bars will remove data in bars "
                    + juce::String (v + 1) + "..." + juce::String (needed) + ". Continue?";
    // The answer may arrive after this component is gone. The length is captured by value, so
    // typing in the meantime can't alter what was confirmed; a refusal changes nothing.
    juce::Component::SafePointer<TimelineLengthEditor> safe (this);

    hooks.confirm ("Apply Timeline Length", text, "Apply", [safe, v] (bool confirmed)
    {
        if (confirmed && safe != nullptr)
            safe->performApply (v);
    });
}

void TimelineLengthEditor::leaveField()
{
    // A shorter length waiting for Apply stays; any other typed length is taken, or gives way to
    // the current one when it could not be applied.
    if (applyButton.isVisible())
        return;

    if (fieldValue() < minLength)
        syncFromTimeline();
    else
        applyChange();
}

// Shortening drops the rows at the end. Lengthening appends empty rows, the first of which stops
// the loops still running, so that they don't carry on into the added bars.
void TimelineLengthEditor::resizeRows (juce::Array<juce::var>& rows, int length)
{
    const int count = rows.size();

    if (length < count)
    {
        rows.removeRange (length, count - length);
        return;
    }

    bool running[TimelineTracks::numLoopGroups] = {};

    // The last non-zero cell decides for each group: a positive value starts it, -1 stops it and 0
    // leaves it as it was. Cells beyond numLoopGroups are ignored.
    for (const auto& row : rows)
    {
        if (const auto* cells = row[id_l].getArray())
        {
            for (int g = 0; g < std::min (cells->size(), TimelineTracks::numLoopGroups); ++g)
            {
                if (const int value = SafeJson::toInt ((*cells)[g]); value == -1)
                    running[g] = false;
                else if (value > 0)
                    running[g] = true;
            }
        }
    }

    for (int i = count; i < length; ++i)
    {
        auto* row = new juce::DynamicObject();

        // If group 0 holds 5 then 0, and group 1 holds 3 then -1, the first new row begins -1, 0.
        // Later rows need no stops.
        if (i == count && std::any_of (std::begin (running), std::end (running), [] (bool r) { return r; }))
        {
            juce::Array<juce::var> stops;

            for (bool r : running)
                stops.add (r ? -1 : 0);

            row->setProperty (id_l, stops);
        }

        rows.add (juce::var (row));
    }
}

void TimelineLengthEditor::performApply (int length)
{
    showApply (false);
    // Must come before the rows are touched, so that undo brings back the old length.
    context.saveState();

    // With the length unchanged the rows are left alone, but the markers and the callback below
    // are still dealt with.
    if (context.timelineParser.getParsedRowCount() != length)
    {
        if (! context.data.hasProperty (id_timeline))
            context.timelineParser.createDefaultTimeline();

        // A new array: the rows stay the same objects; the model takes the list in one swap.
        juce::Array<juce::var> rows;

        if (const auto* current = context.data[id_timeline].getArray())
            rows = *current;

        resizeRows (rows, length);
        context.setTimeline (juce::var (rows));
    }

    // Markers past the new end are switched off; their bars stay.
    if ((bool) settings.getProperty (id_timelineStartActive, false) && SafeJson::toInt (settings.getProperty (id_timelineStart, 0)) >= length)
        settings.setProperty (id_timelineStartActive, false, nullptr);

    // The end marker may equal the length while the start marker may not: at 32 bars, an end of 32
    // stays on and a start of 32 goes off. The null undo manager keeps these changes out of
    // ValueTree undo.
    if ((bool) settings.getProperty (id_timelineEndActive, false) && SafeJson::toInt (settings.getProperty (id_timelineEnd, 0)) > length)
        settings.setProperty (id_timelineEndActive, false, nullptr);

    if (onApplied)
        onApplied();

    // Comes last, so the field shows the length the timeline really ended up with.
    syncFromTimeline();
}
