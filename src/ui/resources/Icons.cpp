/*
 * Turns the rows of the icon table into paths, caches them and fits them into boxes. Painting asks
 * for a fitted copy, which takes the shared outline from getPath, which parses the row on its
 * first request. The cache is common to all Icons objects, which hold no state themselves.
 */
#include "ui/resources/Icons.h"

#include <memory>
#include <mutex>

namespace kv
{
namespace
{
    struct SharedPaths
    {
        // Sized in full at once and never resized, so references handed out by getPath stay valid.
        std::vector<juce::Path> paths = std::vector<juce::Path> (allIconsData.size());
        // A once_flag can be neither copied nor moved, hence a plain array rather than a growing
        // vector.
        std::unique_ptr<std::once_flag[]> parsed = std::make_unique<std::once_flag[]> (allIconsData.size());
    };

    SharedPaths& sharedPaths()
    {
        static SharedPaths shared;
        return shared;
    }
} // namespace

Icons::Icons() = default;

Icons& Icons::getInstance()
{
    static Icons instance;
    return instance;
}

int Icons::getNumIcons() noexcept
{
    return (int) allIconsData.size();
}

juce::Path Icons::parsePath (int index)
{
    juce::Path path;

    if (index < 0 || index >= getNumIcons())
        return path;

    const auto& icon = allIconsData[(size_t) index];

    if (icon.pathData != nullptr && icon.size > 0)
        path.loadPathFromData (icon.pathData, (size_t) icon.size);

    return path;
}

std::vector<juce::Path> Icons::buildPaths()
{
    std::vector<juce::Path> result;
    result.reserve (allIconsData.size());

    for (int i = 0; i < getNumIcons(); ++i)
        result.push_back (parsePath (i));

    return result;
}

const juce::Path& Icons::getPath (int index) const
{
    auto& shared = sharedPaths();

    if (index < 0 || index >= getNumIcons())
        index = 0;

    // With an empty table even row 0 is missing, so this must come before the flags are touched.
    if (shared.paths.empty())
    {
        static const juce::Path none;
        return none;
    }

    // Threads asking for the same row wait until its path is complete; other rows aren't held up.
    std::call_once (shared.parsed[(size_t) index], [&shared, index] { shared.paths[(size_t) index] = parsePath (index); });
    return shared.paths[(size_t) index];
}

juce::Path Icons::getIconBox (int index, float x, float y, float w, float h) const
{
    if (index < 0 || index >= getNumIcons())
        return getPath (0);

    return fitIntoBox (getPath (index), x, y, w, h);
}

juce::Path Icons::fitIntoBox (juce::Path path, float x, float y, float w, float h)
{
    const auto bounds = path.getBounds();
    const auto xMin = bounds.getX(), yMin = bounds.getY();
    const auto bw = bounds.getWidth(), bh = bounds.getHeight();

    if (w <= 0.0f || h <= 0.0f || bw <= 0.0f || bh <= 0.0f)
        return path;

    const auto ratio = bh / bw;
    // The tighter side decides: a 10 x 20 outline in a 40 x 40 box has ratio 2 > 1, so it becomes
    // 20 x 40.
    const auto newW = ratio > h / w ? h / ratio : w;
    const auto newH = ratio > h / w ? h : w * ratio;
    const auto sx = newW / bw;
    const auto sy = newH / bh;
    const auto cx = x + w * 0.5f;
    const auto cy = y + h * 0.5f;
    // Moves the outline's centre to the origin, scales it, then shifts it to the box's centre.
    const auto tx = (bw * -0.5f - xMin) * sx + cx;
    const auto ty = (bh * -0.5f - yMin) * sy + cy;

    path.applyTransform (juce::AffineTransform (sx, 0.0f, tx, 0.0f, sy, ty));
    return path;
}

juce::Path Icons::getIconBox (Icon icon, float x, float y, float w, float h) const
{
    return getIconBox (static_cast<int> (icon), x, y, w, h);
}

void Icons::paintIcon (juce::Graphics& g, Icon icon, float x, float y, float w, float h) const
{
    if (g.getClipBounds().isEmpty())
        return;

    const auto path = getIconBox (icon, x, y, w, h);

    if (! path.isEmpty())
        g.fillPath (path);
}

} // namespace kv
