#pragma once

#include "analysis/MediaExplorerFileData.h"
#include "ui/theme/Themes.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    One row of the media explorer's file list: a 30 px view of a file with its analysis
    details (preview mark, pad colour and icon, overview, loop or one-shot, tempo, key,
    duration, name) and its state flags. The list fills, places and reuses rows; a row never
    handles the mouse and never looks back into the list. Message thread only.
*/
class MediaExplorerFileItem : public juce::Component
{
public:
    MediaExplorerFileItem();
    ~MediaExplorerFileItem() override;

    void paint (juce::Graphics&) override;

    /** The preview mark: a blinking play icon while waiting, a stop icon while playing, else play. */
    void paintPreviewIcon (juce::Graphics&, const kv::Theme&, int height);

    /** The display name shortened to `maxWidth` in `font`: its end kept, its start replaced by "...". */
    juce::String getDisplayFileName (const juce::Font& font, int maxWidth) const;

    /** The overview colour of a 4-bit colour class. */
    static juce::Colour getThumbnailColor (int colourClass);

    /** The duration column's text: "-", one decimal below 10 s, whole seconds with "s" below a
        minute, whole minutes with "m" above. */
    static juce::String durationText (double seconds);

    juce::File file;
    juce::String displayName;
    MediaExplorerFileData fileData;
    bool isSelected = false;
    bool isHovered = false;
    bool isPreviewPlaying = false;
    bool isPreviewWaiting = false;
    bool blinkOn = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaExplorerFileItem)
};
