/*
 * Builds the filter bar and keeps one MediaExplorerFilterState in step with its controls. The
 * handlers of the search field, tempo fields, switches and key list write their part of the state
 * and then call changed, which updates the clear button and passes the state to onFilterChanged.
 * resized computes searchFieldX, which paint uses to place the badge beside the field. The busy
 * and details flags affect what is shown, not the criteria.
 */
#include "ui/explorer/MediaExplorerFilter.h"

#include "analysis/KeyScale.h"
#include "ui/explorer/ExplorerLook.h"

using ExplorerLook::naturalHeight;
using ExplorerLook::naturalWidth;
using ExplorerLook::theme;

MediaExplorerFilter::MediaExplorerFilter()
{
    setInterceptsMouseClicks (false, true);

    filtersButton.setIcon (kv::Icon::filtersOn);
    filtersButton.setTooltip ("Show / hide detailed filters");
    filtersButton.onClick = [this] { toggleDetails(); };
    addAndMakeVisible (filtersButton);

    searchField.editor.setTextToShowWhenEmpty ("Search...", searchField.props->placeholderColour);
    searchField.editor.setTooltip ("Filter by filename or instrument type");
    searchField.onTextChange = [this] (const juce::String& text)
    {
        state.text = text;
        changed();
    };
    addAndMakeVisible (searchField);

    clearButton.setText ("Clear Filters");
    clearButton.setTooltip ("Clear all filters");
    clearButton.onClick = [this] { clearAll(); };
    addChildComponent (clearButton);

    for (auto* field : { &bpmFromField, &bpmToField })
    {
        const bool from = field == &bpmFromField;
        field->editor.setTextToShowWhenEmpty (from ? "min" : "max", field->props->placeholderColour);
        field->editor.setTooltip (from ? "BPM from" : "BPM to");
        // Three digits limit a tempo to 999. An emptied field gives 0, which the filter state
        // treats as no limit.
        field->editor.setInputRestrictions (3, "0123456789");
        field->onTextChange = [this, from] (const juce::String& text)
        {
            (from ? state.bpmMin : state.bpmMax) = leadingNumber (text);
            changed();
        };
        addChildComponent (field);
    }

    for (auto* button : { &loopButton, &oneShotButton })
    {
        const bool loop = button == &loopButton;
        button->setText (loop ? "Loop" : "One-shot");
        button->setOnIcon (kv::Icon::checkboxOn);
        button->setOffIcon (kv::Icon::checkboxOff);
        button->onClick = [this, loop]
        {
            auto& self = loop ? loopButton : oneShotButton;
            auto& other = loop ? oneShotButton : loopButton;
            // The switches exclude each other but may both be off. The state is read after both
            // are settled, so it does not report the pair as on together.
            self.setOn (! self.on);

            if (self.on && other.on)
                other.setOn (false);

            state.loops = loopButton.on;
            state.oneShots = oneShotButton.on;
            changed();
        };
        addChildComponent (button);
    }

    keySelect.setTooltip ("Filter by key");
    keySelect.maxPopupHeight = 200.0f;
    keySelect.addItem (" ", 0);

    for (const auto& k : keyScaleNames)
        keySelect.addItem (k.text, (int) k.value);

    // Selected before onChange is assigned, so building the bar reports no filter change.
    keySelect.selectItem (0, false);
    keySelect.onChange = [this] (int value, juce::String label)
    {
        // Value 0 is the blank entry and clears the key; otherwise the label itself is stored,
        // because the filter compares it with the record's key.
        state.key = value == 0 ? juce::String() : label;
        changed();
    };
    addChildComponent (keySelect);
}

MediaExplorerFilter::~MediaExplorerFilter() = default;

// Reads digits up to the first other character: "12a" gives 12, and text without leading digits
// gives 0.
int MediaExplorerFilter::leadingNumber (const juce::String& text)
{
    return text.initialSectionContainingOnly ("0123456789").getIntValue();
}

void MediaExplorerFilter::changed()
{
    clearButton.setVisible (! isBusy && state.getActiveFilterCount() > 0);
    repaint();

    if (onFilterChanged)
        onFilterChanged (state);
}

