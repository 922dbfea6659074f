#pragma once

#include "ui/explorer/MediaExplorerFileItem.h"
#include "ui/explorer/MediaExplorerFilterState.h"
#include "ui/widgets/Scrollbar.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

/**
    The media explorer's file list: the audio files of the selected folder, one 30 px row each,
    with their analysis records and the filtered view. Only the rows on screen exist, as a small
    pool of MediaExplorerFileItem components reused while scrolling, so a folder of any size
    lists, scrolls and filters without work per hidden file beyond the filter itself.

    Rows are addressed by filtered position (0 = the first row shown); the filtered view maps a
    position to an index into the files and records. The list selects with the mouse and with
    Ctrl+A, previews from a row's button, opens a row's information, previews one-shots on hover
    and drags the selected files out. Message thread only.
*/
class MediaExplorerFileList : public juce::Component
{
public:
    static constexpr int rowHeight = 30;

    MediaExplorerFileList();
    ~MediaExplorerFileList() override;

    void setFiles (std::vector<juce::File>&& files);
    void clear();
    void applyFilter (const MediaExplorerFilterState& state);
    void updateParsedData (const std::vector<MediaExplorerFileData>& records);

    /** The record at a filtered position; a default record outside the view. */
    MediaExplorerFileData getFileData (int position) const;

    /** The file at a filtered position; an empty File outside the view. */
    juce::File getFile (int position) const;

    /** The filtered position of the file with this full path (letter case ignored); -1 when
        it is not shown. */
    int positionOf (const juce::String& fullPath) const;

    void setPreviewPlayingIndex (int position);
    void setPreviewWaitingIndex (int position);
    void setWaitingBlinkPhase (bool on);
    void setHoverPreviewEnabled (bool enabled) { hoverPreviewEnabled = enabled; }

    const std::vector<juce::File>& getFiles() const noexcept { return files; }
    int getNumFiles() const noexcept { return (int) files.size(); }
    int getNumFilteredFiles() const noexcept { return (int) filteredIndices.size(); }

    /** Places the pool rows for the current scroll offset. */
    void layoutVisibleItems();

    /** The row under a y position in list coordinates; -1 for none. */
    int positionAt (int y) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    std::function<void (const juce::File&)> onFileSelected;
    std::function<bool (int position, const juce::File&, bool start, bool isLoop)> onPreviewToggle;
    std::function<void (const juce::File&, const MediaExplorerFileData&)> onFileInfo;
    std::function<void (int position, const juce::File&, bool start)> onHoverPreview;

    std::vector<juce::File> files;
    std::vector<MediaExplorerFileData> fileData;
    std::vector<int> filteredIndices;
    int previewPlayingIndex = -1;
    int previewWaitingIndex = -1;
    std::set<int> selectedPositions;
    int anchorPosition = -1;
    int hoverPosition = -1;
    int hoverPreviewPosition = -1;
    bool hoverPreviewEnabled = false;
    int scrollOffset = 0;
    bool isDragging = false;
    bool selectOnMouseUp = false;
    int mouseDownPosition = -1;
    bool scrollbarVisible = false;
    kv::Scrollbar scrollbar { 0 };
    std::vector<std::unique_ptr<MediaExplorerFileItem>> rows;
    int firstVisiblePosition = 0;
    int lastVisiblePosition = -1;

private:
    int contentHeight() const noexcept { return (int) filteredIndices.size() * rowHeight; }
    int scrollbarWidth() const noexcept;
    void updateScrollbar();
    void resetView();
    void removeRows();
    void selectionChanged();
    void updateRowFlags();
    void stopHoverPreview();
    void startDrag();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaExplorerFileList)
};
