#include "ui/main/StandInPanels.h"

#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "ui/theme/Themes.h"

StandInPanel::StandInPanel (juce::String name)
{
    setName (name);
}

void StandInPanel::paint (juce::Graphics& g)
{
    const auto& t = kv::Themes::getInstance().getCurrent();
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (t.sectionFillColour);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (t.sectionBorderColour);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
    g.setColour (t.textColour.withAlpha (0.6f));
    g.setFont (t.fontRegular.withHeight (t.fontSize));
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
BoxEditorStandIn::BoxEditorStandIn (ZBAudioProcessor& p) : StandInPanel ("Box editor"), beatEditor (p), context (p.context)
{
    addChildComponent (beatEditor);
}

BoxEditorStandIn::~BoxEditorStandIn()
{
    destruct();
}

void BoxEditorStandIn::paint (juce::Graphics& g)
{
    if (! beatEditor.isVisible())
    {
        StandInPanel::paint (g);
        return;
    }

    const auto& t = kv::Themes::getInstance().getCurrent();
    g.fillAll (t.panelBackgroundColour);
    g.setColour (t.sectionFillColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 4.0f);
}

void BoxEditorStandIn::resized()
{
    beatEditor.setBounds (0, 10, getWidth(), getHeight() - 50);
}

void BoxEditorStandIn::subscribeEvents()
{
    if (subscriptionId != -1)
        return;

    // Pad presses reach the host on the message thread while it is open (the controller's input
    // is blocked then); the box is shown from a posted call all the same.
    subscriptionId = context.launchpadInEvents.subscribe ([this] (LaunchpadEvent& e) {
        if (e.type != LaunchpadEvent::padPress)
            return;

        juce::Component::SafePointer<BoxEditorStandIn> safe (this);
        const auto pad = (int) e.index;
        juce::MessageManager::callAsync ([safe, pad] {
            if (safe != nullptr && safe->subscriptionId != -1 && (bool) safe->context.settings.getProperty (id_boxEdited, false))
                safe->showPad (pad);
        });
    });
}

void BoxEditorStandIn::destruct()
{
    if (subscriptionId != -1)
        context.launchpadInEvents.unsubscribe (std::exchange (subscriptionId, -1));

    leaveBox();
}

void BoxEditorStandIn::leaveBox()
{
    if (! beatEditor.isVisible())
        return;

    beatEditor.leaveBox();
    beatEditor.setVisible (false);
    repaint();
}

void BoxEditorStandIn::showPad (int pad)
{
    leaveBox();

    const auto pageNo = (int) context.settings.getProperty (id_pageNo, 0);
    const auto page = context.data[id_pages][pageNo];
    const auto box = BoxObjects::getBox (context.data, pageNo, pad);

    if (BoxObjects::isType (box, BoxType::beat))
    {
        beatEditor.setVisible (true);
        beatEditor.showBox (box, context.settings.getProperty (id_lastBeat), page);
    }

    repaint();
}
