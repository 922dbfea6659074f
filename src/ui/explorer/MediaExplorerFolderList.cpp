/*
 * A folder tree feeds two callbacks here: onFolderSelected when a row becomes selected and
 * onFolderDrag when a row is dragged. The rows hold pointers to the pane's own itemSelected
 * function and folderCounts map, so they must be gone before those members are. The root paths
 * live twice, as children of the hidden root item and as entries of rootFolders, and both change
 * together in addFolder and removeRoot, which then call applyAllFoldersRule. Sub-folder rows are
 * built from the disk when a row opens and deleted when it closes.
 */
#include "ui/explorer/MediaExplorerFolderList.h"

#include "ui/explorer/ExplorerLook.h"
#include "ui/explorer/MediaFiles.h"

using ExplorerLook::theme;
using ExplorerLook::withAlpha;

namespace
{
/** Folder paths name the same folder: exactly equal where the file system tells letter case
    apart, equal in any case elsewhere. */
bool samePath (const juce::String& a, const juce::String& b)
{
   #if JUCE_LINUX || JUCE_BSD
    return a == b;
   #else
    return a.equalsIgnoreCase (b);
   #endif
}

// Shared by both kinds of row. The key looked up in the counts is separate from the drawn name: a
// folder row shows its last path part but is counted under its full path.
void paintRow (juce::Graphics& g, int width, int height, bool selected, const juce::String& name, const juce::Font& font,
               const std::map<juce::String, int>* counts, const juce::String& key, juce::uint8 glyphAlpha)
{
    const auto& t = theme();

    if (selected)
        g.fillAll (t.folderRowSelectedColour);

    auto text = name;

    // A missing entry and a zero differ: without an entry the name stands alone, while a stored 0
    // draws "(0)".
    if (counts != nullptr)
        if (const auto it = counts->find (key); it != counts->end())
            text << " (" << it->second << ")";

    mediaExplorerFolderListDetail::paintFolderGlyph (g, { 0, 0, width, height },
                                                     selected ? t.accentColour : withAlpha (t.textColour, glyphAlpha));
    g.setColour (t.textColour);
    g.setFont (font.withHeight (12.0f));
    // The glyph reaches at most from x = 4 to x = 16, so text from 22 clears it, and 4 px stay
    // free at the right edge.
    g.drawText (text, 22, 0, width - 26, height, juce::Justification::centredLeft, true);
}
} // namespace

void mediaExplorerFolderListDetail::paintFolderGlyph (juce::Graphics& g, juce::Rectangle<int> row, juce::Colour colour)
{
    auto glyph = kv::Icons::getInstance().getPath ((int) kv::Icon::openFolder);
    const auto bounds = glyph.getBounds();

    // An icon path without area would lead to a division by zero in the scale.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
    {
        // The larger side decides, which keeps the proportions: a 24 x 18 path is scaled by 0.5 to
        // 12 x 9.
        const float scale = 12.0f / std::max (bounds.getWidth(), bounds.getHeight());
        const float cy = (float) ((row.getHeight() - 12) / 2 + 6);
        // The path's centre goes to the origin first, because scaling about any other point would
        // also shift the glyph.
        glyph.applyTransform (juce::AffineTransform::translation (-bounds.getCentreX(), -bounds.getCentreY())
                                  .scaled (scale)
                                  .translated (10.0f, cy));
    }

    g.setColour (colour);
    g.fillPath (glyph);
}

//==============================================================================
FolderTreeRoot::~FolderTreeRoot()
{
    clearSubItems();
}

AllFoldersTreeItem::AllFoldersTreeItem (std::function<void (const juce::String&)>* onSelected, std::map<juce::String, int>* c)
    : itemSelected (onSelected), counts (c)
{
}

AllFoldersTreeItem::~AllFoldersTreeItem() = default;

void AllFoldersTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    paintRow (g, width, height, isSelected(), "All Folders", theme().fontBold, counts, MediaFiles::allFoldersKey, 0xe6);
}

void AllFoldersTreeItem::itemSelectionChanged (bool isNowSelected)
{
    // Only becoming selected is reported. The second test matters as well: clearSelection empties
    // the function for a while to keep the rows quiet.
    if (isNowSelected && itemSelected != nullptr && *itemSelected)
        (*itemSelected) (MediaFiles::allFoldersKey);
}

