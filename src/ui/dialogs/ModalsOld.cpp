#include "ui/dialogs/ModalsOld.h"

#include "app/PluginProcessor.h"

#include <utility>

ModalsOld::ModalsOld (ZBAudioProcessor& p)
    : exportModal (p), loadBeatModal (p), saveBeatModal (p), processor (p)
{
    setName ("ModalsOld");
    setComponentID ("ModalsOld");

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
    if (subscriptionId != -1)
        return;

    // The weak reference is made here, on the message thread; publishers only copy it.
    subscriptionId = processor.context.modalEvents.subscribe (
        [posted = postedRequests, safe = juce::Component::SafePointer<ModalsOld> (this)] (ModalTypes type, juce::var payload) {
            if (type == ModalTypes::projectRefresh)
                return;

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
        const bool wasOpen = exportModal.isVisible();
        exportModal.showText (payload.toString(), getWidth(), getHeight());
        count (wasOpen ? 0 : 1);
    }
    else if (type == ModalTypes::textModalHide)
    {
        if (exportModal.isVisible())
        {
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
        count (-1);
    }
}

void ModalsOld::count (int change)
{
    openCount = std::max (0, openCount + change);

    if (openCount > 0 && ! isVisible())
        setVisible (true);
    else if (openCount == 0 && isVisible())
        setVisible (false);
}
