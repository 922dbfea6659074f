/*
 * Covers the parent with a dimmed layer that fades in, showing a turning wheel above a box with a
 * title and an optional text. show starts two timers, one for the wheel and one for the layer; the
 * latter raises the opacity and turns needsRepaint into a repaint, and hide resets both for the
 * next fade. Because the layer lies over its siblings, file drags reach it first: it finds the
 * drop target underneath and passes on enter, move, exit and drop in that target's coordinates.
 */
#include "ui/widgets/Spinner.h"

#include <utility>

namespace kv
{

namespace
{
juce::FileDragAndDropTarget* fileTargetOf (juce::Component* c)
{
    // The cast gives nullptr for a null component too, so callers can pass an empty
    // fileDragTarget.
    return dynamic_cast<juce::FileDragAndDropTarget*> (c);
}

// True when `c` or a component inside it is a file drop target interested in `files`.
bool holdsTargetFor (juce::Component& c, const juce::StringArray& files)
{
    // A hidden component rules out everything inside it, since its children can't be seen either.
    if (! c.isVisible())
        return false;

    if (auto* target = fileTargetOf (&c); target != nullptr && target->isInterestedInFileDrag (files))
        return true;

    for (auto* child : c.getChildren())
        if (holdsTargetFor (*child, files))
            return true;

    return false;
}
} // namespace

Spinner::Spinner()
    : themes (&Themes::getInstance()),
      theme (&themes->getCurrent())
{
    updateThemeIfNeeded();
    addAndMakeVisible (wheel);
    setVisible (false);
}

Spinner::~Spinner()
{
    stopTimer();
}

void Spinner::updateThemeIfNeeded()
{
    theme = &themes->getCurrent();

    if (theme->themeId == lastThemeId)
        return;

    lastThemeId = theme->themeId;
    props = &theme->spinners[variant];
}

void Spinner::measureBox()
{
    const auto titleFont = props != nullptr ? props->titleFont : juce::Font (16.0f, juce::Font::bold);
    const auto textFont = props != nullptr ? props->textFont : juce::Font (14.0f);
    const auto wT = (int) getTextWidth (title, titleFont);
    const auto wM = (int) getTextWidth (text, textFont);
    const auto m = std::max (wT, wM);
    // Example: widths of 83.6 and 120.2 are cut to 83 and 120, giving a box of 140 and a half
    // width of 70. With no width to show the box is 0, and paint leaves it out.
    boxWidth = m > 0 ? m + 20 : 0;
    halfBoxWidth = boxWidth / 2;
}

void Spinner::updateText (juce::String newTitle, juce::String newText)
{
    title = std::move (newTitle);
    text = std::move (newText);
    centreX = getWidth() / 2;
    centreY = getHeight() / 2;
    hasText = text.isNotEmpty();
    measureBox();
}

void Spinner::placeWheel()
{
    // In a 400 x 300 layer the wheel covers x 176 to 224 and y 96 to 144, which leaves 9 pixels to
    // the box that paint starts at y 153.
    wheel.setBounds (centreX - 24, centreY - 54, 48, 48);
    wheel.updateGeometry();
}

void Spinner::show (const juce::String& newTitle, const juce::String& message)
{
    // A second call swaps the texts without restarting the fade; the running timer picks up the
    // repaint.
    if (shown)
    {
        updateText (newTitle, message);
        needsRepaint = true;
        return;
    }

    shown = true;
    updateText (newTitle, message);
    setVisible (true);
    placeWheel();
    wheel.alpha = 0.0f;
    wheel.startTimer (40);
    startTimer (50);
}

void Spinner::hide()
{
    if (! shown)
        return;

    shown = false;
    stopTimer();
    setVisible (false);
    // Without these resets the next show would start at full opacity instead of fading in.
    tickCount = 0;
    opacity = 0.0f;
    wheel.stopTimer();
    wheel.alpha = 0.5f;
}

void Spinner::resized()
{
    const auto area = getParentComponent() != nullptr ? getParentComponent()->getLocalBounds() : getLocalBounds();
    // A size change here calls resized again from within; that nested call finds the bounds
    // already right, so the recursion ends.
    setBounds (area.withZeroOrigin());

    centreX = getWidth() / 2;
    centreY = getHeight() / 2;
    measureBox();
    placeWheel();

    // The wheel only turns while the spinner is shown.
    if (shown)
        wheel.startTimer (40);

    needsRepaint = true;
}

void Spinner::timerCallback()
{
    if (opacity < 1.0f)
    {
        const auto n = tickCount++;
        // The first two ticks (n = 0 and 1) stay at 0, n = 2 gives 0.2 and n = 6 reaches 1, so the
        // fade takes seven ticks of 50 ms, about 350 ms.
        opacity = juce::jlimit (0.0f, 1.0f, (float) (n - 1) / 5.0f);
        needsRepaint = true;
        wheel.alpha = opacity;
    }

    if (needsRepaint)
    {
        repaint();
        needsRepaint = false;
    }
}

void Spinner::paint (juce::Graphics& g)
{
    updateThemeIfNeeded();

    if (props == nullptr)
        return;

    const auto& p = *props;
    // The dimming scales the colour's own alpha, whereas the box and its texts have theirs
    // replaced by the opacity: 0.4 becomes 102 of 255.
    g.setColour (p.dimColour.withMultipliedAlpha (opacity));
    g.fillAll();

    if (boxWidth <= 0)
        return;

    const auto x = (float) (centreX - halfBoxWidth);
    const auto a = opacity <= 0.0f ? (juce::uint8) 0 : opacity >= 1.0f ? (juce::uint8) 0xff
                                                                       : (juce::uint8) roundHalfAway (255.0f * opacity);
    const auto w = (float) boxWidth;

    g.setColour (p.boxColour.withAlpha (a));
    // Without a text the box ends at 33 pixels below the centre instead of 53, as the second line
    // starts at 30.
    g.fillRect (x, (float) centreY + 3.0f, w, hasText ? 50.0f : 30.0f);

    g.setColour (p.titleColour.withAlpha (a));
    g.setFont (p.titleFont);
    g.drawText (title, juce::Rectangle<float> (x, (float) centreY + 10.0f, w, p.titleFont.getHeight()),
                juce::Justification::centredTop, true);

    if (hasText)
    {
        g.setColour (p.textColour.withAlpha (a));
        g.setFont (p.textFont);
        g.drawText (text, juce::Rectangle<float> (x, (float) centreY + 30.0f, w, p.textFont.getHeight()),
                    juce::Justification::centredTop, true);
    }
}

//==============================================================================
juce::Component* Spinner::coveredTargetAt (const juce::StringArray& files, juce::Point<int> position) const
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return nullptr;