FolderTreeItem::FolderTreeItem (juce::String p, bool root, std::function<void (const juce::String&)>* onSelected,
                                std::map<juce::String, int>* c)
    : path (std::move (p)), isRoot (root), itemSelected (onSelected), counts (c)
{
}

FolderTreeItem::~FolderTreeItem() = default;

bool FolderTreeItem::mightContainSubItems()
{
    // Asks the disk on each call and looks no deeper, so a folder without sub-folders also counts
    // as one that might have some.
    return juce::File (path).isDirectory();
}

void FolderTreeItem::itemOpennessChanged (bool isNowOpen)
{
    // Dropping the rows on closing means that the next opening reads the folder afresh and shows
    // sub-folders added or removed since.
    if (! isNowOpen)
    {
        clearSubItems();
        return;
    }

    // Rows that are already there are kept, otherwise a repeated open notice would list each
    // sub-folder twice.
    if (getNumSubItems() > 0)
        return;

    // Only one level is read; each new row fills itself in the same way when it is opened.
    for (const auto& folder : MediaFiles::subFolders (juce::File (path)))
        addSubItem (new FolderTreeItem (folder.getFullPathName(), false, itemSelected, counts));
}

void FolderTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto& t = theme();
    paintRow (g, width, height, isSelected(), juce::File (path).getFileName(), isRoot ? t.fontBold : t.fontRegular,
              counts, path, 0xcc);
}

void FolderTreeItem::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected && itemSelected != nullptr && *itemSelected)
        (*itemSelected) (path);
}

//==============================================================================
MediaExplorerFolderList::MediaExplorerFolderList()
{
    setOpaque (true);
    // The callback is looked up at the time of the call, so the panel may set or replace
    // onFolderSelected after construction.
    itemSelected = [this] (const juce::String& key)
    {
        if (onFolderSelected)
            onFolderSelected (key);
    };

    tree.setName ({});
    tree.setRootItem (&root);
    tree.setRootItemVisible (false);
    tree.setDefaultOpenness (false);
    tree.setMultiSelectEnabled (false);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    tree.setColour (juce::TreeView::linesColourId, juce::Colours::transparentBlack);
    tree.getViewport()->setSingleStepSizes (5, 5);
    addAndMakeVisible (tree);
    // The flag includes nested children, so presses and drags on the rows inside the tree also
    // reach mouseDrag and mouseUp here.
    tree.addMouseListener (this, true);
}

MediaExplorerFolderList::~MediaExplorerFolderList()
{
    tree.removeMouseListener (this);
    // Members are destroyed in reverse order, which puts root before tree and itemSelected and
    // folderCounts before root. The tree therefore lets go of the root item, and the rows pointing
    // at the two members are deleted, while everything still exists.
    tree.setRootItem (nullptr);
    root.clearSubItems();
}

// Compares exactly, unlike addFolder, so callers pass the path as it was stored. The cast skips
// the "All Folders" row.
FolderTreeItem* MediaExplorerFolderList::rootRow (const juce::String& path) const
{
    for (int i = 0; i < root.getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<FolderTreeItem*> (root.getSubItem (i)); item != nullptr && item->path == path)
            return item;

    return nullptr;
}

bool MediaExplorerFolderList::addFolder (const juce::String& text)
{
    const auto path = MediaFiles::parseFolder (text);

    if (path.isEmpty())
        return false;

    for (const auto& existing : rootFolders)
        if (samePath (existing, path))
            return false;

    root.addSubItem (new FolderTreeItem (path, true, &itemSelected, &folderCounts));
    rootFolders.push_back (path);
    // Runs after the row was added, since the rule counts the rows present.
    applyAllFoldersRule();
    return true;
}

bool MediaExplorerFolderList::removeRoot (const juce::String& path)
{
    auto* row = rootRow (path);

    if (row == nullptr)
        return false;

    root.removeSubItem (row->getIndexInParent(), true);
    rootFolders.erase (std::remove (rootFolders.begin(), rootFolders.end(), path), rootFolders.end());
    applyAllFoldersRule();
    return true;
}

