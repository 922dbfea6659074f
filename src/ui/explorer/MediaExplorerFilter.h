#pragma once

#include "ui/explorer/MediaExplorerFilterState.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Select.h"
#include "ui/widgets/TextField.h"

#include <functional>

/**
    The bar above the media explorer's file list: a search field, a badge counting the active
    criteria, a "Clear Filters" button, and behind a toggle a second row with a tempo range,
    Loop and One-shot switches and a key. Every change rebuilds `state` and reports it. While
    the panel scans or analyses, the bar is busy: the search field and the toggle hide.

    24 px high, 54 px with the second row. Clicks on the bar itself fall through to the panel.
    Message thread only.
*/
class MediaExplorerFilter : public juce::Component
{
public:
    MediaExplorerFilter();
    ~MediaExplorerFilter() override;

    void setBusy (bool busy);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (const MediaExplorerFilterState&)> onFilterChanged;
    std::function<void()> onDetailsToggled;

    MediaExplorerFilterState state;
    bool detailsVisible = false;

    kv::Button filtersButton { 5 };
    kv::TextField searchField { 0 };
    kv::Button clearButton { 2 };
    int searchFieldX = 0;
    int searchFieldWidth = 150;
    bool isBusy = false;
    kv::TextField bpmFromField { 0 };
    kv::TextField bpmToField { 0 };
    kv::Button loopButton { 14 };
    kv::Button oneShotButton { 14 };
    kv::Select keySelect { 0 };

private:
    void changed();
    void clearAll();
    void toggleDetails();
    static int leadingNumber (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaExplorerFilter)
};
