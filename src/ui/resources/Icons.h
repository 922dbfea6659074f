#pragma once

#include "ui/resources/IconIds.h"
#include "ui/resources/IconTable.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kv
{

/** The icon registry: one ready path per row of the icon table, and the fit of any icon into a
    box, proportions kept and centred.

    Each path is parsed when it is first asked for, once, and shared read-only by the registry
    of getInstance() and by every object of a class that derives from Icons; constructing one
    costs nothing. Any thread may read; in practice the users are message-thread code. */
class Icons
{
public:
    Icons();

    /** The shared registry, made by the first call. */
    static Icons& getInstance();

    /** The outline of table row `index` scaled and centred into (x, y, w, h): it spans the
        box along one axis and is centred along the other. An index outside the table gives
        row 0's empty outline unfitted; a box or outline without width or height gives the
        outline as stored. */
    juce::Path getIconBox (int index, float x, float y, float w, float h) const;
    juce::Path getIconBox (Icon icon, float x, float y, float w, float h) const;

    /** Fills the fitted icon with the context's current fill, transform and clip; sets no
        colour, so the context is unchanged afterwards. */
    void paintIcon (juce::Graphics& g, Icon icon, float x, float y, float w, float h) const;

    /** The number of rows of allIconsData. */
    static int getNumIcons() noexcept;

    /** The stored outline of row `index` of allIconsData, parsed by the first call for that row
        and never changed after; row 0's empty outline for an index outside the table. */
    const juce::Path& getPath (int index) const;

    /** `path` scaled and centred into (x, y, w, h) by its bounds, in single precision; unchanged
        when the box or the path's bounds have no width or height. */
    static juce::Path fitIntoBox (juce::Path path, float x, float y, float w, float h);

    /** Parses table row `index` into a new path (what the shared path is built from); an empty
        path for an index outside the table. */
    static juce::Path parsePath (int index);

    /** Parses the whole table into a new set of paths, in row order. */
    static std::vector<juce::Path> buildPaths();
};

} // namespace kv
