#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The processor's dialog openers, filled by the dialog layer while it exists. Callers skip an
    empty hook. An installed opener may be called from any thread: it moves itself to the
    message thread. */
struct Modals
{
    std::function<void()> openExampleDialog;
    std::function<void (juce::String title, juce::String text, int width, int height)> openGenericTextDialog;
    std::function<void()> openChangeTempoDialog;
    std::function<void()> openEditBoxDialog;
    std::function<void()> openSettingsDialog;
    std::function<void()> openAboutDialog;
    std::function<void()> openProjectInfoDialog;
    std::function<void (std::function<void (juce::String, int)> onRender)> openRenderDialog;
    std::function<void (juce::String title, juce::String text, juce::String link)> openCheckForUpdatesDialog;
};
