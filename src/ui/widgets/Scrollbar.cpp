/*
 * Maps a scroll position in content units to a thumb on a vertical track, and back again. calcSize
 * derives the thumb's length, limits and travel from the owner's sizes; the setters and the mouse
 * handlers rely on those values, so it must run after a size changes. Page clicks and thumb drags
 * report through onScroll, while setPosition stays silent. paint picks the record for the idle,
 * hovered or dragged state.
 */
#include "ui/widgets/Scrollbar.h"

namespace kv
{

Scrollbar::Scrollbar (Theme::ScrollbarVariant v)
    : themes (&Themes::getInstance()),
      theme (&themes->getCurrent()),
      variant (v),
      props (&theme->scrollbars[v][0])
{
    lastThemeId = theme->themeId;
    thumbPosition = props->padding;
}

float Scrollbar::thumbPositionFor (float scrollPosition) const noexcept
{
    const auto pad = props->padding;

    // Content that fits pins the thumb to the top, and equal sizes don't reach the division by
    // zero below.
    if (contentSize <= visibleSize)
        return pad;

    // The upper limit is raised to thumbMin because a track shorter than the thumb puts thumbMax
    // below it, which would invert the range.
    return juce::jlimit (thumbMin, std::max (thumbMin, thumbMax),
                         scrollPosition / (contentSize - visibleSize) * thumbTravel + pad);
}

void Scrollbar::calcSize()
{
    const auto h = (float) getHeight();
    const auto pad = props->padding;

    scrollable = h != 0.0f && contentSize != 0.0f && visibleSize != 0.0f && contentSize > visibleSize;

    const auto track = h - 2.0f * pad;
    // Example with height 104, padding 2, content 400 and view 100: track 100, thumb 25, travel
    // 75, so position 150 puts the thumb at 39.5.
    thumbLength = contentSize <= visibleSize ? track : std::max (10.0f, visibleSize / contentSize * track);
    thumbMin = pad;
    thumbMax = h - thumbLength - pad;
    thumbTravel = track - thumbLength;
    maxPosition = contentSize - visibleSize;
    thumbPosition = thumbPositionFor (position);
    repaint();
}

void Scrollbar::setPosition (float newPosition)
{
    newPosition = juce::jlimit (0.0f, std::max (0.0f, maxPosition), newPosition);

    if (newPosition == position)
        return;

    position = newPosition;
    thumbPosition = thumbPositionFor (position);
    lastReportedThumb = thumbPosition;
    repaint();
}

void Scrollbar::moveTo (float newPosition)
{
    newPosition = juce::jlimit (0.0f, std::max (0.0f, maxPosition), newPosition);

    if (newPosition == position)
    {
        repaint();
        return;
    }

    position = newPosition;
    thumbPosition = thumbPositionFor (position);
    lastReportedThumb = thumbPosition;

    if (onScroll)
        onScroll (position);

    repaint();
}

void Scrollbar::mouseEnter (const juce::MouseEvent&)
{
    over = true;
    repaint();
}

void Scrollbar::mouseExit (const juce::MouseEvent&)
{
    over = false;
    repaint();
}

void Scrollbar::mouseDown (const juce::MouseEvent& e)
{
    if (! scrollable)
        return;

    const auto y = (float) roundHalfAway (e.position.y);

    if (y >= thumbPosition && y < thumbPosition + thumbLength)
    {
        dragging = true;
        // Keeps the grabbed point of the thumb under the mouse, so the thumb doesn't jump when the
        // drag starts.
        dragOffset = y - thumbPosition;
        lastReportedThumb = thumbPosition;
        repaint();
        return;
    }

    if (y < thumbPosition)
        moveTo (std::max (0.0f, position - visibleSize));
    else
        moveTo (std::min (maxPosition, position + visibleSize));
}

void Scrollbar::mouseDrag (const juce::MouseEvent& e)
{
    // A track no longer than the thumb has no travel to map onto the content.
    if (! scrollable || ! dragging || ! onScroll || thumbTravel <= 0.0f)
        return;

    thumbPosition = juce::jlimit (thumbMin, thumbMax, (float) e.getPosition().y - dragOffset);
    // The inverse of thumbPositionFor: with the thumb at 39.5, padding 2, travel 75 and 300 units
    // of hidden content, the position is 150.
    position = (contentSize - visibleSize) * (thumbPosition - props->padding) / thumbTravel;

    if (thumbPosition == lastReportedThumb)
        return;

    lastReportedThumb = thumbPosition;
    onScroll (position);
    repaint();
}

void Scrollbar::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repaint();
}

void Scrollbar::resized()
{
    calcSize();
}

void Scrollbar::paint (juce::Graphics& g)
{
    state = dragging ? 2 : (over ? 1 : 0);
    auto& t = themes->getCurrent();
    const auto* record = &t.scrollbars[variant][state];

    // Padding may differ between records, so a new one needs new thumb geometry; the repaint that
    // calcSize requests then finds the record unchanged.
    if (t.themeId != lastThemeId || record != props)
    {
        props = record;
        theme = &t;
        lastThemeId = t.themeId;
        calcSize();
    }

    const auto& p = *props;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (fillBackground)
        fillThemeBackground (g, *theme, backgroundIndex, getLocalBounds());

    if (p.drawTrack)
        standardRect (g, 0.0f, 0.0f, w, h, p.trackBorderWidth, p.trackCornerRadius, p.trackColour, p.trackBorderColour);

    if (thumbLength >= 1.0f)
        standardRect (g, p.padding, thumbPosition, w - 2.0f * p.padding, thumbLength, p.thumbBorderWidth,
                      p.thumbCornerRadius, p.thumbColour, p.thumbBorderColour);
}

} // namespace kv