void MediaExplorerFolderList::applyAllFoldersRule()
{
    // Counts real roots only. Adding a second root gives 2 - 0 = 2 and inserts the extra row at
    // index 0; removing one again leaves 2 - 1 = 1 and takes it away.
    const int n = root.getNumSubItems() - (hasAllFoldersItem ? 1 : 0);

    if (n >= 2 && ! hasAllFoldersItem)
    {
        root.addSubItem (new AllFoldersTreeItem (&itemSelected, &folderCounts), 0);
        hasAllFoldersItem = true;
    }
    else if (n <= 1 && hasAllFoldersItem)
    {
        root.removeSubItem (0, true);
        hasAllFoldersItem = false;
    }
}

juce::String MediaExplorerFolderList::getSelectedPath() const
{
    auto* item = tree.getSelectedItem (0);

    // With nothing selected the item is null, both casts give null, and the result is empty.
    if (dynamic_cast<AllFoldersTreeItem*> (item) != nullptr)
        return MediaFiles::allFoldersKey;

    if (auto* folder = dynamic_cast<FolderTreeItem*> (item))
        return folder->path;

    return {};
}

juce::String MediaExplorerFolderList::getSelectedRootPath() const
{
    auto* item = tree.getSelectedItem (0);

    // Climbs until the item sits directly under the hidden root: a sub-folder ends at its root
    // row, "All Folders" stops at once and then fails the cast below.
    while (item != nullptr && item->getParentItem() != &root)
        item = item->getParentItem();

    if (auto* folder = dynamic_cast<FolderTreeItem*> (item))
        return folder->path;

    return {};
}

bool MediaExplorerFolderList::isRootSelected() const
{
    auto* folder = dynamic_cast<FolderTreeItem*> (tree.getSelectedItem (0));
    return folder != nullptr && folder->isRoot;
}

bool MediaExplorerFolderList::selectRoot (const juce::String& path)
{
    auto* row = rootRow (path);

    if (row == nullptr)
        return false;

    // The second argument deselects the other rows.
    row->setSelected (true, true);
    tree.scrollToKeepItemVisible (row);
    return true;
}

void MediaExplorerFolderList::clearSelection()
{
    // Every row points at this one function object, so emptying it silences them all at once. It
    // has to be put back afterwards, or later selections would go unreported.
    const auto forward = std::exchange (itemSelected, nullptr);
    tree.clearSelectedItems();
    itemSelected = forward;
}

void MediaExplorerFolderList::setCount (const juce::String& key, int count)
{
    folderCounts[key] = count;
    tree.repaint();
}

void MediaExplorerFolderList::forgetCount (const juce::String& key)
{
    folderCounts.erase (key);
    tree.repaint();
}

void MediaExplorerFolderList::clearCounts()
{
    folderCounts.clear();
    tree.repaint();
}

//==============================================================================
void MediaExplorerFolderList::mouseDrag (const juce::MouseEvent& e)
{
    // One press reports at most one drag, and only from 5 px on, so a slightly shaky click stays a
    // click.
    if (dragStarted || juce::roundToInt (e.getDistanceFromDragStart()) < 5)
        return;

    // The event may come from a component nested in the tree, hence the conversion. The press
    // position is used, so the row where the drag began counts, not the one now under the pointer.
    const auto inTree = e.getEventRelativeTo (&tree).getMouseDownPosition();
    auto* item = tree.getItemAt (inTree.y);
    juce::String key;

    if (dynamic_cast<AllFoldersTreeItem*> (item) != nullptr)
        key = MediaFiles::allFoldersKey;
    else if (auto* folder = dynamic_cast<FolderTreeItem*> (item))
        key = folder->path;

    if (key.isNotEmpty() && onFolderDrag)
    {
        dragStarted = true;
        onFolderDrag (key);
    }
}

void MediaExplorerFolderList::mouseUp (const juce::MouseEvent&)
{
    dragStarted = false;
}

void MediaExplorerFolderList::paint (juce::Graphics& g)
{
    // The component is declared opaque and so must cover its whole area; the tree's transparent
    // background lets this colour show through.
    g.fillAll (theme().background (3));
}

void MediaExplorerFolderList::resized()
{
    tree.setBounds (getLocalBounds());
}
