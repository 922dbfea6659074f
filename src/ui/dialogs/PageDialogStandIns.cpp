/*
 * Draws a note above a Close button, whose click runs whatever onClose holds at that moment, if
 * anything.
 */
#include "ui/dialogs/PageDialogStandIns.h"

#include "ui/dialogs/DialogContent.h"

PageDialogStandIn::PageDialogStandIn (juce::String text) : note (std::move (text))
{
    closeBtn.setText ("Close");
    closeBtn.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeBtn);
}

PageDialogStandIn::~PageDialogStandIn() = default;

void PageDialogStandIn::paint (juce::Graphics& g)
{
    DialogContent::paintBackground (g, getLocalBounds());
    // Keeps 30 pixels free below for the button; the note gets at most four lines.
    g.drawFittedText (note, getLocalBounds().reduced (10).withTrimmedBottom (30), juce::Justification::topLeft, 4);
}

void PageDialogStandIn::resized()
{
    const int h = DialogContent::buttonHeight (closeBtn);
    closeBtn.setBounds (getWidth() - 90, getHeight() - h - 5, 80, h);
}
