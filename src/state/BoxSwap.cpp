/*
 * Replaces model boxes in two passes. The first checks every id and collects its page array, so a
 * bad id returns before anything changes; the second swaps the new objects in under both locks.
 */
#include "state/BoxSwap.h"

#include "state/BoxObjects.h"
#include "state/Context.h"
#include "state/Ids.h"

namespace BoxSwap
{
bool setBoxes (Context& context, const std::vector<std::pair<int, juce::var>>& boxes)
{
    std::vector<juce::Array<juce::var>*> pages;

    for (const auto& [id, box] : boxes)
    {
        auto* page = BoxObjects::isBoxId (id) ? context.data[id_pages][BoxObjects::pageOfBox (id)].getArray() : nullptr;

        if (page == nullptr || BoxObjects::padOfBox (id) >= page->size())
            return false;

        pages.push_back (page);
    }

    // Sized before the locks: under them each new object only trades places with the old one.
    std::vector<juce::var> replaced;
    replaced.reserve (boxes.size());

    for (const auto& entry : boxes)
        replaced.push_back (entry.second);

    {
        const juce::ScopedLock runs (context.runsLock);
        const juce::ScopedLock samples (context.sampleLock);

        // If an id occurs twice, the later entry wins. The old objects end up in replaced, which
        // outlives this block, so they are released after the locks.
        for (size_t i = 0; i < boxes.size(); ++i)
            std::swap (pages[i]->getReference (BoxObjects::padOfBox (boxes[i].first)), replaced[i]);
    }

    return true;
}
}
