/*
 * Runs the media explorer panel: a selected folder is scanned for audio files, which are listed,
 * filtered and analysed in the background. selectFolder ends the previous folder's work, then
 * shows files from folderCache or starts a scan, and both ways lead through showFileList to
 * handleParse. Analysis results return through parseFinished, and harvestAnalysis stores them in
 * the media database; acceptedRun decides whether a completion still counts. Work that must wait,
 * such as for the database to load, is noted in flags from which refreshTimerState derives the
 * timer's rate.
 */
#include "ui/explorer/MediaExplorer.h"

#include "app/PluginProcessor.h"
#include "state/ChooserFolder.h"
#include "ui/boxes/BoxPanelParts.h"
#include "ui/explorer/ExplorerLook.h"
#include "ui/explorer/MediaFiles.h"

#include <cmath>
#include <set>

using ExplorerLook::naturalHeight;
using ExplorerLook::naturalWidth;
using ExplorerLook::theme;
using ExplorerLook::withAlpha;

MediaExplorer::MediaExplorer (ZBAudioProcessor& p) : MediaExplorer (p, std::make_unique<ProcessorPreviewEngine> (p)) {}

// The player is built from the engine object, so the engine member has to be initialised before
// it.
MediaExplorer::MediaExplorer (ZBAudioProcessor& p, std::unique_ptr<PreviewEngine> e)
    : processor (p), context (p.context), engine (std::move (e)), player (*engine)
{
    setOpaque (true);
    // The roots are loaded last, because that fills the folder list and can start the timer.
    initToolbar();
    connectChildren();
    loadRoots();
}

MediaExplorer::~MediaExplorer()
{
    // The preview is stopped first, then the timer, the scan and the analysis. Stopping the
    // analysis also stores the results it already has, which needs the members still alive.
    stopPreviewPlayback();
    player.clearFile();
    stopTimer();
    scanner.stopScan();
    stopParserAndHarvest();
    // The parser's completion is not unset here: a run still ending reads it, and a completion
    // posted by it finds the parser gone.
    folderList.onFolderSelected = nullptr;
    engine->stopConverting();
}

void MediaExplorer::initToolbar()
{
    // One row for each toolbar button. A blank main icon marks a switch, which gets its on and off
    // icons instead.
    struct ButtonSetup
    {
        kv::Button& button;
        const char* tooltip;
        kv::Icon icon, onIcon, offIcon;   // blank: none
        bool enabled, on;
        std::function<void()> click;
    };

    // The layout reads the buttons' on state to decide which panels are shown, so the state
    // changes before resized runs. The click functions capture this lambda by copy, since the
    // local one ends with the method.
    const auto flip = [this] (kv::Button& b)
    {
        b.setOn (! b.on);
        b.repaint();
        resized();
        repaint();
    };

    using kv::Icon;
    ButtonSetup setups[] {
        { addFolderButton, "Add media folder", Icon::addFolder, Icon::blank, Icon::blank, true, false,
          [this] { handleAddFolder(); } },
        { removeFolderButton, "Remove selected folder", Icon::deleteFolder, Icon::blank, Icon::blank, false, false,
          [this] { removeSelectedFolder(); } },
        { stopParseButton, "Stop parsing", Icon::stop321, Icon::blank, Icon::blank, false, false,
          [this] { stopParsing(); } },
        { hoverPreviewButton, "Auto preview one-shots on hover", Icon::blank, Icon::previewOn, Icon::previewOff, true, false,
          [this] { setHoverPreview (! hoverPreviewButton.on); } },
        { toggleFoldersButton, "Show/hide folders panel", Icon::blank, Icon::up, Icon::down, true, true,
          [this, flip] { flip (toggleFoldersButton); } },
        { toggleFilesButton, "Show/hide files panel", Icon::blank, Icon::up, Icon::down, true, true,
          [this, flip] { flip (toggleFilesButton); } },
    };

    for (auto& s : setups)
    {
        s.button.setTooltip (s.tooltip);

        if (s.icon != Icon::blank)
        {
            s.button.setIcon (s.icon);
        }
        else
        {
            s.button.setOnIcon (s.onIcon);
            s.button.setOffIcon (s.offIcon);
        }

        s.button.setDisabled (! s.enabled);

        if (s.on)
            s.button.setOn (true);

        s.button.onClick = s.click;
        addAndMakeVisible (s.button);
    }
}

