/*
 * Carries out the grid's edit commands on the boxes of the current page. Modal events enter at
 * handleModal, and edit commands go on through handleEdit to one method each. Selection and
 * clipboard live in the Context, the highlighted pads in the marks; copy, cut, preview and paste
 * meet only through that state, and copiedFromCut tells a paste whether it moves boxes or
 * duplicates them. Commands that change boxes take the undo point first, then change the model,
 * clear the selection, announce the change and refresh the grid.
 */
#include "ui/main/PageEditCommands.h"

#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "state/BoxObjects.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/SafeJson.h"

namespace
{
    constexpr int missingType = 100;   // a box without "type" counts as occupied

    int typeOf (const juce::var& box)
    {
        return BoxObjects::getInt (box, id_type, missingType);
    }
}

PageEditCommands::PageEditCommands (Context& c, GridLoader& l, SamplePlayerProcessor* samples, LoopPlayerProcessor* loops,
                                    GridMarks m, GridHooks& hooks)
    : converter (c, l, hooks), context (c), loader (l), samplePlayer (samples), loopPlayer (loops), marks (m)
{
}

void PageEditCommands::handleModal (ModalTypes type, const juce::var& payload)
{
    if (type == ModalTypes::settingsApplied)
        launchpadType = SafeJson::toInt (context.settings.getProperty (id_launchpadType, 1));
    else if (type == ModalTypes::pageEditorClose)
        deselect();
    else if (type == ModalTypes::editCommand)
        handleEdit (BoxObjects::getInt (payload, id_msg, 0));
}

void PageEditCommands::handleEdit (int message)
{
    // A payload without a message arrives as 0 and, like 8 and 9, ends in the default branch
    // without effect.
    switch (message)
    {
        case 1:  deselect(); break;
        case 2:  copy(); break;
        case 3:  cut(); break;
        case 4:  paste(); break;
        case 5:  deleteSelected(); break;
        case 6:  showPastePreview(); break;
        case 7:  hidePastePreview(); break;
        case 10: converter.convertSelectedTempo(); break;
        case 11: converter.convertTempoAll(); break;
        default: break;
    }
}

//==============================================================================
int PageEditCommands::currentPage() const
{
    return SafeJson::toInt (context.settings.getProperty (id_pageNo, 0));
}

void PageEditCommands::clearSelection()
{
    context.selectionActive = false;
    context.selStartCol = context.selStartRow = context.selEndCol = context.selEndRow = -1;
    marks.editedBox = -1;
    marks.pressedPads.clear();
    marks.rectangleDrag = false;
}

void PageEditCommands::postProjectChanged()
{
    context.modalEvents.next (ModalTypes::projectChanged);
}

void PageEditCommands::publishModelChanged()
{
    context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::modelChanged, 0, 0, 0 });
}

void PageEditCommands::refresh()
{
    if (refreshGrid)
        refreshGrid();
}

bool PageEditCommands::clipboardFits() const
{
    // The spans are last cell minus first, hence the + 1: spans 1 and 2 describe 2 x 3 cells and
    // need 6 boxes. An empty clipboard with spans 0 fails too, as 0 is not 1.
    return (int) context.copiedBoxes.size() == (context.copySpanX + 1) * (context.copySpanY + 1);
}

//==============================================================================
void PageEditCommands::deselect()
{
    clearSelection();
    postProjectChanged();
    refresh();
}

void PageEditCommands::copy()
{
    // Reset before the selection check, so even a copy with nothing selected turns the next paste
    // into a duplicate instead of a move.
    context.copiedFromCut = false;

    if (! hasValidSelection (context))
        return;

    context.copySelection();
    clearSelection();
    postProjectChanged();
    refresh();
}

void PageEditCommands::cut()
{
    // The undo point must hold the boxes as they were, and delSelection takes none itself.
    context.saveState();
    context.copiedFromCut = true;

    if (hasValidSelection (context))
    {
        context.copySelection();
        refresh();
    }

    delSelection();
}

void PageEditCommands::deleteSelected()
{
    context.copiedFromCut = false;
    context.saveState();
    delSelection();
}

void PageEditCommands::stopBoxSample (const juce::var& box)
{
    stopBoxSample (samplePlayer, loopPlayer, box);
}

void PageEditCommands::stopBoxSample (SamplePlayerProcessor* samplePlayer, LoopPlayerProcessor* loopPlayer, const juce::var& box)
{
    const int id = BoxObjects::getInt (box, id_id, 0);

    if (! BoxObjects::isSoundType (BoxObjects::getType (box)) || id <= 0)
        return;

    if (samplePlayer != nullptr)
        samplePlayer->stopNow (id);

    // The group is stopped only when its current action plays this very box: with boxes 5 and 6 in
    // group 2 and 6 playing, deleting 5 leaves the group running.
    const int group = BoxObjects::getInt (box, id_group, 0);

    if (loopPlayer != nullptr && group >= 1 && group <= 8)
    {
        const auto action = loopPlayer->getCurrentAction (group);

        if (action.state == GroupAction::play && action.slotId == id)
            loopPlayer->stopGroupNow (group);
    }
}

