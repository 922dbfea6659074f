#pragma once

#include "ui/arrangement/TimelineEditor.h"
#include "ui/boxes/BoxEditor.h"
#include "ui/boxes/PageEditor.h"
#include "ui/explorer/MediaExplorer.h"
#include "ui/legacy/LegacyLookAndFeels.h"
#include "ui/main/LaunchpadEditor.h"
#include "ui/main/LeftToolbarEditor.h"
#include "ui/main/MainMenu.h"
#include "ui/main/MasterVolEditor.h"
#include "ui/main/PlayerEditor.h"
#include "ui/main/TempoEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZBAudioProcessor;

/**
    The main panel ("panelType" 1): menu bar, left toolbar, the transport, tempo and master-volume
    bars, the pad grid, and one right-hand area showing the box editor, the page editor, the
    arrangement editor or the media explorer. It carries out the commands that open and close the
    right-hand panels (ModalTypes::boxEditorOpen to ModalTypes::arrangerClose,
    ModalTypes::mediaExplorerOpen and ModalTypes::mediaExplorerClose), always on the message thread
    through a posted call, and keeps "boxEdited", "pageEdited", "timelineActive",
    "mediaExplorerActive" and "blockControllerInput" in step with what is shown.
*/
class ControllerPanelEditor : public juce::Component, public juce::DragAndDropContainer
{
public:
    static constexpr int fullWidth = 1077;
    static constexpr int gridOnlyWidth = 603;

    explicit ControllerPanelEditor (ZBAudioProcessor& processor);
    ~ControllerPanelEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** Subscribes the command forwarder to the Context's ModalEvents (once). */
    void subscribeEvents();

    /** Carries out one command on the message thread; other commands are ignored. */
    void handleCommand (ModalTypes command);

    /** Closes the media explorer if it is visible and announces it with ModalTypes::mediaExplorerClose. */
    void closeMediaExplorer();

    int getFullHeight() const noexcept { return fullHeight; }
    const juce::Image& getLogo() const noexcept { return logo; }
    juce::Rectangle<float> getLogoArea() const noexcept { return logoArea; }

    const int fullHeight;

    MainMenu menu;
    int commandSubscriptionId = -1;
    /** Exists only while the pointer is over the panel: JUCE's tooltip window polls the mouse
        on two timers for as long as it lives. */
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    LeftToolbarEditor leftToolbar;
    Context& context;
    juce::ValueTree& settings;
    ZBAudioProcessor& processor;
    GridHooks gridHooks;   // the processor's hooks, as the grid and the tempo bar call them
    LaunchpadEditor padGrid;
    BoxEditor boxEditor;
    PageEditor pageEditor;
    TimelineEditor timelineEditor;
    PlayerEditor transportBar;
    TempoEditor tempoBar;
    MasterVolEditor masterVolumeBar;
    MediaExplorer mediaExplorer;
    TooltipLookAndFeel tooltipLook;

private:
    void setFlag (const juce::Identifier& property, bool value);
    bool flag (const juce::Identifier& property) const;
    void refreshWindow();
    void editorOpenedOrClosed();
    void showEditor (juce::Component& editor, const juce::Identifier& property, bool open);
    void openMediaExplorer();
    void closeMediaExplorerQuietly();
    void openPageEditor();
    void clearSelection();
    static GridHooks makeGridHooks (ZBAudioProcessor&);
    void showTooltips (bool show);

    juce::Image logo;
    juce::Rectangle<float> logoArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerPanelEditor)
};