void MediaExplorer::connectChildren()
{
    addAndMakeVisible (folderList);
    folderList.onFolderSelected = [this] (const juce::String& key) { selectFolder (key); };
    folderList.onFolderDrag = [this] (const juce::String& key) { handleFolderDrag (key); };

    addAndMakeVisible (fileList);
    fileList.onPreviewToggle = [this] (int position, const juce::File& file, bool, bool isLoop)
    {
        // An explicit click takes over from a preview started by hovering, so the remembered hover
        // path is dropped first.
        hoverPreviewPath = {};
        return handlePreviewToggle (position, file, isLoop);
    };
    fileList.onFileInfo = [this] (const juce::File& file, const MediaExplorerFileData& record) { showFileInfo (file, record); };
    fileList.onHoverPreview = [this] (int position, const juce::File& file, bool start) { hoverPreview (position, file, start); };

    addAndMakeVisible (filter);
    filter.onFilterChanged = [this] (const MediaExplorerFilterState& state)
    {
        // Filtering changes which rows are visible, so the preview marks and the count label are
        // renewed after it, not before.
        fileList.applyFilter (state);
        markPreviewRows();
        updateFileCountLabel();
    };
    filter.onDetailsToggled = [this]
    {
        resized();
        repaint();
    };

    // Added without being made visible, unlike the other children.
    addChildComponent (player);
    player.onToggle = [this] { togglePreviewFromStrip(); };
    player.onSeek = [this] (float fraction) { seekPreview (fraction); };

    // The run number travels with the completion, so parseFinished can discard one that belongs to
    // a replaced run.
    parser.onFinished = [this] (int run) { parseFinished (run); };
}

//==============================================================================
bool MediaExplorer::databaseReady() const
{
    // Until this flag is set, counting and analysis do not read the database; they set
    // countsPending or parsePending instead.
    return context.mediaDatabaseLoaded.load();
}

void MediaExplorer::loadRoots()
{
    auto& config = context.config;

    // The flag tells a list the user emptied from one never saved: with the flag set and an empty
    // string, no default folders are added.
    if (config.mediaExplorerFoldersSet)
    {
        for (const auto& piece : juce::StringArray::fromTokens (config.mediaExplorerFolders, ";", {}))
            if (piece.trim().isNotEmpty())
                folderList.addFolder (piece.trim());
    }
    else
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        for (const auto* candidate : { "Music", "Splice/sounds", "Library/Audio/Apple Loops", "/Library/Audio/Apple Loops/Apple",
                                       "Documents/Native Instruments", "Music/Ableton/Factory Packs", "Loopcloud/Sounds" })
        {
            const juce::String text (candidate);
            // A leading slash marks an absolute path; the other candidates are looked up below the
            // home folder.
            const auto folder = text.startsWithChar ('/') ? juce::File (text) : home.getChildFile (text);

            if (folder.isDirectory())
                folderList.addFolder (folder.getFullPathName());
        }

        // Saving sets the flag, so a later start reads this list instead of probing the default
        // places again.
        saveFolderList();
    }

    populateCountsFromDatabase();
}

void MediaExplorer::saveFolderList()
{
    // The separator must stay the one loadRoots splits at. An empty list is saved too, so removing
    // the last root does not bring the defaults back.
    juce::StringArray roots;

    for (const auto& r : folderList.rootFolders)
        roots.add (r);

    auto& config = context.config;
    config.mediaExplorerFolders = roots.joinIntoString (";");
    config.mediaExplorerFoldersSet = true;
    config.saveConfig();
}

void MediaExplorer::populateCountsFromDatabase()
{
    if (! databaseReady())
    {
        // The pending flag keeps the timer running while the database is still loading.
        countsPending = true;
        refreshTimerState();
        return;
    }

    countsPending = false;
    const auto marked = context.mediaDatabase.getScannedFolders();
    const std::set<juce::String> scannedSet (marked.begin(), marked.end());
    std::vector<juce::String> scanned;

    // Roots not marked as scanned are left out, because the database cannot give a full count for
    // them.
    for (const auto& root : folderList.rootFolders)
        if (scannedSet.count (root) > 0)
            scanned.push_back (root);

    if (scanned.empty())
        return;

    auto counts = context.mediaDatabase.buildFolderCounts (scanned);
    int total = 0;

    // Indexing adds a 0 entry for a scanned root the database has no files for, so the loop below
    // shows 0 for it instead of no number.
    for (const auto& root : scanned)
        total += counts[root];

    for (const auto& [folder, count] : counts)
        folderList.folderCounts[folder] = count;

    // The overall total is set only when each root contributed: with two of three roots scanned,
    // the sum is not shown.
    if (scanned.size() == folderList.rootFolders.size())
        folderList.folderCounts[MediaFiles::allFoldersKey] = total;

    folderList.tree.repaint();
}

