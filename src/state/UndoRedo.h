#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Undo and redo stacks of whole project models, oldest first, newest last.

    An undo snapshot is a deep copy that shares no object with the live model.
    The models that undo and redo take off the live model are stored as they
    are: the Context drops its own reference at the same moment. Each stack
    keeps at most maxLevels entries, dropping the oldest first.

    Used on the message thread only.
*/
class UndoRedo
{
public:
    static constexpr int defaultLevels = 10;

    explicit UndoRedo (int levels = defaultLevels);

    /** Pushes a deep copy of the model onto the undo stack and empties the redo stack. */
    void saveState (const juce::var& model);

    /** Trims both stacks to maxLevels, dropping their oldest entries. */
    void checkLevels();

    /** Takes the newest undo entry off and pushes the current model onto the redo
        stack. Returns a void var and changes nothing when the undo stack is empty. */
    juce::var takeUndo (const juce::var& currentModel);

    /** The mirror image of takeUndo; the undo stack is not emptied. */
    juce::var takeRedo (const juce::var& currentModel);

    std::vector<juce::var> undoStack;
    std::vector<juce::var> redoStack;
    const int maxLevels;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoRedo)
};
