/*
 * Implements the layers that cover their parent to show a popup, a dialog or an alert, and decides
 * which of them holds the keyboard. A layer points to its content without owning it, and paints
 * the shadow around contentBounds beneath it. Showing a dialog or an alert moves the focus into
 * its layer; when an alert closes, keepKeysInLayer gives the focus to the next layer that
 * findKeyLayer picks. The layers are found among the editor's children by component ID, so those
 * IDs must stay as they are.
 */
#include "ui/widgets/Overlay.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kv
{

Overlay::Overlay() : themes (&Themes::getInstance())
{
}

Overlay::~Overlay()
{
    // An onClose still waiting runs here, so whatever it captures must outlive the layer.
    close();
}

void Overlay::close()
{
    setVisible (false);

    if (content != nullptr)
    {
        // The popup is only detached; its owner keeps the object and may show it again.
        removeChildComponent (content);
        content = nullptr;
    }

    // Taken out first: the callback may open the next popup, which sets its own onClose.
    if (auto callback = std::exchange (onClose, nullptr))
        callback();
}

void Overlay::open (juce::Component& popup, juce::Rectangle<float> area)
{
    setVisible (true);
    // The shadow uses the exact area, while the popup gets it rounded to whole pixels.
    contentBounds = area;
    addAndMakeVisible (popup);
    popup.setBounds (roundHalfAway (area.getX()), roundHalfAway (area.getY()), roundHalfAway (area.getWidth()),
                     roundHalfAway (area.getHeight()));
    setVisible (true);
    // A press on the layer itself, outside the popup, will close it.
    closeOnClick = true;
    content = &popup;
    resized();
}

void Overlay::mouseDown (const juce::MouseEvent&)
{
    if (closeOnClick)
        close();
}

juce::Rectangle<int> Overlay::parentArea() const
{
    if (auto* parent = getParentComponent())
        return parent->getLocalBounds();

    // Without a parent the layer covers its monitor, with the origin moved to 0, 0.
    return getParentMonitorArea().withZeroOrigin();
}

void Overlay::resized()
{
    // Whatever size the layer is given, it returns to its parent's. The nested resized call ends
    // this, as setBounds does nothing when the bounds are unchanged.
    setBounds (parentArea());
}

void Overlay::paintContentShadow (juce::Graphics& g, float cornerSize, juce::uint8 alpha) const
{
    juce::Path shape;
    shape.addRoundedRectangle (contentBounds, cornerSize);
    juce::DropShadow (juce::Colours::black.withAlpha (alpha), 8, { 2, 2 }).drawForPath (g, shape);
}

void Overlay::paint (juce::Graphics& g)
{
    if (content != nullptr)
        paintContentShadow (g, 4.0f, 0x66);
}

DialogOverlay::DialogOverlay()
{
    addAndMakeVisible (dialog);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

DialogOverlay::~DialogOverlay()
{
    // Runs while the members of this class still exist; the base destructor closes again later and
    // by then finds no content.
    close();
}

void DialogOverlay::showDialog (juce::Component& newContent, float w, float h, juce::String title, bool)
{
    const auto& p = *dialog.props;
    const auto bw = p.borderWidth;
    const auto titleH = p.hasTitleBar && title.isNotEmpty() ? p.titleBarHeight : 0.0f;
    const auto area = parentArea();
    const auto x0 = ((float) area.getWidth() - w) * 0.5f;
    const auto y0 = ((float) area.getHeight() - h) * 0.5f;

    // The content is centred and the frame grows outwards from it. A 400 x 300 content in an 800 x
    // 600 parent starts at 200, 150; with border 2, title bar 30 and radius 6 the frame starts at
    // 198, 118 and measures 404 x 340.
    contentBounds = { x0 - bw, y0 - titleH - (float) (int) bw, w + 2.0f * bw, titleH + h + 2.0f * bw + p.radius };

    dialog.title = title;
    dialog.width = std::max (std::ceil (p.minWidth), w + 2.0f);
    dialog.height = std::max (std::ceil (p.minHeight), h + 2.0f);
    dialog.updateOuterSize (p);
    dialog.setBounds ((int) contentBounds.getX() - 1, (int) contentBounds.getY() - 1,
                      (int) contentBounds.getWidth() + 2, (int) contentBounds.getHeight() + 2);
    dialog.repaint();

    // Showing a second dialog replaces the first content; showing the same component again leaves
    // it attached.
    if (content != nullptr && content != &newContent)
        removeChildComponent (content);

    newContent.setBounds ((int) x0, (int) y0, (int) w, (int) h);
    addAndMakeVisible (newContent);
    // Keeps the content above the dialog frame, which is a sibling in this layer; false means it
    // does not take the focus.
    newContent.toFront (false);

    closeOnClick = false;
    content = &newContent;
    setVisible (true);
    // Has to come last: findKeyLayer skips a hidden layer and a dialog layer without content.
    keepKeysInLayer (*this);
}

void DialogOverlay::hideDialog()
{
    // The key actions belong to one dialog and are dropped with it, so the next one does not
    // inherit them. Unlike close, this path does not run onClose.
    onEscapeKey = nullptr;
    defaultButton = nullptr;

    // A drop-down list open over the dialog is one of its fields' (nothing else can be clicked
    // meanwhile): it goes with it, as Escape or Return may close the dialog under it.
    juce::Point<float> unused;

    if (auto* lists = findWidgetOverlay (*this, unused); lists != nullptr && lists->isVisible() && isVisible())
        lists->close();

    setVisible (false);

    if (content != nullptr)
        removeChildComponent (std::exchange (content, nullptr));
}

bool DialogOverlay::keyPressed (const juce::KeyPress& key)
{
    if (content == nullptr)
        return false;

    // The default button is looked up when Return is pressed, so a button disabled meanwhile does
    // nothing, though the key still counts as used.
    return dialogKeyPressed (*this, *content, key, onEscapeKey, [this] {
        if (defaultButton != nullptr && ! defaultButton->disabled && defaultButton->onClick)
            defaultButton->onClick();
    });
}

bool dialogKeyPressed (juce::Component& layer, juce::Component& content, const juce::KeyPress& key,
                       std::function<void()> escape, std::function<void()> enter)
{
    // The actions are copies: they close the dialog, which may forget them.
    if (key == juce::KeyPress::escapeKey)
    {
        if (escape)
            escape();

        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        if (enter)
            enter();

        return true;
    }

    // isKeyCode ignores modifiers, so Shift+Tab comes here too, while the comparisons above match
    // only the bare keys.
    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        // Tab moves between the content's fields (the layer keeps it inside); from the layer
        // itself it enters them.
        if (! layer.hasKeyboardFocus (false))
            return false;

        content.grabKeyboardFocus();
    }

    // Other keys the content left unused stop here instead of travelling on to the layer's
    // parents.
    return true;
}

void DialogOverlay::paint (juce::Graphics& g)
{
    if (content == nullptr)
        return;

    g.fillAll (themes->getCurrent().dialogs[0].overlayColour);
    paintContentShadow (g, 4.0f, 0x66);
}

AlertOverlay::AlertOverlay()
{
    addAndMakeVisible (alert);
    alert.onClose = [this]
    {
        watchOutsidePresses (false);
        // Hidden before the focus is handed on, as findKeyLayer would otherwise pick this layer
        // again.
        setVisible (false);
        // A dialog under the alert takes the keys back.
        keepKeysInLayer (*this);
    };
}

AlertOverlay::~AlertOverlay()
{
    // The parent holds a plain pointer to outsidePresses, which is about to be destroyed with this
    // object.
    watchOutsidePresses (false);
    close();
}

void AlertOverlay::watchOutsidePresses (bool watch)
{
    if (auto* parent = getParentComponent())
    {
        // Removed first in either case, so showing two messages in a row does not register the
        // listener twice. Passing true below also reports presses on nested children.
        parent->removeMouseListener (&outsidePresses);

        if (watch)
            parent->addMouseListener (&outsidePresses, true);
    }
}

void AlertOverlay::OutsidePresses::mouseDown (const juce::MouseEvent& e)
{
    auto& alert = owner.alert;

    // A confirmation has to be answered in its box, so presses elsewhere do not close it; presses
    // on the alert or its children are left to them.
    if (! owner.isVisible() || alert.isConfirmation || e.eventComponent == &alert
        || alert.isParentOf (e.eventComponent))
        return;

    // A message: the press closes it, and goes on to its own target.
    alert.closeButton.onClick();
}

// For a confirmation the whole layer takes the mouse, so the window below gets no presses until it
// is answered.
bool AlertOverlay::hitTest (int x, int y)
{
    // A message lets presses outside its box through to the window below.
    return alert.isConfirmation || alert.getBounds().contains (x, y);
}

bool AlertOverlay::keyPressed (const juce::KeyPress& key)
{
    // Escape and Return are the alert's whichever way they came; a key the alert passed on
    // (it takes no other) is passed to it again for nothing.
    alert.keyPressed (key);
    return true;
}

void AlertOverlay::centreAlert()
{
    const auto area = parentArea();
    const auto w = contentBounds.getWidth();
    const auto h = contentBounds.getHeight();
    // Only the position is worked out; the size already in contentBounds is kept. A 300 x 120 box
    // in an 800 x 600 parent lands at 250, 240.
    contentBounds.setPosition (((float) area.getWidth() - w) * 0.5f, ((float) area.getHeight() - h) * 0.5f);
    alert.setBounds ((int) contentBounds.getX(), (int) contentBounds.getY(), (int) w, (int) h);
}

void AlertOverlay::showAlert (const juce::String& title, const juce::String& message)
{
    centreAlert();
    alert.alert (title, message);
    setVisible (true);
    watchOutsidePresses (true);
    // Follows setVisible because JUCE gives the focus only to a component that is showing.
    alert.grabKeyboardFocus();
}

void AlertOverlay::showConfirm (const juce::String& title, const juce::String& message,
                                const juce::String& buttonText, std::function<void (bool)> callback)
{
    centreAlert();
    alert.confirm (title, message, buttonText, std::move (callback));
    setVisible (true);
    // Ends the watch that an earlier message may have left on.
    watchOutsidePresses (false);
    alert.grabKeyboardFocus();
}

void AlertOverlay::paint (juce::Graphics& g)
{
    g.fillAll (themes->getCurrent().dialogs[0].overlayColour);
    paintContentShadow (g, 6.0f, 0x4c);
}

juce::Component* findKeyLayer (juce::Component& c)
{
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&c);

    if (editor == nullptr)
        editor = c.findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (editor == nullptr)
        return nullptr;

    juce::Component* dialogLayer = nullptr;
    juce::Component* olderLayer = nullptr;

    for (auto* child : editor->getChildren())
    {
        if (! child->isVisible())
            continue;

        const auto id = child->getComponentID();
        auto* overlay = dynamic_cast<Overlay*> (child);

        // An alert outranks the others whatever its place among the children, so the search ends
        // here. A dialog layer comes next, and the older layer is used only when there is neither.
        if (id == "AlertOverlay" && overlay != nullptr)
            return child;

        if (id == "DialogOverlay" && overlay != nullptr && overlay->content != nullptr)
            dialogLayer = child;
        else if (id == "ModalsOld")
            olderLayer = child;
    }

    return dialogLayer != nullptr ? dialogLayer : olderLayer;
}