//==============================================================================
void MediaExplorer::handleAddFolder()
{
    auto start = ChooserFolder::existingOrHome (juce::File::getSpecialLocation (juce::File::userMusicDirectory));

    // The folder used last wins if it still exists. The absolute path test comes first because a
    // juce::File must not be built from a relative path.
    if (lastAddFolderParent.isNotEmpty() && juce::File::isAbsolutePath (lastAddFolderParent)
        && juce::File (lastAddFolderParent).isDirectory())
        start = juce::File (lastAddFolderParent);

    // The asynchronous chooser must stay alive until it answers, hence the member. The explorer
    // itself may be deleted meanwhile, which the safe pointer detects.
    folderChooser = std::make_unique<juce::FileChooser> ("Select a folder containing media files...", start, "", true);
    juce::Component::SafePointer<MediaExplorer> safe (this);
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [safe] (const juce::FileChooser& chooser)
                                {
                                    if (safe != nullptr)
                                        safe->addFolderChosen (chooser.getResult());
                                });
}

void MediaExplorer::addFolderChosen (const juce::File& folder)
{
    // A cancelled chooser returns an empty file and ends here.
    if (folder == juce::File() || ! folder.isDirectory())
        return;

    lastAddFolderParent = folder.getParentDirectory().getFullPathName();
    folderList.addFolder (folder.getFullPathName());
    // The new root may not have been counted yet, in which case this removes the old total.
    // Selecting comes last, when the folder is already listed and saved.
    updateAllFoldersTotal();
    saveFolderList();
    folderList.selectRoot (folder.getFullPathName());
}

void MediaExplorer::removeSelectedFolder()
{
    // Read before the removal, which takes the selected entry away.
    const auto path = folderList.getSelectedRootPath();
    stopPreviewPlayback();

    if (path.isNotEmpty() && folderList.removeRoot (path))
        selectFolder ({});

    fileList.clear();
    fileList.setPreviewPlayingIndex (-1);

    if (path.isNotEmpty())
    {
        // A leftover cache entry would still be merged into the list of all folders by
        // applyCacheForAllRoots, and a leftover mark would still count the folder as scanned.
        folderCache.erase (path);
        context.mediaDatabase.forgetScannedFolders (path);
    }

    // The removed folder also counted towards the total, so the counts are dropped and rebuilt
    // from the database.
    folderList.clearCounts();
    populateCountsFromDatabase();
    updateToolbarState();
    updateFileCountLabel();
    saveFolderList();
}

//==============================================================================
void MediaExplorer::updateToolbarState()
{
    // A selected subfolder leaves the button disabled, since removal works on roots.
    removeFolderButton.setDisabled (! folderList.isRootSelected());
    stopParseButton.setDisabled (! parser.running.load());
}

int MediaExplorer::foldersHeaderHeight()
{
    return std::max (naturalHeight (toggleFoldersButton), 16);
}

int MediaExplorer::filesHeaderHeight()
{
    return std::max (naturalHeight (toggleFoldersButton), 24);
}

void MediaExplorer::resized()
{
    const int W = getWidth(), H = getHeight();
    const int bw = naturalWidth (addFolderButton), bh = naturalHeight (addFolderButton);

    addFolderButton.setBounds (0, 8, bw, bh);
    removeFolderButton.setBounds (bw + 4, 8, bw, bh);
    stopParseButton.setBounds (2 * bw + 8, 8, bw, bh);
    hoverPreviewButton.setBounds (3 * (bw + 4), 8, bw, bh);

    headerTop = 46;
    foldersHeaderY = headerTop;

    const int tw = naturalWidth (toggleFoldersButton), th = naturalHeight (toggleFoldersButton);
    const int hdr = foldersHeaderHeight(), fh = filesHeaderHeight();
    toggleFoldersButton.setBounds (W - 25, headerTop - 2, tw, th);

    const int y0 = foldersHeaderY + hdr + 4;
    // The height the two lists share. With H = 600 and headers of 16 and 24 it is 600 - (16 + 24 +
    // 46) - 72 = 442. mouseDrag uses the same formula, so both must change together.
    const int free = std::max (0, H - (hdr + fh + headerTop) - 72);
    const bool foldersOn = toggleFoldersButton.on, filesOn = toggleFilesButton.on;
    const int details = filter.detailsVisible && filesOn ? 30 : 0;

    if (foldersOn)
    {
        // With 442 free and a ratio of 0.5 the folder list gets 221 pixels. It takes the whole
        // free height when the files are hidden, and never less than 60.
        const int height = filesOn ? std::max ((int) std::nearbyint ((float) free * splitRatio), 60) : std::max (free, 60);
        folderList.setBounds (6, y0, W - 12, height);
        folderList.setVisible (true);
        foldersListY = y0;
        foldersListHeight = height;
        filesHeaderY = y0 + height + 4;
    }
    else
    {
        folderList.setVisible (false);
        foldersListHeight = 0;
        // Without the folder list the files header moves up to where that list would begin.
        filesHeaderY = y0;
    }

    toggleFilesButton.setBounds (W - 25, filesHeaderY + (fh - th) / 2, tw, th);
    // The filter lies over the files header row. Opening its details adds 30 pixels, the same 30
    // that are taken from the file list as details.
    filter.setBounds (0, filesHeaderY, W, filter.detailsVisible ? 54 : 24);
    filter.setVisible (filesOn);

    if (filesOn)
    {
        const int top = filesHeaderY + fh + 4 + (details != 0 ? details + 4 : 0);
        // The file list gets what the folder list and the filter details leave, 442 - 221 = 221 in
        // the same example, but at least 40.
        const int height = std::max (free - details - (foldersOn ? foldersListHeight : 0), 40);
        fileList.setBounds (6, top, W - 12, height);
        fileList.setVisible (true);
    }
    else
    {
        fileList.setVisible (false);
    }

    // Tied to the bottom edge whether or not the player is visible, with 18 pixels below it.
    player.setBounds (0, H - 47, W, 29);
}

