/*
 * Runs three dialogs on published requests instead of direct calls. The subscriber posts each
 * request to the message thread, handleRequest() opens a window or records a closing, and count()
 * keeps openCount in step and shows or hides the whole layer from it. An opening counts only if
 * its window was hidden before, so repeated requests need just one close. Keys go to the window in
 * front.
 */
#include "ui/dialogs/ModalsOld.h"

#include "app/PluginProcessor.h"
#include "ui/widgets/Overlay.h"

#include <utility>

ModalsOld::ModalsOld (ZBAudioProcessor& p)
    : exportModal (p), loadBeatModal (p), saveBeatModal (p), processor (p)
{
    setName ("ModalsOld");
    setComponentID ("ModalsOld");
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    for (auto* window : std::initializer_list<juce::Component*> { &exportModal, &loadBeatModal, &saveBeatModal })
    {
        window->setVisible (false);
        addChildComponent (window);
    }

    subscribeEvents();
}

ModalsOld::~ModalsOld()
{
    if (subscriptionId != -1)
        processor.context.modalEvents.unsubscribe (std::exchange (subscriptionId, -1));
}

void ModalsOld::subscribeEvents()
{
    // An id of -1 means not subscribed; a second subscription would handle each request twice.
    if (subscriptionId != -1)
        return;

    // The weak reference is made here, on the message thread; publishers only copy it.
    subscriptionId = processor.context.modalEvents.subscribe (
        [posted = postedRequests, safe = juce::Component::SafePointer<ModalsOld> (this)] (ModalTypes type, juce::var payload) {
            if (type == ModalTypes::projectRefresh)
                return;

            // Raised before the post, so the number never lags behind a request that is already
            // being handled.
            ++*posted;
            juce::MessageManager::callAsync ([safe, type, payload] {
                if (auto* layer = safe.getComponent())
                    layer->handleRequest (type, payload);
            });
        });
}

void ModalsOld::handleRequest (ModalTypes type, const juce::var& payload)
{
    if (type == ModalTypes::textModalShow)
    {
        // Read before showText() makes the window visible. A new text for an open window then adds
        // 0, and a single hide request still balances the count.
        const bool wasOpen = exportModal.isVisible();
        exportModal.showText (payload.toString(), getWidth(), getHeight());
        count (wasOpen ? 0 : 1);
    }
    else if (type == ModalTypes::textModalHide)
    {
        if (exportModal.isVisible())
        {
            // Only a visible window counts down, so two hide requests in a row take away 1, not 2.
            exportModal.hide();
            count (-1);
        }
    }
    else if (type == ModalTypes::loadBeatShow)
    {
        const bool wasOpen = loadBeatModal.isVisible();
        loadBeatModal.show();
        count (wasOpen ? 0 : 1);
    }
    else if (type == ModalTypes::saveBeatShow)
    {
        const bool wasOpen = saveBeatModal.isVisible();
        saveBeatModal.open (payload);
        count (wasOpen ? 0 : 1);
    }
    else if (type == ModalTypes::beatModalClosed)
    {
        // Hides no window itself; it only lowers the count for a beat dialog.
        count (-1);
    }
}

MyModal* ModalsOld::frontWindow()
{
    // JUCE keeps children in back-to-front order, so going down from the last one meets the
    // topmost visible window first.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<MyModal*> (getChildComponent (i)); window != nullptr && window->isVisible())
            return window;

    return nullptr;
}

bool ModalsOld::keyPressed (const juce::KeyPress& key)
{
    // Between a window's close and the layer's hiding nothing is open: the keys still stop here.
    auto* window = frontWindow();

    if (window == nullptr)
        return isVisible();

    return kv::dialogKeyPressed (*this, *window, key, [window] { window->close(); },
                                 [window] { window->pressDefaultButton(); });
}

void ModalsOld::count (int change)
{
    // Two open windows give 2; the first close leaves 1 and the layer stays, the second gives 0
    // and hides it. A further close stays at 0.
    openCount = std::max (0, openCount + change);

    if (openCount > 0 && ! isVisible())
    {
        setVisible (true);
        // Comes after setVisible(), since JUCE gives keyboard focus only to a component that is
        // showing.
        kv::keepKeysInLayer (*this);
    }
    else if (openCount == 0 && isVisible())
    {
        setVisible (false);
    }
}