    const auto inParent = parent->getLocalPoint (this, position);

    // The siblings below the spinner, the topmost first, as a click would find them without it.
    for (int i = parent->getIndexOfChildComponent (this); --i >= 0;)
    {
        auto* child = parent->getChildComponent (i);
        auto* hit = child->getComponentAt (child->getLocalPoint (parent, inParent));

        if (hit == nullptr)
            continue;

        // Climbs from the innermost component hit, so a label inside a drop area leads to the area
        // itself. The parent is left out because the spinner covers its children.
        for (auto* c = hit; c != nullptr && c != parent; c = c->getParentComponent())
            if (auto* target = fileTargetOf (c); target != nullptr && target->isInterestedInFileDrag (files))
                return c;

        // The topmost sibling hit decides: when it takes no files, a target hidden behind it
        // doesn't get them.
        return nullptr;
    }

    return nullptr;
}

bool Spinner::isInterestedInFileDrag (const juce::StringArray& files)
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return false;

    // No position is known at this stage, so one possible target anywhere below is enough;
    // coveredTargetAt later decides for the actual point.
    for (int i = parent->getIndexOfChildComponent (this); --i >= 0;)
        if (holdsTargetFor (*parent->getChildComponent (i), files))
            return true;

    return false;
}

void Spinner::followFileDrag (const juce::StringArray& files, juce::Point<int> position)
{
    auto* target = coveredTargetAt (files, position);

    // Crossing from one target to another sends an exit to the old one, then an enter to the new
    // one; moves follow while the target stays the same. Either side may be null, over an area
    // that takes no files.
    if (target != fileDragTarget.getComponent())
    {
        if (auto* left = fileTargetOf (fileDragTarget.getComponent()))
            left->fileDragExit (files);

        fileDragTarget = target;

        if (target != nullptr)
        {
            const auto local = target->getLocalPoint (this, position);
            fileTargetOf (target)->fileDragEnter (files, local.x, local.y);
        }

        return;
    }

    if (target != nullptr)
    {
        const auto local = target->getLocalPoint (this, position);
        fileTargetOf (target)->fileDragMove (files, local.x, local.y);
    }
}

void Spinner::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    followFileDrag (files, { x, y });
}

void Spinner::fileDragMove (const juce::StringArray& files, int x, int y)
{
    followFileDrag (files, { x, y });
}

void Spinner::fileDragExit (const juce::StringArray& files)
{
    // The stored target is cleared before it hears the exit, so a repeated exit has no one left to
    // tell.
    if (auto* left = fileTargetOf (std::exchange (fileDragTarget, nullptr).getComponent()))
        left->fileDragExit (files);
}

void Spinner::filesDropped (const juce::StringArray& files, int x, int y)
{
    // The target the drop lands on hears the drop, not an exit, as without the spinner.
    auto* target = coveredTargetAt (files, { x, y });

    // The drop point can lie on another component than the last move did; the earlier target then
    // still needs its exit.
    if (auto* last = fileDragTarget.getComponent(); last != nullptr && last != target)
        fileTargetOf (last)->fileDragExit (files);

    // The drag is over, so the target is forgotten before its drop handler runs, and the next drag
    // begins with a fresh enter.
    fileDragTarget = nullptr;

    if (target != nullptr)
    {
        const auto local = target->getLocalPoint (this, juce::Point<int> (x, y));
        fileTargetOf (target)->filesDropped (files, local.x, local.y);
    }
}

} // namespace kv
