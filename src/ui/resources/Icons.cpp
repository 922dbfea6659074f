#include "ui/resources/Icons.h"

namespace kv
{
namespace
{
    const std::vector<juce::Path>& sharedPaths()
    {
        static const std::vector<juce::Path> paths = Icons::buildPaths();
        return paths;
    }
} // namespace

Icons::Icons() : paths (sharedPaths())
{
}

Icons& Icons::getInstance()
{
    static Icons instance;
    return instance;
}

std::vector<juce::Path> Icons::buildPaths()
{
    std::vector<juce::Path> result;
    result.reserve (allIconsData.size());

    for (const auto& icon : allIconsData)
    {
        juce::Path path;

        if (icon.pathData != nullptr && icon.size > 0)
            path.loadPathFromData (icon.pathData, (size_t) icon.size);

        result.push_back (std::move (path));
    }

    return result;
}

juce::Path Icons::getIconBox (int index, float x, float y, float w, float h) const
{
    if (index < 0 || (size_t) index >= paths.size())
        return paths.empty() ? juce::Path() : paths.front();

    return fitIntoBox (paths[(size_t) index], x, y, w, h);
}

juce::Path Icons::fitIntoBox (juce::Path path, float x, float y, float w, float h)
{
    const auto bounds = path.getBounds();
    const auto xMin = bounds.getX(), yMin = bounds.getY();
    const auto bw = bounds.getWidth(), bh = bounds.getHeight();

    if (w <= 0.0f || h <= 0.0f || bw <= 0.0f || bh <= 0.0f)
        return path;

    const auto ratio = bh / bw;
    const auto newW = ratio > h / w ? h / ratio : w;
    const auto newH = ratio > h / w ? h : w * ratio;
    const auto sx = newW / bw;
    const auto sy = newH / bh;
    const auto cx = x + w * 0.5f;
    const auto cy = y + h * 0.5f;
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
