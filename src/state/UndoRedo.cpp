/*
 * Undo and redo are the same step with the stacks swapped: take() moves the newest entry out of
 * one and puts the current model on the other.
 */
#include "state/UndoRedo.h"

namespace
{
void trim (std::vector<juce::var>& stack, int maxLevels)
{
    // With 12 entries and a limit of 10, the first two go; a negative limit counts as 0.
    const auto limit = (size_t) juce::jmax (0, maxLevels);

    if (stack.size() > limit)
        stack.erase (stack.begin(), stack.begin() + (std::ptrdiff_t) (stack.size() - limit));
}

juce::var take (std::vector<juce::var>& from, std::vector<juce::var>& to, const juce::var& currentModel)
{
    if (from.empty())
        return {};

    auto entry = std::move (from.back());
    from.pop_back();
    to.push_back (currentModel);
    return entry;
}
} // namespace

UndoRedo::UndoRedo (int levels)
    : maxLevels (levels)
{
}

void UndoRedo::saveState (const juce::var& model)
{
    // Without the clone, later edits to the live model would change the snapshot too.
    undoStack.push_back (model.clone());
    redoStack.clear();
    checkLevels();
}

void UndoRedo::checkLevels()
{
    trim (undoStack, maxLevels);
    trim (redoStack, maxLevels);
}

juce::var UndoRedo::takeUndo (const juce::var& currentModel)
{
    auto entry = take (undoStack, redoStack, currentModel);

    if (! entry.isVoid())
        checkLevels();

    return entry;
}

juce::var UndoRedo::takeRedo (const juce::var& currentModel)
{
    auto entry = take (redoStack, undoStack, currentModel);

    if (! entry.isVoid())
        checkLevels();

    return entry;
}