void MediaExplorer::paint (juce::Graphics& g)
{
    const auto& t = theme();
    const int W = getWidth();

    BoxPanelParts::paintSection (g, *this, 40.0f, 54.0f);

    g.setFont (t.fontBold.withHeight (11.0f));
    g.setColour (t.explorerBorderColour);
    const auto selected = folderList.getSelectedPath();
    const int rowY = foldersHeaderY + 2;

    if (selected.isNotEmpty())
    {
        // The key for all folders is not a path, so it gets a fixed name instead of a file name.
        const auto name = selected == MediaFiles::allFoldersKey ? juce::String ("All Folders") : juce::File (selected).getFileName();
        g.drawText ("FOLDERS: ", 15, rowY, 60, 16, juce::Justification::centredLeft, true);
        g.drawText (name, 65, rowY, W - 100, 16, juce::Justification::centredLeft, true);
    }
    else
    {
        g.drawText ("FOLDERS", 15, rowY, 100, 16, juce::Justification::centredLeft, true);
    }

    g.drawText (fileCountText, 15, filesHeaderY + 2, W - 30, 16, juce::Justification::centredLeft, true);

    const int hdr = foldersHeaderHeight(), fh = filesHeaderHeight();

    // At a width of 12 or less the separator lines would have no width.
    if (W >= 13)
    {
        g.setColour (withAlpha (t.textColour, 0x1f));
        g.fillRect (6, foldersHeaderY + hdr, W - 12, 1);

        if (toggleFoldersButton.on)
            g.fillRect (6, filesHeaderY - 2, W - 12, 1);

        g.fillRect (6, filesHeaderY + fh, W - 12, 1);
    }

    // The worker threads change these flags, so each is read once and the whole frame is drawn
    // from the same answer.
    const bool scanning = scanner.scanning.load(), analysing = parser.running.load();

    if (scanning || analysing)
    {
        // In a panel 400 wide the bar starts at 150 and is 188 wide, ending at 338.
        const float x = (float) (W / 2 - 50), y = (float) (filesHeaderY + 5), w = (float) (W / 2 - 12);
        g.setColour (withAlpha (t.textColour, 0x26));
        g.fillRoundedRectangle (x, y, w, 6.0f, 3.0f);
        juce::String text;

        if (scanning)
        {
            // The number of files to come is unknown during a scan, so a block of 30% of the width
            // travels across in 20 ticks and starts over. At tick 10 it has covered half of the
            // remaining 70%.
            const float chunk = 0.3f * w;
            g.setColour (withAlpha (t.textColour, 0x73));
            g.fillRoundedRectangle (x + (float) (activityTicks % 20) / 20.0f * (w - chunk), y, chunk, 6.0f, 3.0f);
            text = "Scanning... " + juce::String (scanner.filesFound.load()) + " files";
        }
        else
        {
            const int done = parser.progress.load(), total = parser.total.load();
            // A total of 0 would divide by zero and gives an empty bar instead. With 25 of 100
            // done and a width of 188, 47 pixels are filled.
            const int filled = total > 0 ? (int) ((double) done / total * w) : 0;

            if (filled > 0)
            {
                g.setColour (withAlpha (t.textColour, 0x80));
                g.fillRoundedRectangle (x, y, (float) filled, 6.0f, 3.0f);
            }

            text = juce::String (done) + "/" + juce::String (total);
        }

        g.setFont (t.fontRegular.withHeight (9.0f));
        g.setColour (withAlpha (t.textColour, 0x80));
        g.drawText (text, juce::Rectangle<float> (x, (float) (filesHeaderY + 12), w, 10.0f), juce::Justification::centred, true);
    }
}

