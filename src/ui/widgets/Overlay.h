#pragma once

#include "ui/widgets/Dialog.h"

namespace kv
{

/** A full-window layer of the editor, invisible while it shows nothing. A press on the layer
    itself (outside its children) closes it when closeOnClick is set. */
class Overlay : public juce::Component
{
public:
    Overlay();
    ~Overlay() override;

    /** Hides the layer, removes and forgets the content, then runs onClose once. */
    void close();

    /** Shows `popup` at `area` (editor coordinates) as the layer's content, closing on a click
        outside it. */
    void open (juce::Component& popup, juce::Rectangle<float> area);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onClose;
    juce::Component* content = nullptr;
    Themes* themes;
    juce::Rectangle<float> contentBounds;
    bool closeOnClick = true;

protected:
    /** The size of the parent, or of the parent monitor area without a parent. */
    juce::Rectangle<int> parentArea() const;

    /** Drop shadow of the rounded rectangle at contentBounds. */
    void paintContentShadow (juce::Graphics&, float cornerSize, juce::uint8 alpha) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overlay)
};

/** Hosts the popup of an open drop-down field: no dimming, a soft shadow under the popup. */
class WidgetOverlay : public Overlay
{
};

/** Dims the window and shows one content component centred in a titled frame. Clicks outside
    the frame do nothing; the host closes the dialog by hiding the overlay.

    While a dialog shows it takes the keys (unless an alert above it has them): the keys its
    content leaves stop here. Escape runs onEscapeKey, Return presses defaultButton when it is
    enabled, and Tab moves the focus between the content's fields, never out of the dialog. */
class DialogOverlay : public Overlay
{
public:
    DialogOverlay();
    ~DialogOverlay() override;

    /** Shows `content` (w x h) centred in the frame with `title`; the flag has no effect. */
    void showDialog (juce::Component& content, float w, float h, juce::String title, bool);

    /** Closes the dialog: hides the overlay and removes the content, without running onClose.
        The key actions are forgotten, and a drop-down list open over the dialog is closed. */
    void hideDialog();

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    Dialog dialog;
    /** The dialog's close or cancel action, run by Escape. */
    std::function<void()> onEscapeKey;
    /** The button Return presses, or nullptr. */
    Button* defaultButton = nullptr;
};

/** Dims the window and shows the alert box. The alert's buttons, Escape and Return hide the
    overlay. A question waits for its answer; a message never blocks the window: a press anywhere
    outside it closes it and goes on to what was pressed (the menu bar, a pad). */
class AlertOverlay : public Overlay
{
public:
    AlertOverlay();
    ~AlertOverlay() override;

    /** Centres the alert box (contentBounds' size) in the parent and shows a one-button message. */
    void showAlert (const juce::String& title, const juce::String& message);

    /** The same with a confirmation button; `callback` runs after the overlay is hidden. */
    void showConfirm (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                      std::function<void (bool)> callback);

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;

    /** Every key stops here while the alert shows; the alert answers Escape and Return. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Watches the presses on the parent's other children while a message shows. */
    struct OutsidePresses : juce::MouseListener
    {
        explicit OutsidePresses (AlertOverlay& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent&) override;
        AlertOverlay& owner;
    };

    Alert alert;
    OutsidePresses outsidePresses { *this };

private:
    void centreAlert();
    void watchOutsidePresses (bool watch);
};

/** The layer that takes the keys in the editor of `c` (the nearest juce::AudioProcessorEditor,
    `c` itself included): the alert overlay while it shows, else the dialog overlay while it
    shows a dialog, else the older modal layer while it shows, else nullptr. Found as the
    editor's children with the component IDs "AlertOverlay", "DialogOverlay" and "ModalsOld". */
juce::Component* findKeyLayer (juce::Component& c);

/** The keys that reach a dialog layer showing `content` once its fields have left them: Escape
    runs `escape` (the close or cancel button), Return runs `enter` (the default button), Tab
    from the layer itself enters the content and from a field goes on (false), to move between
    the fields inside the layer. Every other key stops here (true). */
bool dialogKeyPressed (juce::Component& layer, juce::Component& content, const juce::KeyPress&,
                       std::function<void()> escape, std::function<void()> enter);

/** Gives the keyboard focus to the layer that takes the keys in the editor of `c`, when there is
    one and the focus lies outside it, in the same window or nowhere. The focus of another of the
    app's windows is left alone; a grab the window system refuses (while a menu or a chooser
    still holds its focus) is repeated by the editor when its window gets the focus back. */
void keepKeysInLayer (juce::Component& c);

/** The editor's widget overlay for a drop-down field: the direct child with the component ID
    "WidgetOverlay" of the field's nearest juce::AudioProcessorEditor ancestor, or nullptr. When
    found, `topLeftInEditor` receives the field's top-left corner in the editor's coordinates. */
WidgetOverlay* findWidgetOverlay (juce::Component& field, juce::Point<float>& topLeftInEditor);

} // namespace kv
