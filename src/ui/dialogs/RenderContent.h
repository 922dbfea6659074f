#pragma once

#include "ui/widgets/Select.h"

#include <functional>

class ZBAudioProcessor;

/**
    The "Render Audio" dialog: the output format ("WAV", "AIF" or "MP3") and, for MP3, the bit
    rate (128, 192, 256 or 320 kbit/s), beside the audio device's sample rate. "Render" stores
    both choices ("renderFormat" 1 to 3, "renderBitrate") and hands them to onRender; "Cancel"
    stores nothing. The dialog host fills it at every opening (refresh) and sets both callbacks.
    Message thread.
*/
class RenderContent : public juce::Component
{
public:
    explicit RenderContent (ZBAudioProcessor&);
    ~RenderContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Re-reads the stored format and bit rate (WAV and 256 for a missing or unknown value) and
        the sample rate the sample loader converts to. */
    void refresh();

    /** "WAV" for 1, "AIF" for 2, "MP3" for any other number. */
    static juce::String formatText (int formatNumber);

    static constexpr int bitrates[] { 128, 192, 256, 320 };
    static constexpr int defaultFormat = 1, defaultBitrate = 256;

    std::function<void (juce::String, int)> onRender;
    std::function<void()> onClose;
    ZBAudioProcessor& processor;
    juce::ValueTree& settings;
    kv::Themes& themes;
    kv::Select formatCombo { 0 };
    kv::Select bitrateCombo { 0 };
    kv::Button cancelBtn { 0 };
    kv::Button renderBtn { 1 };
    int format = 1;
    int bitrate = 128;
    juce::String sampleRateText;

private:
    void initFormatCombo();
    void initBitrateCombo();
    void initActionButtons();
    void showFormat (int formatNumber);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderContent)
};