//==============================================================================
bool MediaExplorer::inSplitZone (int y) const
{
    // The zone is centred on the separator line, 2 pixels above the files header: with the header
    // at 300 it covers 294 to 302. With one list hidden there is nothing to divide.
    return toggleFoldersButton.on && toggleFilesButton.on && std::abs (y - filesHeaderY + 2) <= 4;
}

void MediaExplorer::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (inSplitZone (e.y) ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
}

void MediaExplorer::mouseExit (const juce::MouseEvent&)
{
    // The pointer may leave the panel during a drag, and the resize cursor should then stay.
    if (! splitDragging)
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void MediaExplorer::mouseDown (const juce::MouseEvent& e)
{
    if (! inSplitZone (e.y))
        return;

    splitDragging = true;
    // mouseDrag works from this start position and ratio rather than from the previous step, so
    // rounding and limits do not add up over a drag.
    splitDragStartY = e.y;
    splitDragStartRatio = splitRatio;
}

void MediaExplorer::mouseDrag (const juce::MouseEvent& e)
{
    if (! splitDragging)
        return;

    // Not limited to 0 as in resized, because it is the divisor below; a panel without free height
    // ends the method first.
    const int free = getHeight() - (filesHeaderHeight() + headerTop + foldersHeaderHeight()) - 72;

    if (free <= 0)
        return;

    // Dragging 44 pixels down with 442 free moves a ratio of 0.5 to about 0.6. The limits leave
    // both lists a share.
    const auto ratio = juce::jlimit (0.15f, 0.85f, splitDragStartRatio + (float) (e.y - splitDragStartY) / (float) free);

    if (ratio != splitRatio)
    {
        splitRatio = ratio;
        resized();
        repaint();
    }
}

void MediaExplorer::mouseUp (const juce::MouseEvent&)
{
    splitDragging = false;
}

//==============================================================================
void MediaExplorer::destruct()
{
    // Stops the same work as the destructor in the same order, but keeps the callbacks connected
    // and brings the toolbar and filter up to date.
    stopPreviewPlayback();
    player.clearFile();
    stopTimer();
    scanner.stopScan();
    stopParserAndHarvest();
    filter.setBusy (false);
    updateToolbarState();
}

void MediaExplorer::refreshTimerState()
{
    // A playing or waiting preview needs the 30 ms rate; scans, analysis and pending work manage
    // with 100 ms. A finished scan not yet taken over also counts as active, or the timer could
    // stop before its files are shown.
    const bool previewFast = waitingForBar || stretchPending || currentPreviewPath.isNotEmpty();
    const bool active = previewFast || scanner.scanning.load() || parser.running.load() || countsPending || parsePending
                     || scanner.finished.load();

    if (! active)
        stopTimer();
    else
        startTimer (previewFast ? 30 : 100);
}

//==============================================================================
bool MediaExplorer::hasCacheFor (const juce::String& path) const
{
    // A cached folder also covers the folders inside it: an entry for "/Music" answers for
    // "/Music/Drums".
    for (const auto& [key, files] : folderCache)
        if (MediaFiles::isAtOrInside (path, key))
            return true;

    return false;
}

void MediaExplorer::selectFolder (const juce::String& key)
{
    // The old folder's analysis ends first and its results are stored while the parser still holds
    // them.
    stopParserAndHarvest();

    if (scanner.scanning.load())
        scanner.stopScan();

    // A scan that ended since the last tick is remembered, not shown.
    if (scanner.finished.load())
    {
        // The results are filed under scanTarget, so this must happen before scanTarget takes the
        // new key. If the database is not loaded yet the scan is dropped, and the folder is not
        // cached from it.
        if (databaseReady())
            cacheFinishedScan();
        else
            scanner.finished = false;
    }

    stopPreviewPlayback();
    player.clearFile();

    fileList.clear();
    fileList.setPreviewPlayingIndex (-1);
    updateToolbarState();
    updateFileCountLabel();

    // An empty key means that no folder is selected; the list stays empty and no scan starts.
    if (key.isEmpty())
    {
        filter.setBusy (false);
        repaint();
        return;
    }

    if (key != MediaFiles::allFoldersKey && hasCacheFor (key))
    {
        applyCacheForPath (key);
        return;
    }

    // Without any roots the test is true as well, so no scan is started for an empty folder list.
    if (key == MediaFiles::allFoldersKey
        && std::all_of (folderList.rootFolders.begin(), folderList.rootFolders.end(),
                        [this] (const juce::String& r) { return folderCache.count (r) > 0; }))
    {
        applyCacheForAllRoots();
        return;
    }

    // Remembered because the results arrive later and cacheFinishedScan has to know which folder
    // they belong to.
    scanTarget = key;
    activityTicks = 0;

    if (key == MediaFiles::allFoldersKey)
        scanner.startScan (folderList.rootFolders);
    else
        scanner.startScan (key);

    filter.setBusy (true);
    refreshTimerState();
    repaint();
}

void MediaExplorer::applyCacheForPath (const juce::String& path)
{
    // The first entry that covers the path is enough, since a cached folder holds the files of its
    // subfolders too.
    for (const auto& [key, files] : folderCache)
    {
        if (! MediaFiles::isAtOrInside (path, key))
            continue;

        // Sorting works on a copy, so the cached list keeps its own order.
        auto inside = key == path ? files : MediaFiles::filesInside (files, path);
        MediaFiles::sortByName (inside);
        folderList.setCount (path, (int) inside.size());
        showFileList (std::move (inside));
        return;
    }
}

void MediaExplorer::applyCacheForAllRoots()
{
    std::vector<juce::File> all;

    for (const auto& [key, files] : folderCache)
        all.insert (all.end(), files.begin(), files.end());

    // A root and a folder inside it may both be cached: each file is listed once.
    MediaFiles::sortByNameUnique (all);
    // Taken after the duplicates are gone, so a file reached through two entries counts once.
    folderList.setCount (MediaFiles::allFoldersKey, (int) all.size());
    showFileList (std::move (all));
}

void MediaExplorer::showFileList (std::vector<juce::File> files)
{
    folderList.tree.repaint();
    // The order matters: the filter works on the new files, the label reads the filtered count,
    // and handleParse takes its files from the list.
    fileList.setFiles (std::move (files));
    fileList.applyFilter (filter.state);
    updateFileCountLabel();
    updateToolbarState();
    repaint();
    handleParse();
}

void MediaExplorer::countFolders (const std::vector<juce::File>& files, const std::vector<juce::String>& stops)
{
    // Each file raises the count of its folder and of the folders above it, up to and including
    // the first stop. With the stop "/M", the file "/M/Drums/Kicks/a.wav" adds 1 to Kicks, to
    // Drums and to "/M".
    std::map<juce::String, int> counts;
    const std::set<juce::String> stopAt (stops.begin(), stops.end());

    for (const auto& f : files)
    {
        auto folder = f.getParentDirectory();

        for (;;)
        {
            const auto path = folder.getFullPathName();

            if (path.isEmpty())
                break;

            ++counts[path];

            if (stopAt.count (path) > 0)
                break;

            const auto parent = folder.getParentDirectory();

            // The top of the file system is its own parent, which ends the climb when no stop was
            // met.
            if (parent == folder)
                break;

            folder = parent;
        }
    }

    // Counted in a local map and then assigned, so a repeated scan replaces the earlier numbers
    // instead of adding to them.
    for (const auto& [folder, count] : counts)
        folderList.folderCounts[folder] = count;

    for (const auto& stop : stops)
        if (counts.count (stop) == 0 && stop != MediaFiles::allFoldersKey)
            folderList.folderCounts[stop] = 0;

    folderList.tree.repaint();
}

void MediaExplorer::updateAllFoldersTotal()
{
    int total = 0;
    bool all = true;
    std::vector<juce::String> marked;
    const auto scanned = context.mediaDatabase.getScannedFolders();
    const std::set<juce::String> scannedSet (scanned.begin(), scanned.end());

    for (const auto& root : folderList.rootFolders)
    {
        // A cached root gives its list's size, and one merely marked as scanned is counted from
        // the database further down. Roots with 120 cached and 30 recorded files total 150; one
        // further root with neither makes the total unknown.
        if (const auto it = folderCache.find (root); it != folderCache.end())
            total += (int) it->second.size();
        else if (scannedSet.count (root) > 0)
            marked.push_back (root);
        else
            all = false;
    }

    // A folder not counted yet leaves the total unknown: no number rather than a wrong one.
    if (! all || folderList.rootFolders.empty())
    {
        folderList.forgetCount (MediaFiles::allFoldersKey);
        return;
    }

    if (! marked.empty())
    {
        auto counts = context.mediaDatabase.buildFolderCounts (marked);

        for (const auto& root : marked)
            total += counts[root];
    }

    folderList.setCount (MediaFiles::allFoldersKey, total);
}

void MediaExplorer::takeOverScan()
{
    showFileList (cacheFinishedScan());
}

std::vector<juce::File> MediaExplorer::cacheFinishedScan()
{
    // Cleared first, so these results are taken once and refreshTimerState no longer counts them
    // as waiting.
    scanner.finished = false;
    std::vector<juce::File> files;

    {
        // The lock covers just the copy; the sorting and counting below work on the local list.
        const juce::ScopedLock sl (scanner.resultsLock);
        files = scanner.results;
    }

    const int n = (int) files.size();

    if (scanTarget == MediaFiles::allFoldersKey)
    {
        // A scan of all folders renews the whole cache. Its result is split by root, so each root
        // can later be shown without another scan.
        folderCache.clear();

        for (const auto& root : folderList.rootFolders)
        {
            folderCache[root] = MediaFiles::filesInside (files, root);
            context.mediaDatabase.markFolderScanned (root);
        }

        // A file inside two nested roots is counted once in the total, although both roots keep it
        // in their cache.
        MediaFiles::sortByNameUnique (files);
        folderList.setCount (MediaFiles::allFoldersKey, (int) files.size());
        countFolders (files, folderList.rootFolders);
    }
    else if (scanTarget.isNotEmpty())
    {
        folderCache[scanTarget] = files;
        context.mediaDatabase.markFolderScanned (scanTarget);
        folderList.setCount (scanTarget, n);
        // Reads the cache entry written above, so it has to come after it.
        updateAllFoldersTotal();
        countFolders (files, { scanTarget });
    }

    return files;
}

std::vector<juce::File> MediaExplorer::collectFolderFiles (const juce::String& key) const
{
    std::vector<juce::File> files;
    const auto& roots = folderList.rootFolders;

    if (key == MediaFiles::allFoldersKey)
    {
        // The cache is used only if it covers all roots; if one is missing, each root is searched
        // on disk during this call.
        if (std::all_of (roots.begin(), roots.end(), [this] (const juce::String& r) { return folderCache.count (r) > 0; }))
        {
            for (const auto& [folder, cached] : folderCache)
                files.insert (files.end(), cached.begin(), cached.end());
        }
        else
        {
            for (const auto& root : roots)
            {
                auto found = MediaFiles::findAudioFiles (juce::File (root));
                files.insert (files.end(), found.begin(), found.end());
            }
        }
    }
    else if (hasCacheFor (key))
    {
        for (const auto& [folder, cached] : folderCache)
        {
            if (MediaFiles::isAtOrInside (key, folder))
            {
                files = folder == key ? cached : MediaFiles::filesInside (cached, key);
                break;
            }
        }
    }
    else if (juce::File::isAbsolutePath (key))
    {
        // Reached for a folder without a cache entry. A key that is not an absolute path gives no
        // files.
        files = MediaFiles::findAudioFiles (juce::File (key));
    }

    MediaFiles::sortByNameUnique (files);
    return files;
}

void MediaExplorer::handleFolderDrag (const juce::String& key)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    // Dragging needs a parent that is a drag container; without one the gesture is ignored.
    if (container == nullptr)
        return;

    const auto files = collectFolderFiles (key);

    if (files.empty())
        return;

    MediaExplorerFileData record;

    // The first file's record decides the look of the drag image. If that file is not in the list,
    // the record stays unanalysed and the image shows the plain sample icon.
    if (const int position = fileList.positionOf (files.front().getFullPathName()); position >= 0)
        record = fileList.getFileData (position);

    container->startDragging (ExplorerLook::dragDescription (files), &folderList,
                              juce::ScaledImage (ExplorerLook::dragImage ((int) files.size(), record), 1.0), false);
}