void PageEditCommands::delSelection()
{
    if (! hasValidSelection (context))
        return;

    const int page = currentPage();
    // Selection ends are inclusive and clamped to the last pad, so a selection from column 6 to 9
    // visits columns 6 and 7.
    const auto forEachCell = [this] (auto&& fn)
    {
        for (int x = context.selStartCol; x <= std::min (7, context.selEndCol); ++x)
            for (int y = context.selStartRow; y <= std::min (7, context.selEndRow); ++y)
                fn (BoxObjects::padIndex (x, y));
    };

    // Voices are stopped while the boxes are still in the model, because stopBoxSample reads type,
    // id and group from them. The ids are collected so that one clearBoxes call empties every
    // cell.
    std::vector<int> cleared;
    forEachCell ([&] (int pad) { stopBoxSample (BoxObjects::getBox (context.data, page, pad)); });
    forEachCell ([&] (int pad) { cleared.push_back (BoxObjects::boxId (page, pad)); });
    context.clearBoxes (cleared);

    // The selection may go only now, since forEachCell reads it. Likewise samples and buffers
    // count as unused only after their boxes are cleared.
    clearSelection();
    postProjectChanged();
    context.removeUnusedSamples();
    context.removeUnusedBuffers();
    publishModelChanged();
    refresh();
}

//==============================================================================
void PageEditCommands::showPastePreview()
{
    if (context.copiedBoxes.empty() || ! context.selectionActive)
        return;

    marks.dropAllowed = true;
    marks.dropClipped = false;

    const int page = currentPage();
    size_t n = 0;

    // The clipboard is stored column by column: with copySpanY 2, column 1 starts at n = 3. As n
    // advances in the loop header, cells skipped by continue still use up their box and the rest
    // stay aligned.
    for (int i = 0; i <= context.copySpanX; ++i)
    {
        for (int j = 0; j <= context.copySpanY; ++j, ++n)
        {
            if (n >= context.copiedBoxes.size())
                break;

            const int x = context.selStartCol + i, y = context.selStartRow + j;

            if (x > 7 || y > 7)
            {
                // A box beyond the edge marks the drop as clipped but does not forbid it; paste
                // leaves such boxes out.
                marks.dropClipped = true;
                continue;
            }

            // An empty clipboard cell writes nothing, so it is not highlighted and may lie over an
            // occupied pad.
            if (typeOf (context.copiedBoxes[n]) == 0)
                continue;

            const int pad = BoxObjects::padIndex (x, y);
            marks.pressedPads.push_back (pad);

            if (typeOf (BoxObjects::getBox (context.data, page, pad)) != 0)
                marks.dropAllowed = false;
        }
    }

    refresh();
}

void PageEditCommands::hidePastePreview()
{
    marks.pressedPads.clear();
    // Lifts the preview's veto; from here on the check of the target cells inside paste decides.
    marks.dropAllowed = true;
    refresh();
}

void PageEditCommands::paste()
{
    if (marks.dropAllowed)
        context.saveState();

    if (! hasValidSelection (context) || ! marks.dropAllowed)
        return;

    const int page = currentPage();
    const int x0 = context.selStartCol, y0 = context.selStartRow;

    // Targets are gathered before anything is written, so a single occupied cell rejects the whole
    // paste and never leaves half of it behind.
    struct Placement { int pad; juce::var box; };
    std::vector<Placement> placements;
    bool blocked = false;

    if (clipboardFits())
    {
        size_t n = 0;

        for (int i = 0; i <= context.copySpanX; ++i)
        {
            for (int j = 0; j <= context.copySpanY; ++j, ++n)
            {
                const int x = x0 + i, y = y0 + j;

                if (x > 7 || y > 7 || typeOf (context.copiedBoxes[n]) == 0)
                    continue;

                const int pad = BoxObjects::padIndex (x, y);

                // The cell may have filled since the preview, or no preview was shown.
                if (typeOf (BoxObjects::getBox (context.data, page, pad)) != 0)
                    blocked = true;

                placements.push_back ({ pad, context.copiedBoxes[n] });
            }
        }
    }
    else
    {
        blocked = true;
    }

    if (! blocked)
    {
        Context::IdPairs renames;
        Context::BoxPlacements pasted;
        juce::Array<juce::var> toLoad;

        for (const auto& p : placements)
        {
            // A deep copy, because the id is rewritten below: the clipboard keeps its original ids
            // and can be pasted again.
            auto copy = p.box.clone();
            const int newId = BoxObjects::boxId (page, p.pad);

            if (BoxObjects::isSoundType (typeOf (copy)))
            {
                // Pairs the old id with the new one, and so has to run before the id is
                // overwritten.
                if (context.copiedFromCut)
                    renames.emplace_back (BoxObjects::getInt (copy, id_id, 0), newId);

                if (auto* object = copy.getDynamicObject())
                    object->setProperty (id_id, newId);

                toLoad.add (copy);
            }

            pasted.emplace_back (newId, copy);
        }

        // A paste after a cut moves the boxes: choke lists and the arrangement follow them.
        context.putBoxes (pasted, context.copiedFromCut ? renames : Context::IdPairs {});
        // A cut is moved once; pasting the same clipboard again makes duplicates and passes no
        // renames.
        context.copiedFromCut = false;

        // Loading starts only after all pasted boxes are in the model under their new ids.
        for (const auto& box : toLoad)
            loader.loadBox (box);
    }

    // A blocked paste gets here as well and loses its selection, though no box was changed.
    clearSelection();
    postProjectChanged();
    publishModelChanged();
    refresh();
}
