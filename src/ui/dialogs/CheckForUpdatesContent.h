#pragma once

#include "ui/widgets/TextField.h"
#include "ui/widgets/Button.h"

#include <functional>

/**
    The verdict of the update check: a message, "Close" and, when the verdict carries a download
    address, "Download", which opens the address in the browser and leaves the dialog open.
    Message thread.
*/
class CheckForUpdatesContent : public juce::Component
{
public:
    CheckForUpdatesContent();
    ~CheckForUpdatesContent() override;

    /** Takes the verdict: title, message and download address (empty for none). */
    void show (const juce::String& newTitle, const juce::String& message, const juce::String& newUrl);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onClose;

    /** Opens an address in the browser; juce::URL::launchInDefaultBrowser unless replaced. */
    std::function<void (const juce::String&)> openUrl;

    juce::String title { "Check for Updates" };
    juce::String url;
    kv::Button downloadBtn { 0 };
    kv::Button closeBtn { 0 };
    kv::TextField messageField { 2 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckForUpdatesContent)
};