//==============================================================================
void MediaExplorer::handleParse()
{
    // One run at a time: the caller has to end a running analysis first, as selectFolder does.
    if (parser.running.load())
        return;

    if (fileList.getNumFiles() == 0)
    {
        // Nothing to analyse, also after a scan that found nothing: the busy state ends.
        stopParseButton.setDisabled (true);
        filter.setBusy (false);
        refreshTimerState();
        return;
    }

    if (! databaseReady())
    {
        // Without the database each file would look new and be analysed again, so the work is put
        // off and the timer kept running.
        parsePending = true;
        refreshTimerState();
        return;
    }

    parsePending = false;
    const int tempo = engine->projectTempo();
    const auto& files = fileList.getFiles();
    // Records and files share their indexes, and the queue holds indexes into both.
    std::vector<MediaExplorerFileData> records (files.size());
    std::vector<int> queue;

    for (int i = 0; i < (int) files.size(); ++i)
    {
        MediaDatabase::Record stored;

        // A stored record is reused only while it is still current for the file. With 7 of 10
        // files current, 7 records are filled in and 3 indexes are queued.
        if (context.mediaDatabase.lookup (files[(size_t) i], stored) && MediaDatabase::isCurrent (stored, files[(size_t) i]))
            records[(size_t) i] = stored.data;
        else
            queue.push_back (i);
    }

    // The records already known are shown at once, before the rest is analysed.
    fileList.updateParsedData (records);
    fileList.applyFilter (filter.state);
    markPreviewRows();
    updateFileCountLabel();
    repaint();

    if (queue.empty())
    {
        stopParseButton.setDisabled (true);
        filter.setBusy (false);
        refreshTimerState();
        return;
    }

    filter.setBusy (true);
    // The queue itself is moved into the parser, so this copy remains to tell harvestAnalysis
    // which records are new.
    parseQueue = queue;

    if (! parser.startRun (files, std::move (records), std::move (queue), tempo))
    {
        filter.setBusy (false);
        return;
    }

    // Marks this run as the one whose completion parseFinished will accept.
    acceptedRun = parser.getRunNumber();
    activityTicks = 0;
    stopParseButton.setDisabled (false);
    refreshTimerState();
    repaint();
}