void MediaExplorerFilter::clearAll()
{
    // The editors are emptied without a change message, and the call to changed at the end reports
    // the cleared state.
    state = {};

    for (auto* field : { &searchField, &bpmFromField, &bpmToField })
        field->editor.setText ({}, false);

    loopButton.setOn (false);
    oneShotButton.setOn (false);
    keySelect.selectItem (0, false);
    changed();
}

// Hiding the second row leaves its criteria in force. The bar does not change its own height;
// onDetailsToggled tells the owner about the switch.
void MediaExplorerFilter::toggleDetails()
{
    filtersButton.setOn (! filtersButton.on);
    detailsVisible = filtersButton.on;

    for (auto* child : std::initializer_list<juce::Component*> { &bpmFromField, &bpmToField, &loopButton, &oneShotButton,
                                                                 &keySelect })
        child->setVisible (detailsVisible);

    repaint();

    if (onDetailsToggled)
        onDetailsToggled();
}

void MediaExplorerFilter::setBusy (bool busy)
{
    isBusy = busy;
    filtersButton.setVisible (! busy);
    searchField.setVisible (! busy);
    clearButton.setVisible (! busy && state.getActiveFilterCount() > 0);
    repaint();
}

void MediaExplorerFilter::resized()
{
    const int W = getWidth();
    const int fw = naturalWidth (filtersButton), fh = naturalHeight (filtersButton);

    // Centres the 150 px field but leaves room for the toggle: with a toggle 20 px wide, a 400 px
    // bar gives x = 125, and a 150 px bar gives 30, which puts the toggle at 6.
    searchFieldX = std::max ((W - 150) / 2, fw + 10);
    searchFieldWidth = 150;
    filtersButton.setBounds (std::max (searchFieldX - fw - 4, 6), (24 - fh) / 2, fw, fh);

    const auto fieldHeight = [] (const kv::TextField& f) { return kv::roundHalfAway (f.props->height); };
    const int sh = fieldHeight (searchField);
    searchField.setBounds (searchFieldX, (24 - sh) / 2, 150, sh);

    const int cw = naturalWidth (clearButton), ch = naturalHeight (clearButton);
    // The offset of 174 is 150 px of field, a 4 px gap, the 16 px badge and another 4 px gap.
    clearButton.setBounds (searchFieldX + 174, (24 - ch) / 2, cw, ch);

    // Centres a control of height h in the 26 px band that starts at y = 27; h = 20 gives 30.
    const auto secondLine = [] (int h) { return (26 - h) / 2 + 27; };
    const int th = fieldHeight (bpmFromField);
    bpmFromField.setBounds (52, secondLine (th), 45, th);
    bpmToField.setBounds (105, secondLine (th), 45, th);

    const int kh = kv::roundHalfAway (keySelect.getComponentHeight());
    keySelect.setBounds (210, secondLine (kh), 70, kh);

    for (auto [button, x] : { std::pair { &loopButton, 310 }, std::pair { &oneShotButton, 360 } })
    {
        const int bh = naturalHeight (*button);
        button->setBounds (x, secondLine (bh), naturalWidth (*button), bh);
    }
}

void MediaExplorerFilter::paint (juce::Graphics& g)
{
    const auto& t = theme();
    const int n = state.getActiveFilterCount();

    if (! isBusy && n > 0)
    {
        const juce::Rectangle<float> badge ((float) (searchFieldX + searchFieldWidth + 4), 4.0f, 16.0f, 16.0f);
        g.setColour (t.accentColour);
        g.fillEllipse (badge);
        g.setColour (t.filterBarColour);
        g.setFont (t.fontBold.withHeight (9.0f));
        // The count is at most 6, so one digit is enough.
        g.drawText (juce::String (n % 10), badge, juce::Justification::centred, false);
    }

    if (detailsVisible)
    {
        g.setColour (t.textColour);
        g.setFont (t.fontRegular.withHeight (12.0f));
        g.drawText ("BPM:", 15, 27, 36, 26, juce::Justification::centredLeft, false);
        g.drawText ("Key:", 180, 27, 25, 26, juce::Justification::centredLeft, false);

        // The line is 12 px shorter than the bar, so a bar below 13 px leaves nothing to fill.
        if (getWidth() >= 13)
        {
            g.setColour (ExplorerLook::withAlpha (t.textColour, 0x1f));
            g.fillRect (6, 53, getWidth() - 12, 1);
        }
    }
}
