#pragma once

#include "analysis/MediaExplorerParser.h"
#include "ui/explorer/MediaExplorerFileList.h"
#include "ui/explorer/MediaExplorerFilter.h"
#include "ui/explorer/MediaExplorerFolderList.h"
#include "ui/explorer/MediaExplorerPlayer.h"
#include "ui/explorer/MediaFolderScanner.h"
#include "ui/explorer/PreviewEngine.h"
#include "ui/widgets/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

class Context;
class ZBAudioProcessor;

/**
    The media explorer panel, shown by the main panel in its right-hand area: a toolbar, the
    folder tree above the file list with a draggable split, the filter bar and the preview strip.
    It keeps the user's media folders in the settings file, scans folders on its own thread and
    remembers each scan, has new or changed files analysed on the analysis thread (results go
    into the media database), previews files through the preview voice in time with the
    project, and drags files or whole folders onto the pad grid.

    All of it runs on the message thread. The three worker threads (scanner, analysis, preview
    conversion) reach the panel only through its timer, which runs while something is active,
    and through completions posted to the message thread. A preview is followed by its file's
    path, so filtering the list never loses it.
*/
class MediaExplorer : public juce::Component, public juce::Timer
{
public:
    using FolderScanner = MediaFolderScanner;

    explicit MediaExplorer (ZBAudioProcessor& processor);

    /** The same panel with another preview engine (tests). */
    MediaExplorer (ZBAudioProcessor& processor, std::unique_ptr<PreviewEngine> engine);

    ~MediaExplorer() override;

    /** Ends the panel's activity when the main panel hides it; its state stays for the next showing. */
    void destruct();

    void updateToolbarState();
    void refreshTimerState();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    //==============================================================================
    // Folders and scans
    void selectFolder (const juce::String& key);
    void handleFolderDrag (const juce::String& key);
    bool hasCacheFor (const juce::String& path) const;
    void applyCacheForPath (const juce::String& path);
    void applyCacheForAllRoots();
    void showFileList (std::vector<juce::File> files);
    void saveFolderList();
    void populateCountsFromDatabase();
    void handleAddFolder();
    void addFolderChosen (const juce::File& folder);
    void removeSelectedFolder();

    /** The files a drag of a folder key takes, sorted; empty when there are none. */
    std::vector<juce::File> collectFolderFiles (const juce::String& key) const;

    //==============================================================================
    // Analysis
    void handleParse();
    void stopParsing();
    void updateFileCountLabel();

    //==============================================================================
    // Preview
    bool handlePreviewToggle (int position, const juce::File& file, bool asLoop);
    void stopPreviewPlayback();
    void cancelWaiting();
    void togglePreviewFromStrip();
    void seekPreview (float fraction);
    void hoverPreview (int position, const juce::File& file, bool start);
    void setHoverPreview (bool enabled);
    void showFileInfo (const juce::File& file, const MediaExplorerFileData& record);
    void stretchFinished (bool ok, int generation);

    /** The "File Info" text of a file. */
    static juce::String fileInfoText (const juce::File& file, const MediaExplorerFileData& record);

    /** One tick of the activity poller. */
    void timerCallback() override;

    //==============================================================================
    ZBAudioProcessor& processor;
    Context& context;
    std::unique_ptr<juce::FileChooser> folderChooser;
    kv::Button addFolderButton { 5 };
    kv::Button removeFolderButton { 5 };
    kv::Button stopParseButton { 5 };
    kv::Button hoverPreviewButton { 9 };
    kv::Button toggleFoldersButton { 14 };
    kv::Button toggleFilesButton { 14 };
    MediaExplorerFolderList folderList;
    MediaExplorerFileList fileList;
    MediaExplorerFilter filter;
    int headerTop = 0;
    int foldersListY = 0, foldersListHeight = 0;
    int foldersHeaderY = 0, filesHeaderY = 0;
    juce::String fileCountText { "FILES" };
    juce::String lastAddFolderParent;
    juce::String currentPreviewPath;        // file whose preview voice was started; empty when none
    MediaExplorerFileData currentRecord;    // its record
    int activityTicks = 0;
    juce::String hoverPreviewPath;          // file previewed by hovering; empty when none
    float splitRatio = 0.33f;
    bool splitDragging = false;
    int splitDragStartY = 0;
    float splitDragStartRatio = 0.0f;
    bool waitingForBar = false;
    bool stretchPending = false;
    int stretchGeneration = 0;
    juce::String pendingPath;
    MediaExplorerFileData pendingRecord;
    bool pendingLoop = false;
    double pendingBar = -1.0;
    bool blinkOn = false;
    int blinkTicks = 0;
    std::unique_ptr<PreviewEngine> engine;
    MediaExplorerPlayer player;
    MediaExplorerParser parser;
    FolderScanner scanner;
    juce::String scanTarget;
    std::map<juce::String, std::vector<juce::File>> folderCache;
    int acceptedRun = -1;          // the analysis run whose completion is taken; -1 for none
    std::vector<int> parseQueue;   // the files that run analyses
    bool countsPending = false;    // the counts wait for the media database's start-up load
    bool parsePending = false;     // so does the analysis of the listed files

private:
    void initToolbar();
    void connectChildren();
    void loadRoots();
    bool databaseReady() const;
    void takeOverScan();
    std::vector<juce::File> cacheFinishedScan();
    void countFolders (const std::vector<juce::File>& files, const std::vector<juce::String>& stops);
    void updateAllFoldersTotal();
    void parseFinished (int run);
    void harvestAnalysis();
    void stopParserAndHarvest();
    void markPreviewRows();
    void resetStrip();
    void startWaitingLook();
    void blinkStep();
    void startPendingAtBar();
    void startPending (bool loop);
    void followPlayingPreview();
    void updateStripWaitingLook();
    bool previewActive() const noexcept;
    int foldersHeaderHeight();
    int filesHeaderHeight();
    bool inSplitZone (int y) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaExplorer)
};
