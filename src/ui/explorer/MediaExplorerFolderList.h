#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

/** The folder glyph of the tree's rows. */
namespace mediaExplorerFolderListDetail
{
    /** Fills the "Open Folder" icon, its larger side 12 px, centred on (10, row middle). */
    void paintFolderGlyph (juce::Graphics& g, juce::Rectangle<int> row, juce::Colour colour);
}

/** The tree's hidden root item: its children are the top-level rows. */
class FolderTreeRoot : public juce::TreeViewItem
{
public:
    ~FolderTreeRoot() override;
    bool mightContainSubItems() override { return true; }
    void paintItem (juce::Graphics&, int, int) override {}
};

/** The "All Folders" row, shown above the roots while there are two or more. */
class AllFoldersTreeItem : public juce::TreeViewItem
{
public:
    AllFoldersTreeItem (std::function<void (const juce::String&)>* itemSelected, std::map<juce::String, int>* counts);
    ~AllFoldersTreeItem() override;

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override { return "__ALL_FOLDERS__"; }
    int getItemHeight() const override { return 22; }
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;

    std::function<void (const juce::String&)>* itemSelected;
    std::map<juce::String, int>* counts;
};

/** A folder row: a root (top level) or a sub-folder listed when its parent row opens. */
class FolderTreeItem : public juce::TreeViewItem
{
public:
    FolderTreeItem (juce::String path, bool isRoot, std::function<void (const juce::String&)>* itemSelected,
                    std::map<juce::String, int>* counts);
    ~FolderTreeItem() override;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override { return path; }
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemHeight() const override { return 18; }
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemSelectionChanged (bool isNowSelected) override;

    const juce::String path;
    const bool isRoot;
    std::function<void (const juce::String&)>* itemSelected;
    std::map<juce::String, int>* counts;
};

/**
    The media explorer's folder pane: the root folders, "All Folders" above them while there are
    two or more, and sub-folders under open rows, each with the number of audio files known
    below it. It owns the list of roots (stored as parsed full paths, each once) and reports the
    selected entry and folder drags to the panel. Message thread only.
*/
class MediaExplorerFolderList : public juce::Component
{
public:
    MediaExplorerFolderList();
    ~MediaExplorerFolderList() override;

    /** Adds an existing folder as a root; false when the path names no folder or is a root already. */
    bool addFolder (const juce::String& path);

    /** Removes the root with exactly this path (its row and its entry); false when there is none. */
    bool removeRoot (const juce::String& path);

    /** "*ALL*", a folder path, or empty: the first selected row. */
    juce::String getSelectedPath() const;

    /** The path of the root row above (or at) the selected row; empty for none or "All Folders". */
    juce::String getSelectedRootPath() const;

    /** True when the selected row is a root folder row. */
    bool isRootSelected() const;

    /** Selects the root row with exactly this path and scrolls to it (its selection is reported). */
    bool selectRoot (const juce::String& path);

    /** Deselects every row without reporting. */
    void clearSelection();

    /** Sets, forgets or clears the counts and repaints the tree. */
    void setCount (const juce::String& key, int count);
    void forgetCount (const juce::String& key);
    void clearCounts();

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (const juce::String&)> onFolderSelected;
    std::function<void (const juce::String&)> onFolderDrag;

    juce::TreeView tree;
    FolderTreeRoot root;
    bool hasAllFoldersItem = false;
    std::vector<juce::String> rootFolders;
    std::map<juce::String, int> folderCounts;
    std::function<void (const juce::String&)> itemSelected;
    bool dragStarted = false;

private:
    void applyAllFoldersRule();
    FolderTreeItem* rootRow (const juce::String& path) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaExplorerFolderList)
};
