/*
 * Turns the processor's dialog hooks into dialogs that share one overlay, one at a time. A hook
 * brings the call to the message thread, the opener wraps its setup in a closure, and open()
 * either runs that closure or queues it. The closure fills its content and calls show(), which
 * records the content as shown and routes its closing through closeDialog(). That in turn frees
 * the overlay and posts the next queued closure, so the queue moves on by one dialog per close.
 */
#include "ui/dialogs/ModalsEditor.h"

#include "app/PluginProcessor.h"

ModalsEditor::ModalsEditor (ZBAudioProcessor& p, kv::DialogOverlay& overlay)
    : dialogOverlay (overlay),
      processor (p),
      changeTempoContent (p),
      editBoxContent (p),
      settingsContent (p),
      aboutContent (p),
      projectInfoContent (p),
      renderContent (p)
{
    auto& hooks = processor.modals;
    hooks.openExampleDialog = hook (&ModalsEditor::openExampleDialog);
    hooks.openGenericTextDialog = hook (&ModalsEditor::openGenericTextDialog);
    hooks.openChangeTempoDialog = hook (&ModalsEditor::openChangeTempoDialog);
    hooks.openEditBoxDialog = hook (&ModalsEditor::openEditBoxDialog);
    hooks.openSettingsDialog = hook (&ModalsEditor::openSettingsDialog);
    hooks.openAboutDialog = hook (&ModalsEditor::openAboutDialog);
    hooks.openProjectInfoDialog = hook (&ModalsEditor::openProjectInfoDialog);
    hooks.openRenderDialog = hook (&ModalsEditor::openRenderDialog);
    hooks.openCheckForUpdatesDialog = hook (&ModalsEditor::openCheckForUpdatesDialog);
}

ModalsEditor::~ModalsEditor()
{
    // Callers skip an empty hook; openings already posted find the host gone.
    processor.modals = Modals {};
    waiting.clear();

    // The contents are members and are destroyed right after this body, so the overlay has to let
    // go of the shown one first.
    if (shown != nullptr)
        dialogOverlay.hideDialog();
}

// Args is deduced from the opener's signature, so the returned function takes the same arguments
// as the opener it calls.
template <typename... Args>
std::function<void (Args...)> ModalsEditor::hook (void (ModalsEditor::*opener) (Args...))
{
    // The weak reference is made here, on the message thread; other threads only copy it.
    return [safe = juce::Component::SafePointer<ModalsEditor> (this), opener] (Args... args)
    {
        // Captures the arguments by value, because a posted opening runs after the caller's own
        // variables may be gone.
        auto opening = [safe, opener, args...]
        {
            if (auto* host = safe.getComponent())
                (host->*opener) (args...);
        };

        // On the message thread the opening runs before the hook returns; on another thread the
        // caller goes on without waiting for it.
        if (juce::MessageManager::existsAndIsCurrentThread())
            opening();
        else
            juce::MessageManager::callAsync (std::move (opening));
    };
}

//==============================================================================
void ModalsEditor::open (juce::Component& content, std::function<void()> opening)
{
    // Behind an opening already on its way too: it would replace this one.
    if ((shown != nullptr && shown != &content) || nextPosted)
    {
        // With About showing, a request for Settings lands here, while a second request for About
        // falls through and refreshes it. While nextPosted is set, shown is null but the overlay
        // is already promised, so every request joins the back of the queue.
        waiting.push_back (std::move (opening));
        return;
    }

    opening();
}

template <typename Content>
void ModalsEditor::show (Content& content, float width, float height, const juce::String& title,
                         kv::Button& defaultButton)
{
    dialogOverlay.showDialog (content, width, height, title, true);
    shown = &content;
    // Both callbacks name this content, so a late one from a dialog that has already closed fails
    // the check in closeDialog() instead of closing its successor.
    content.onClose = [this, &content] { closeDialog (content); };
    dialogOverlay.onEscapeKey = [this, &content] { closeDialog (content); };
    dialogOverlay.defaultButton = &defaultButton;
}