void MediaExplorer::harvestAnalysis()
{
    // Only what this run analysed: the records it was given from the database stay as stored.
    const auto results = parser.copyResults();
    auto& db = context.mediaDatabase;

    for (const int i : parseQueue)
    {
        // A run that was stopped leaves entries unparsed. They are not stored, so a later
        // handleParse does not find them as finished.
        if (i < 0 || i >= (int) results.size() || i >= (int) parser.files.size() || ! results[(size_t) i].parsed)
            continue;

        const auto& file = parser.files[(size_t) i];
        db.store (file.getFullPathName(), { results[(size_t) i], MediaDatabase::modificationTimeMs (file) });
    }

    // Emptied so that a second harvest does not store the same results again.
    parseQueue.clear();

    if (db.isDirty())
        db.save();
}

void MediaExplorer::stopParserAndHarvest()
{
    parser.signalThreadShouldExit();
    // The wait is limited to 2 seconds. If the thread has not ended by then, nothing is harvested
    // from it.
    const bool ended = parser.waitForThreadToExit (2000);

    // The run's completion, still on its way, will find it no longer accepted: what it
    // analysed is stored now.
    if (ended && acceptedRun != -1 && acceptedRun == parser.getRunNumber())
        harvestAnalysis();

    // No run is accepted from here on, so a completion that arrives late returns at once from
    // parseFinished.
    acceptedRun = -1;
    stopParseButton.setDisabled (true);
}

