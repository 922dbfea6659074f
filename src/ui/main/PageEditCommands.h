#pragma once

#include "state/ModalEvents.h"
#include "ui/main/GridServices.h"
#include "ui/main/LoopTempoConverter.h"

#include <functional>

class Context;
class LoopPlayerProcessor;
class SamplePlayerProcessor;

/**
    The page edit commands of the pad grid: deselect, copy, cut, paste with its preview,
    delete, and the two loop tempo conversions. The grid's ModalEvents handler passes every
    command here on the message thread.

    Paste checks the target cells again when it runs, so an occupied cell is never
    overwritten, also by a paste from the keyboard after the preview was hidden.
*/
class PageEditCommands
{
public:
    PageEditCommands (Context& context, GridLoader& loader, SamplePlayerProcessor* samplePlayer,
                      LoopPlayerProcessor* loopPlayer, GridMarks marks, GridHooks& hooks);

    /** ModalTypes::settingsApplied, ModalTypes::pageEditorClose and ModalTypes::editCommand. */
    void handleModal (ModalTypes type, const juce::var& payload);

    /** One EditMessage value; values outside 1 to 11 are ignored. */
    void handleEdit (int message);

    void deselect();
    void copy();
    void cut();
    void paste();
    void deleteSelected();
    void showPastePreview();
    void hidePastePreview();

    /** Empties the selected cells, stopping their voices; the caller takes the undo point. */
    void delSelection();

    /** Silences a sample or loop box's own voice at once and idles its loop group when
        the group plays this box. */
    void stopBoxSample (const juce::var& box);
    static void stopBoxSample (SamplePlayerProcessor* samplePlayer, LoopPlayerProcessor* loopPlayer, const juce::var& box);

    /** The grid's "launchpadType", stored on settings applied. */
    int launchpadType = 1;

    /** Grid refresh (every media box and a repaint). */
    std::function<void()> refreshGrid;

    LoopTempoConverter converter;

private:
    void clearSelection();
    void postProjectChanged();
    void publishModelChanged();
    void refresh();
    int currentPage() const;
    bool clipboardFits() const;

    Context& context;
    GridLoader& loader;
    SamplePlayerProcessor* samplePlayer;
    LoopPlayerProcessor* loopPlayer;
    GridMarks marks;

    JUCE_DECLARE_NON_COPYABLE (PageEditCommands)
};
