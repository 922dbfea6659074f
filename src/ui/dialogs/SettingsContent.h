#pragma once

#include "ui/main/GridServices.h"
#include "ui/widgets/Select.h"

#include <functional>

class ZBAudioProcessor;

/**
    The "Project Settings" dialog: controller layout, window zoom, theme, latency compensation,
    relative file paths and automatic tempo conversion, edited on copies that the dialog host
    loads at every opening (refresh) and that only "Save" writes; "Close" drops them. "Clear
    Cache" and "Clear Media DB" act at once, each after a confirmation.

    The cache is cleared by the sample loader. A busy loader refuses the request; it is tried
    again on the dialog's 100 ms timer (LoaderRetry) until the loader takes it, and the busy
    spinner stays until the clearing has ended. Message thread.
*/
class SettingsContent : public juce::Component,
                        private juce::Timer
{
public:
    explicit SettingsContent (ZBAudioProcessor&);
    ~SettingsContent() override;

    /** Loads the copies from the settings and shows the sizes of the cache and the database. */
    void refresh();

    /** The size of "mediadb.bin" as text ("0 bytes" without the file). */
    void updateMediaDbSize();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The timer's step while the cache is cleared (public so that a test can drive it). */
    void timerCallback() override;

    /** Whether the cache clearing (confirmed, not yet ended) is under way. */
    bool isClearingCache() const noexcept { return clearingCache; }

    static constexpr int clearCachePollMs = 100;
    static constexpr int clearCacheRetryTicks = 300;   // 30 s of 100 ms ticks

    ZBAudioProcessor& processor;
    juce::ValueTree* settings;
    std::function<void()> onClose;
    int newLaunchpadType = 1;
    kv::Themes& themes;
    juce::String newTheme { "Light" };
    kv::Select launchpadTypeCombo { 0 };
    kv::Select rescaleCombo { 0 };
    kv::Select themeCombo { 0 };
    kv::Button latencyCheckbox { 9 };
    kv::Button relativePathsCheckbox { 9 };
    kv::Button autoConvertTempoCheckbox { 9 };
    kv::Button clearCacheBtn { 12 };
    kv::Button clearMediaDbBtn { 12 };
    kv::Button closeBtn { 0 };
    kv::Button saveBtn { 1 };
    int newWindowScale = 10000;
    bool newLatencyCompensation = true;
    bool newRelativePaths = false;
    bool newAutoConvertTempo = true;
    juce::String cacheSizeText;
    juce::String mediaDbSizeText;

    /** The sample loader that clears the cache; the processor's unless a test puts its own. */
    GridLoader* loader;

private:
    void initLaunchpadTypeCombo();
    void initRescaleCombo();
    void initThemeCombo();
    void initLatencyCheckbox();
    void initRelativePathsCheckbox();
    void initAutoConvertTempoCheckbox();
    void initClearCacheBtn();
    void initClearMediaDbBtn();
    void initActionButtons();
    void initCheckbox (kv::Button& checkbox, const juce::String& label, bool& flag);

    void save();
    void clearCache();
    void endCacheClearing();
    void clearMediaDatabase();
    void updateCacheSize();
    juce::File mediaDbFile() const;

    SampleLoaderAccess ownLoader;
    LoaderRetry retry;
    bool clearingCache = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SettingsContent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsContent)
};