void MediaExplorer::parseFinished (int run)
{
    // The run must still be accepted and also be the parser's latest; otherwise its indexes could
    // belong to another list of files.
    if (run != acceptedRun || run != parser.getRunNumber())
        return;

    acceptedRun = -1;
    // The records go in before the filter is applied again, so the filtering sees the new
    // analysis. Marks and count follow from the filtered rows.
    fileList.updateParsedData (parser.copyResults());
    fileList.applyFilter (filter.state);
    markPreviewRows();
    harvestAnalysis();

    stopParseButton.setDisabled (true);
    filter.setBusy (false);
    updateFileCountLabel();
    refreshTimerState();
    repaint();
}

void MediaExplorer::stopParsing()
{
    // Asks the thread to end without waiting for it. acceptedRun stays set, unlike in
    // stopParserAndHarvest, so a completion of the stopped run can still show and store what it
    // analysed.
    parser.signalThreadShouldExit();
    stopParseButton.setDisabled (true);
    filter.setBusy (false);
}

void MediaExplorer::updateFileCountLabel()
{
    const int n = fileList.getNumFiles(), m = fileList.getNumFilteredFiles();

    // An empty list shows just "FILES", 35 of 200 files passing the filter show "FILES (35/200)",
    // and an unfiltered list shows "FILES (200)".
    if (n == 0)
        fileCountText = "FILES";
    else if (m < n)
        fileCountText = "FILES (" + juce::String (m) + "/" + juce::String (n) + ")";
    else
        fileCountText = "FILES (" + juce::String (n) + ")";

    repaint();
}
