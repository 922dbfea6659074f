#pragma once

#include "ui/arrangement/EditSampleContent.h"
#include "ui/arrangement/SoloMuteButtons.h"
#include "ui/arrangement/TimelineDnD.h"
#include "ui/arrangement/TimelineLengthEditor.h"
#include "ui/arrangement/TimelinePlayer.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Overlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The arrangement window: the grid, a toolbar (edit mode, clipboard, delete, undo and redo, three
    developer buttons), the column headings, a hint box for a faulty run and the arrangement's
    message. It maps the arrangement's keyboard shortcuts onto the toolbar, keeps the toolbar's
    buttons enabled or disabled, and re-initialises itself and the grid when it is opened, when
    the project is refreshed (ModalTypes::projectRefresh) and when the settings are applied
    (ModalTypes::settingsApplied).

    The main panel builds it once, shows it on ModalTypes::arrangerOpen (then subscribeEvents) and
    hides it on ModalTypes::arrangerClose (then unsubscribeEvents). Message thread only.
*/
class TimelineEditor : public juce::Component
{
public:
    explicit TimelineEditor (ArrangementEngine engine);
    ~TimelineEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** The arrangement's shortcuts; nothing while the page editor has the keyboard. */
    bool keyPressed (const juce::KeyPress&) override;

    /** The opening work (after the main panel has shown the window) and the closing work. */
    void subscribeEvents();
    void unsubscribeEvents();

    /** Resets the window and the grid for the current project. `opening` is true when the
        window opens: the clipboard and the undo history are emptied then, and whenever the
        project model was replaced since the last run. */
    void reinitializeProject (bool opening = false);

    /** Enables the toolbar's buttons that can act on the current selection and clipboard. */
    void updateButtonStatuses();

    /** Draws the arrangement's message in its box. */
    void drawMessageBox (juce::Graphics&, const juce::String& text, bool isError, bool multiLine);

    /** The smallest length, in bars, that keeps every run whole (0 for an empty arrangement). */
    int minimumLength() const;

    //==============================================================================
    // Edit commands
    void copy();
    void paste();
    void del();
    void delMulti();
    bool willPasteTargetFit() const;
    bool canPasteMulti() const;

    /** Deletes what a drag released left of the grid held, with an undo snapshot. */
    void deleteDraggedOut();

    /** Restores the previous (undo) or next snapshot, reloads the voices and re-parses. */
    void restoreSnapshot (bool undo);

    /** Opens the clip panel for a right-clicked sample clip in the editor's widget overlay. */
    void showEditSampleDialog();

    /** The clip panel's edits of the focus cell: "v" and "s" (100 and 0 remove the key). */
    void setClipVelocity (int velocity);
    void setClipShift (float shift);

    //==============================================================================
    kv::Button editBtn { 5 }, copyBtn { 5 }, pasteBtn { 5 }, cutBtn { 5 }, delBtn { 5 }, undoBtn { 5 }, redoBtn { 5 },
               debugBtn { 5 }, debug2Btn { 5 }, debug3Btn { 5 };
    kv::WidgetOverlay* widgetOverlay = nullptr;
    SoloMuteButtons soloMuteButtons;
    TimelineDnD timelineDnD;
    TimelinePlayer timelinePlayer;
    TimelineLengthEditor lengthEditor;
    EditSampleContent editSampleContent;
    const juce::StringArray headerLabels { "TIME", "1", "2", "3", "4", "5", "6", "7", "8", "1", "2", "3", "4" };
    int headerOffsetX = 12;
    int modalSubscriberId = -1;
    const juce::Rectangle<float> messageBoxArea { 360.0f, 3.0f, 102.0f, 32.0f };
    const float messageBoxCorner = 5.0f;

private:
    void initSoloMuteButtons();
    void initTimelineDnD();
    void initTimelinePlayer();
    void initLenEdit();
    void initSampleEdit();
    void initButton (kv::Button&, kv::Icon, const juce::String& tooltip, std::function<void()> onClick, bool enabled);
    void initEditBtn();
    void initDebugBtn();
    void handleModalEvent (ModalTypes type);
    void refreshUndoButtons();
    bool pasteItemFits (const juce::var& item) const;
    static void invokeIfEnabled (kv::Button&);

    Context& context;
    juce::ValueTree& settings;
    ArrangementEngine engine;
    int modelReplacementsSeen = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimelineEditor)
};
