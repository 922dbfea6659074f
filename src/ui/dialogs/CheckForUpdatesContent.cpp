/*
 * Shows a message with a Close button and, if an address came with it, a Download button. show()
 * stores the address and the download callback reads it at the click, so a later show() changes
 * what the button opens.
 */
#include "ui/dialogs/CheckForUpdatesContent.h"

#include "ui/dialogs/DialogContent.h"

CheckForUpdatesContent::CheckForUpdatesContent()
{
    messageField.editor.setMultiLine (true, true);
    messageField.editor.setReadOnly (true);
    downloadBtn.setText ("Download");
    closeBtn.setText ("Close");

    openUrl = [] (const juce::String& address) { juce::URL (address).launchInDefaultBrowser(); };

    downloadBtn.onClick = [this] {
        if (url.isNotEmpty() && openUrl)
            openUrl (url);
    };

    closeBtn.onClick = [this] {
        if (onClose)
            onClose();
    };

    addAndMakeVisible (messageField);
    addAndMakeVisible (downloadBtn);
    addAndMakeVisible (closeBtn);
}

CheckForUpdatesContent::~CheckForUpdatesContent() = default;

void CheckForUpdatesContent::show (const juce::String& newTitle, const juce::String& message, const juce::String& newUrl)
{
    title = newTitle;
    url = newUrl;
    messageField.editor.setText (message, false);
    downloadBtn.setVisible (url.isNotEmpty());
    repaint();
}

void CheckForUpdatesContent::paint (juce::Graphics& g)
{
    DialogContent::paintBackground (g, getLocalBounds());
}

void CheckForUpdatesContent::resized()
{
    const int h = DialogContent::buttonHeight (closeBtn);
    const int y = getHeight() - h - 5;
    // The message ends 5 pixels above the buttons: at a height of 200 with 25-pixel buttons, y is
    // 170 and the field spans 5 to 165. The clamps keep a tiny dialog from giving negative sizes.
    messageField.setBounds (5, 5, std::max (0, getWidth() - 10), std::max (0, y - 10));
    downloadBtn.setBounds (getWidth() - 185, y, 80, h);
    closeBtn.setBounds (getWidth() - 95, y, 80, h);
}