void ModalsEditor::closeDialog (juce::Component& content)
{
    // Makes a repeated close harmless: without the check it would hide the dialog that came next
    // and release another queued opening.
    if (shown != &content)
        return;

    // Cleared before the overlay is hidden, so a close that arrives during hideDialog() would stop
    // at the check above.
    shown = nullptr;
    dialogOverlay.hideDialog();

    if (waiting.empty())
        return;

    // The next one opens once the closing click has run its course.
    auto next = std::move (waiting.front());
    waiting.pop_front();
    // Reserves the overlay until the posted closure runs; otherwise open() would see no shown
    // dialog and let a newer request in ahead of this one.
    nextPosted = true;
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ModalsEditor> (this), next = std::move (next)] {
        if (safe != nullptr)
        {
            // Lowered before the closure runs. The closure does not pass through open(); once it
            // reaches show(), shown is what makes later requests wait.
            safe->nextPosted = false;
            next();
        }
    });
}

//==============================================================================
void ModalsEditor::openExampleDialog()
{
    open (exampleDialogContent, [this] { show (exampleDialogContent, 350.0f, 170.0f, "Example Dialog Content", exampleDialogContent.closeBtn); });
}

void ModalsEditor::openGenericTextDialog (juce::String title, juce::String text, int width, int height)
{
    open (genericTextContent, [this, title, text, width, height] {
        dialogOverlay.setVisible (true);
        // Filled when the closure runs, not when the request arrives, so a queued text cannot
        // replace the one on screen. The call below reads size and title from the content, so this
        // must come first.
        genericTextContent.show (title, text, width, height);
        show (genericTextContent, genericTextContent.dialogWidth, genericTextContent.dialogHeight, genericTextContent.title,
              genericTextContent.closeBtn);
    });
}

void ModalsEditor::openChangeTempoDialog()
{
    open (changeTempoContent, [this] {
        dialogOverlay.setVisible (true);
        changeTempoContent.init();
        show (changeTempoContent, 300.0f, 140.0f, "Convert Loop Tempo", changeTempoContent.convertBtn);
    });
}

void ModalsEditor::openEditBoxDialog()
{
    open (editBoxContent, [this] {
        // Neutral at every opening: the form never stands for the boxes' current values.
        dialogOverlay.setVisible (true);
        editBoxContent.resetToDefaults();
        editBoxContent.enableForSelection();
        show (editBoxContent, 580.0f, 368.0f, "Edit Box Content", editBoxContent.applyBtn);
    });
}

void ModalsEditor::openSettingsDialog()
{
    open (settingsContent, [this] {
        dialogOverlay.setVisible (true);
        settingsContent.refresh();
        show (settingsContent, 390.0f, 250.0f, "Project Settings", settingsContent.saveBtn);
    });
}

void ModalsEditor::openAboutDialog()
{
    open (aboutContent, [this] {
        aboutContent.refresh();
        show (aboutContent, 270.0f, 160.0f, "About", aboutContent.closeBtn);
    });
}

void ModalsEditor::openProjectInfoDialog()
{
    open (projectInfoContent, [this] {
        dialogOverlay.setVisible (true);
        projectInfoContent.applyEditorTheme();
        projectInfoContent.refresh();
        show (projectInfoContent, 500.0f, 400.0f, "Project Notes", projectInfoContent.saveBtn);
    });
}

void ModalsEditor::openRenderDialog (std::function<void (juce::String, int)> callback)
{
    open (renderContent, [this, callback] {
        dialogOverlay.setVisible (true);
        renderContent.refresh();
        // Replaced at every opening, so the button calls back the request that this opening
        // belongs to.
        renderContent.onRender = [this, callback] (juce::String format, int bitrate) {
            // Closes before calling back: if nothing is waiting, a dialog requested by the
            // callback can open at once instead of queueing behind this one.
            closeDialog (renderContent);

            // An empty callback is accepted; the dialog has stored the choices by then in any
            // case.
            if (callback)
                callback (format, bitrate);
        };
        show (renderContent, 265.0f, 165.0f, "Render Audio", renderContent.renderBtn);
    });
}

void ModalsEditor::openCheckForUpdatesDialog (juce::String title, juce::String message, juce::String url)
{
    open (checkForUpdatesContent, [this, title, message, url] {
        dialogOverlay.setVisible (true);
        checkForUpdatesContent.show (title, message, url);
        show (checkForUpdatesContent, 300.0f, 120.0f, checkForUpdatesContent.title, checkForUpdatesContent.closeBtn);
    });
}
