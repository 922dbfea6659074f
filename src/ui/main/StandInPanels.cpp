#include "ui/main/StandInPanels.h"

#include "state/PlayerEvents.h"
#include "state/PosInfoEvents.h"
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
PadGridStandIn::PadGridStandIn (Context& c) : context (c)
{
    setSize (gridWidth, gridHeight);
    setWantsKeyboardFocus (true);
}

PadGridStandIn::~PadGridStandIn()
{
    stopTimer();
    unsubscribeEvents();
}

void PadGridStandIn::activate()
{
    active = true;
    startTimer (50);
    launchpadType = (int) context.settings.getProperty ("launchpadType", 1);
}

void PadGridStandIn::deactivate()
{
    active = false;
    stopTimer();
}

void PadGridStandIn::subscribeEvents()
{
    juce::Component::SafePointer<PadGridStandIn> safe (this);

    if (launchpadInId == -1)
        launchpadInId = context.launchpadInEvents.subscribe ([this] (LaunchpadEvent& e) {
            if (e.type == 101)
                markedPad = -1;
        });

    if (pageModelId == -1)
        pageModelId = context.launchpadData.subscribe ([] {});

    if (playerId == -1)
        playerId = PlayerEvents::subscribe ([] (PlayerEvent&) {});

    if (posInfoId == -1)
        posInfoId = PosInfoEvents::subscribe ([] (juce::AudioPlayHead::CurrentPositionInfo&) {});

    if (modalId == -1)
        modalId = context.modalEvents.subscribe ([] (ModalTypes, juce::var) {});
}

void PadGridStandIn::unsubscribeEvents()
{
    if (launchpadInId != -1) context.launchpadInEvents.unsubscribe (std::exchange (launchpadInId, -1));
    if (pageModelId != -1)   context.launchpadData.unsubscribe (std::exchange (pageModelId, -1));
    if (playerId != -1)      PlayerEvents::unsubscribe (std::exchange (playerId, -1));
    if (posInfoId != -1)     PosInfoEvents::unsubscribe (std::exchange (posInfoId, -1));
    if (modalId != -1)       context.modalEvents.unsubscribe (std::exchange (modalId, -1));
}

void PadGridStandIn::timerCallback()
{
    if (! focusTaken && isShowing())
    {
        grabKeyboardFocus();
        focusTaken = true;
    }
}

int PadGridStandIn::padAt (juce::Point<int> p) const
{
    const auto cell = (float) gridWidth / 9.0f;
    const auto col = (int) ((float) p.x / cell), row = (int) ((float) p.y / cell) - 1;
    return (col >= 0 && col < 8 && row >= 0 && row < 8) ? row * 8 + col : -1;
}

void PadGridStandIn::paint (juce::Graphics& g)
{
    const auto& t = kv::Themes::getInstance().getCurrent();
    const auto cell = (float) gridWidth / 9.0f;
    g.setColour (t.pageBoxColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    for (int i = 0; i < 9 * 9; ++i)
    {
        const int col = i % 9, row = i / 9;
        const auto box = juce::Rectangle<float> ((float) col * cell, (float) row * cell, cell, cell).reduced (3.0f);
        const bool button = row == 0 || col == 8;

        if (row == 0 && col == 8)
            continue;

        g.setColour (button ? t.groupButtonColour : t.padColours[0]);
        if (button)
            g.fillEllipse (box.reduced (cell * 0.2f));
        else
            g.fillRoundedRectangle (box, 5.0f);
    }
}

void PadGridStandIn::mouseDown (const juce::MouseEvent& e)
{
    pressedPad = padAt (e.getPosition());

    if (pressedPad >= 0)
        context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::padPress, pressedPad, 127, 0 });
}

void PadGridStandIn::mouseUp (const juce::MouseEvent&)
{
    if (pressedPad >= 0)
        context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::padRelease, pressedPad, 0, 0 });

    pressedPad = -1;
}

//==============================================================================
BoxEditorStandIn::BoxEditorStandIn (Context& c) : StandInPanel ("Box editor"), context (c)
{
}

BoxEditorStandIn::~BoxEditorStandIn()
{
    destruct();
}

void BoxEditorStandIn::subscribeEvents()
{
    if (subscriptionId == -1)
        subscriptionId = context.launchpadInEvents.subscribe ([] (LaunchpadEvent&) {});
}

void BoxEditorStandIn::destruct()
{
    if (subscriptionId != -1)
        context.launchpadInEvents.unsubscribe (std::exchange (subscriptionId, -1));
}
