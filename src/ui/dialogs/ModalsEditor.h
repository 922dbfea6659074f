#pragma once

#include "ui/dialogs/ChangeTempoContent.h"
#include "ui/dialogs/CheckForUpdatesContent.h"
#include "ui/dialogs/EditBoxContent.h"
#include "ui/dialogs/ProjectInfoContent.h"
#include "ui/dialogs/RenderContent.h"
#include "ui/dialogs/SettingsContent.h"
#include "ui/dialogs/TextDialogs.h"
#include "ui/widgets/Overlay.h"

#include <deque>

class ZBAudioProcessor;

/**
    The dialog layer's host: owns every dialog content for the editor's life and installs the
    processor's nine dialog openers (Modals) while it lives. An opener may be called on any
    thread: off the message thread it posts the opening, which finds the host gone and does
    nothing when the editor was closed meanwhile.

    One dialog shows at a time, in the editor's dialog overlay. An opening while another dialog
    shows, or while the next waiting one is on its way, waits until the ones before it have
    shown and closed: every opening shows, in order. Opening the dialog that shows refreshes it.
    A click beside a dialog leaves it open: a dialog closes only through its own buttons, or
    Escape (its close or cancel button); Return presses its default button. Never shown itself.
    Message thread.
*/
class ModalsEditor : public juce::Component
{
public:
    ModalsEditor (ZBAudioProcessor& processor, kv::DialogOverlay& overlay);
    ~ModalsEditor() override;

    // The openers behind the hooks of the same names.
    void openExampleDialog();
    void openGenericTextDialog (juce::String title, juce::String text, int width, int height);
    void openChangeTempoDialog();
    void openEditBoxDialog();
    void openSettingsDialog();
    void openAboutDialog();
    void openProjectInfoDialog();
    void openRenderDialog (std::function<void (juce::String, int)> callback);
    void openCheckForUpdatesDialog (juce::String title, juce::String message, juce::String url);

    /** The content that shows now, or nullptr. */
    juce::Component* getShownContent() const noexcept { return shown; }

    /** How many openings wait for the dialog that shows to close. */
    int getNumWaiting() const noexcept { return (int) waiting.size(); }

    kv::DialogOverlay& dialogOverlay;
    ZBAudioProcessor& processor;
    ExampleDialogContent exampleDialogContent;
    GenericTextContent genericTextContent;
    ChangeTempoContent changeTempoContent;
    EditBoxContent editBoxContent;
    SettingsContent settingsContent;
    AboutContent aboutContent;
    ProjectInfoContent projectInfoContent;
    RenderContent renderContent;
    CheckForUpdatesContent checkForUpdatesContent;

private:
    /** Runs `opening` now, or once the dialog that shows has closed when it is another one. */
    void open (juce::Component& content, std::function<void()> opening);

    /** Shows a content in the overlay and gives its buttons and Escape the host's close action;
        Return presses `defaultButton`. */
    template <typename Content>
    void show (Content& content, float width, float height, const juce::String& title, kv::Button& defaultButton);

    /** Hides the overlay and takes the content out of it; then the next waiting opening. */
    void closeDialog (juce::Component& content);

    template <typename... Args>
    std::function<void (Args...)> hook (void (ModalsEditor::*opener) (Args...));

    juce::Component* shown = nullptr;
    std::deque<std::function<void()>> waiting;
    /** The first waiting opening has been posted and has not run yet. */
    bool nextPosted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalsEditor)
};