void keepKeysInLayer (juce::Component& c)
{
    auto* layer = findKeyLayer (c);

    // Focus already inside the layer, in a text field for example, is not disturbed.
    if (layer == nullptr || ! layer->isShowing() || layer->hasKeyboardFocus (true))
        return;

    // The focus of another of the app's windows (a file chooser, say) is left where it is.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* window = layer->getTopLevelComponent();

    if (focused != nullptr && focused != window && ! window->isParentOf (focused))
        return;

    // An alert's keys go to its box rather than to the layer, as when it is first shown.
    if (auto* alertLayer = dynamic_cast<AlertOverlay*> (layer))
        alertLayer->alert.grabKeyboardFocus();
    else
        layer->grabKeyboardFocus();
}

// The point is written only when an editor is found, and the overlay is returned even while
// hidden, so callers check isVisible themselves.
WidgetOverlay* findWidgetOverlay (juce::Component& field, juce::Point<float>& topLeftInEditor)
{
    auto* editor = field.findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (editor == nullptr)
        return nullptr;

    topLeftInEditor = editor->getLocalPoint (&field, juce::Point<float>());

    for (auto* child : editor->getChildren())
        if (child->getComponentID() == "WidgetOverlay")
            return dynamic_cast<WidgetOverlay*> (child);

    return nullptr;
}

} // namespace kv
