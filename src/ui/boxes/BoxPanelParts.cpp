/*
 * Shared painting, field setup and box editing for the box panels. The painting and colour helpers
 * look up the current theme at each call, so a new theme shows at the next paint. Edits of a box
 * pass through changeBox to the Context. Rebuilding the grid model and publishing the redraw are
 * separate steps, and neither triggers the other.
 */
#include "ui/boxes/BoxPanelParts.h"

#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/theme/Themes.h"

namespace BoxPanelParts
{
    void fillBackground (juce::Graphics& g, const juce::Component&)
    {
        g.fillAll (kv::Themes::getInstance().getCurrent().panelBackgroundColour);
    }

    void paintSection (juce::Graphics& g, const juce::Component& panel, float top, float bottomGap)
    {
        const auto& theme = kv::Themes::getInstance().getCurrent();
        const auto w = (float) panel.getWidth(), h = (float) panel.getHeight() - top - bottomGap;

        // This covers the whole panel, so anything else has to be painted after paintSection.
        fillBackground (g, panel);
        g.setColour (theme.sectionFillColour);
        g.fillRoundedRectangle (0.5f, top + 0.5f, w - 1.0f, h, 6.0f);
        g.setColour (theme.sectionBorderColour);
        // The half-pixel offset puts the 1 px left and top strokes on whole pixels. With a height
        // of 200, top 20 and bottomGap 10, h is 170 and the outline runs from 20.5 to 190.
        g.drawRoundedRectangle (0.5f, top + 0.5f, w - 1.5f, h - 0.5f, 6.0f, 1.0f);
    }

    // The field uses look without owning it, so look must live until the field lets go of it. Font
    // and text colour apply to text added later, so this comes before any text is set.
    void initField (juce::Component& parent, juce::TextEditor& field, MyLookAndFeel& look, juce::Rectangle<int> bounds)
    {
        const auto& style = look.textEditorTheme;
        field.setLookAndFeel (&look);
        field.setFont (style.font.withHeight (style.fontSize));
        field.setColour (juce::TextEditor::textColourId, style.normal.text);
        field.setJustification (juce::Justification::centredLeft);
        field.setBounds (bounds);
        parent.addAndMakeVisible (field);
    }

    void changeBox (Context& context, const juce::var& box, const std::function<void (const juce::var&)>& change)
    {
        // The temporary var takes and drops a reference on copy, so copy must already be held
        // elsewhere or it would be deleted here.
        context.changeBox (box, [&] (juce::DynamicObject& copy) { change (juce::var (&copy)); });
    }

    void setProperty (Context& context, const juce::var& box, const juce::Identifier& key, const juce::var& value)
    {
        changeBox (context, box, [&] (const juce::var& b) { b.getDynamicObject()->setProperty (key, value); });
    }

    juce::Colour captionColour (juce::uint8 alpha)
    {
        return kv::Themes::getInstance().getCurrent().textColour.withAlpha (alpha);
    }

    bool panelsAreDark()
    {
        return kv::Themes::getInstance().getCurrent().panelBackgroundColour.getPerceivedBrightness() < 0.5f;
    }

    juce::Colour onPanel (juce::Colour colour)
    {
        // On a light panel the given colour is dropped altogether, its alpha included.
        return panelsAreDark() ? colour : kv::Themes::getInstance().getCurrent().textColour;
    }

    void reparseShownPage (Context& context)
    {
        // The shown page, not the edited box's: the user may have turned the page meanwhile,
        // and the grid model must hold the page the grid shows.
        const auto page = context.data[id_pages][SafeJson::toInt (context.settings.getProperty (id_pageNo, 0))];

        // A page that is not an array leaves the grid model as it was.
        if (page.isArray())
            context.launchpadData.parsePageAndUpdateGrid (&page);
    }

    void publishRedraw (Context& context)
    {
        context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::modelChanged, 0, 0, 0 });
    }

    void showAsJson (Context& context, const juce::var& box)
    {
        // The false asks for JSON spread over several lines.
        context.modalEvents.next (ModalTypes::textModalShow, juce::JSON::toString (box, false));
    }
}
