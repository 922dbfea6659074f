#pragma once

#include "state/ActivityBell.h"
#include "state/ModalEvents.h"
#include "ui/widgets/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZBAudioProcessor;

/**
    The row of seven icon buttons under the menu bar: open, save, media explorer | edit box, edit
    page, arrangement | sounds off. The buttons post ModalEvents commands that the main panel
    carries out, and show the panel state by listening to the same commands. A 200 ms tick,
    started and stopped by the top-level editor, lights the sounds-off button while anything is
    audible and disables the arrangement button while a transport plays; while neither, it rests
    until the Context's activity bell rings. Message thread only.
*/
class LeftToolbarEditor : public juce::Component
{
public:
    explicit LeftToolbarEditor (ZBAudioProcessor& processor);
    ~LeftToolbarEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One timer step; tests call it directly. */
    void tick();

    int commandSubscriptionId = -1;
    bool arrangementButtonDisabled = false;
    kv::Button openButton { 5 };
    kv::Button saveButton { 5 };
    kv::Button editBoxButton { 5 };
    kv::Button editPageButton { 5 };
    kv::Button arrangementButton { 5 };
    kv::Button mediaExplorerButton { 5 };
    kv::Button soundsOffButton { 5 };

    /** Started and stopped by the top-level editor. */
    RestingTimer ticker;

private:
    void post (ModalTypes command);
    bool setting (const juce::Identifier& property) const;
    static void showOn (kv::Button& button, bool on);
    void handleCommand (ModalTypes command);

    void clickMediaExplorer();
    void clickEditBox();
    void clickEditPage();
    void clickArrangement();
    void clickSoundsOff();

    ZBAudioProcessor& processor;
    juce::ValueTree& settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LeftToolbarEditor)
};
