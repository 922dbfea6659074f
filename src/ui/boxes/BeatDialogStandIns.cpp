/*
 * Lays out and draws two modal dialogs, one for loading and one for saving a beat, which show a
 * frame and a note but leave the library unchanged. Both get their geometry from one helper:
 * init() sets the area and the panel position, and painting and child layout read them, so init()
 * has to run before a dialog is seen. Hiding either dialog publishes its closing through the
 * processor's context.
 */
#include "ui/boxes/BeatDialogStandIns.h"

#include "app/PluginProcessor.h"
#include "ui/dialogs/ExportModal.h"

namespace
{
// The parent's size (or the monitor's), the panel centred in it and the buttons below it.
void layOutOverParent (MyModal& modal)
{
    const auto area = modal.getParentComponent() != nullptr ? modal.getParentComponent()->getLocalBounds()
                                                            : modal.getParentMonitorArea().withZeroOrigin();
    modal.areaWidth = area.getWidth();
    modal.areaHeight = area.getHeight();
    // Set before setBounds(), which can call resized() at once, and that reads panelX and panelY.
    // In a 1200 x 800 area a 620 x 400 panel lands at (290, 200).
    modal.panelX = (area.getWidth() - modal.panelWidth) / 2;
    modal.panelY = (area.getHeight() - modal.panelHeight) / 2;
    modal.setBounds (area);
    modal.initAction();
}

void paintNote (juce::Graphics& g, const MyModal& modal, const juce::String& note)
{
    g.setColour (juce::Colours::white);
    g.setFont (15.0f);
    g.drawFittedText (note, modal.panelX + 20, modal.panelY + 20, modal.panelWidth - 40, 40, juce::Justification::topLeft, 2);
}
} // namespace

//==============================================================================
LoadBeatModal::LoadBeatModal (ZBAudioProcessor& p) : processor (p)
{
    title = "LOAD BEAT";
    panelWidth = 620;
    panelHeight = 400;
}

LoadBeatModal::~LoadBeatModal() = default;

void LoadBeatModal::init()
{
    layOutOverParent (*this);
}

void LoadBeatModal::paint (juce::Graphics& g)
{
    paintModal (g);
    paintNote (g, *this, "The beat library browser comes with the beat editor.");
}

void LoadBeatModal::show()
{
    init();
    setVisible (true);
}

void LoadBeatModal::hide()
{
    setVisible (false);
    processor.context.modalEvents.next (ModalTypes::beatModalClosed, juce::var());
}

//==============================================================================
SaveBeatModal::SaveBeatModal (ZBAudioProcessor& p) : processor (p), collectionsCombo (old.scrollableCombo, 0)
{
    title = "SAVE Beat";
    panelWidth = 1000;
    panelHeight = 550;
    jsonView.setColourScheme (ExportModal::jsonColourScheme());
    addAndMakeVisible (collectionsCombo);
    addAndMakeVisible (jsonView);
}

SaveBeatModal::~SaveBeatModal() = default;

void SaveBeatModal::init()
{
    layOutOverParent (*this);
    // Emptied first, so that opening the dialog again does not list the collections twice.
    collectionsCombo.list.list.clear();
    const auto names = processor.beats.getColNames();

    for (int i = 0; i < names.size(); ++i)
        collectionsCombo.list.addItem (names[i], i);

    collectionsCombo.list.recalcSize();
    collectionsCombo.updateLabel();
    // JUCE calls resized() from setBounds() only when the size changes, so it is called here for a
    // reopened dialog too.
    resized();
}

void SaveBeatModal::checkCurrentVar()
{
    beatName = beat.getProperty ("y", "New Beat").toString();
    repaint();
}

void SaveBeatModal::paint (juce::Graphics& g)
{
    paintModal (g);
    paintNote (g, *this, "Saving \"" + beatName + "\" to the beat library comes with the beat editor.");
}

void SaveBeatModal::resized()
{
    collectionsCombo.setSize (panelX + 20, panelY + 70, 200, 200);
    // With the 1000 x 550 panel the view is 740 x 460, which leaves a 20 pixel margin at the right
    // and bottom.
    jsonView.setBounds (panelX + 240, panelY + 70, panelWidth - 260, panelHeight - 90);
}

void SaveBeatModal::hide()
{
    setVisible (false);
    processor.context.modalEvents.next (ModalTypes::beatModalClosed, juce::var());
}
