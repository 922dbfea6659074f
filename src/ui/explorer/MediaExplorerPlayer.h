#pragma once

#include "analysis/MediaExplorerFileData.h"
#include "ui/explorer/PreviewEngine.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Knob.h"

#include <functional>

/**
    The preview strip along the bottom of the media explorer: play and stop buttons in one
    place, the previewed file's overview with a position marker, its name and a preview volume
    knob. A click on the overview seeks while the transport is stopped. The strip decides
    nothing about what plays: the panel calls setPreviewFile and keeps `isPlaying` and
    `playPosition` current. Message thread only.
*/
class MediaExplorerPlayer : public juce::Component
{
public:
    explicit MediaExplorerPlayer (PreviewEngine& engine);
    ~MediaExplorerPlayer() override;

    /** Shows a file whose preview starts: its record, the preview voice's length and the volume. */
    void setPreviewFile (const juce::File& file, const MediaExplorerFileData& record);

    /** The strip without a running preview: play button shown at full opacity, stop hidden. */
    void resetPlayback();

    /** No file at all (the strip is then hidden by the panel). */
    void clearFile();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The overview's box, x0 and width: (B + 22, 3, A - 6, 22); the name box starts at x0 + A. */
    struct Layout
    {
        int overviewX = 0, overviewWidth = 0, nameX = 0, nameWidth = 0;
    };

    Layout layout();

    /** The name to draw in `width`: whole, or "..." and the longest tail that fits; the whole
        name (for the ellipsis of the text drawing) when no tail fits. */
    static juce::String fittedName (const juce::String& name, const juce::Font& font, int width);

    std::function<void()> onToggle;
    std::function<void (float)> onSeek;

    PreviewEngine& engine;
    bool hasFile = false;
    juce::String filePath;
    MediaExplorerFileData fileRecord;
    int slotId = -1;
    juce::String fileName;
    int playPosition = 0;
    double totalSamples = 0.0;
    bool isPlaying = false;
    kv::Button playButton { 17 };
    kv::Button stopButton { 17 };
    juce::Image overviewImage;
    bool overviewDirty = true;
    juce::Colour overviewColour;
    kv::Knob volumeKnob { 2 };

private:
    void renderOverview (int width, int height, int overviewWidth);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaExplorerPlayer)
};
