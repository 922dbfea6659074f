/*
 * Publishes requests on the processor's modalEvents and checks how the ModalsOld layer shows,
 * counts and hides its windows. A request is only posted when published: it takes effect once the
 * message loop is pumped, so a pump comes between publishing and checking. LayerRig keeps the
 * processor, a parent component and the layer together, and its publish helper joins the two
 * steps. The tests read the layer's openCount and postedRequests and the visibility of its child
 * windows. Closing a window goes back through the message loop too, so a close needs another pump
 * before the layer is seen hidden.
 */
#include "app/PluginProcessor.h"
#include "ui/dialogs/ModalsOld.h"
#include "state/Ids.h"

#include "support/Contrast.h"
#include "support/MessagePump.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace velmor::test;

// The layer is built on the processor and placed in the area, so both are declared before it and
// outlive it.
struct LayerRig
{
    LayerRig()
    {
        layer = std::make_unique<ModalsOld> (processor);
        // The odd size makes centring round: the text view test expects its panel at (1077 - 1000)
        // / 2 = 38 and (687 - 550) / 2 = 68.
        area.setSize (1077, 687);
        // addChildComponent leaves the layer hidden, so a test that finds it visible knows a
        // request showed it.
        area.addChildComponent (*layer);
        layer->setBounds (area.getLocalBounds());
    }

    ~LayerRig()
    {
        // The layer goes first and the queue is pumped afterwards, so calls it left posted run out
        // while the processor and the area still exist.
        layer.reset();
        pumpMessages (5);
    }

    /** Publishes the requests, lets the posted handling run and says what the layer shows. */
    void publish (std::initializer_list<std::pair<ModalTypes, juce::var>> requests)
    {
        // All requests are queued before the single pump, so the layer handles them as one burst
        // in the order given.
        for (const auto& [type, payload] : requests)
            processor.context.modalEvents.next (type, payload);

        pumpPostedCalls();
    }

    ZBAudioProcessor processor;
    juce::Component area;
    std::unique_ptr<ModalsOld> layer;
};

// The returned var takes shared ownership of the raw object, so nothing deletes it by hand. The
// save-beat test finds "Groove" in the dialog's name field and the collection's id selected in its
// combo.
juce::var beatInCollection (const juce::String& collection)
{
    auto* beat = new juce::DynamicObject();
    beat->setProperty ("y", "Groove");
    beat->setProperty ("c", collection);
    return beat;
}

TEST (ModalsOld, CountsItsOpenWindowsAndShowsWhileOneIsOpen)
{
    const auto box = juce::String (R"({ "type": 7, "bpm": 128 })");

    // One sequence of requests and the state expected after all of them. posts counts the requests
    // handed to the message thread, closes and finished conversions included, so it can be higher
    // than count.
    struct Row
    {
        const char* what;
        std::vector<std::pair<ModalTypes, juce::var>> requests;
        int count;
        bool layerShown, textShown, saveBeatShown;
        int posts;
    };

    // In the "two windows" row the count goes 1, 2, 1 with 3 posts. In the "never counts below 0"
    // row the closes come first: if they were subtracted, the later opening would end at 0 or less
    // instead of 1. In the "opening again" row a second opening that counted would leave 1 after
    // the close, and the layer would stay up with no window in it.
    const std::vector<Row> rows {
        { "the text view opens", { { ModalTypes::textModalShow, box } }, 1, true, true, false, 1 },
        { "and its close hides it", { { ModalTypes::textModalShow, box }, { ModalTypes::textModalHide, {} } }, 0, false, false, false, 2 },
        { "the save-beat dialog opens", { { ModalTypes::saveBeatShow, beatInCollection ("1") } }, 1, true, false, true, 1 },
        { "two windows, one closed", { { ModalTypes::textModalShow, box }, { ModalTypes::saveBeatShow, beatInCollection ("1") },
                                       { ModalTypes::textModalHide, {} } }, 1, true, false, true, 3 },
        { "a finished conversion is not counted", { { ModalTypes::textModalShow, box }, { ModalTypes::conversionFinished, {} } },
          1, true, true, false, 2 },
        { "nothing open: a close never counts below 0", { { ModalTypes::conversionFinished, {} }, { ModalTypes::beatModalClosed, {} },
                                                          { ModalTypes::textModalHide, {} }, { ModalTypes::textModalShow, box } },
          1, true, true, false, 4 },
        { "opening the open text view again refreshes it", { { ModalTypes::textModalShow, box }, { ModalTypes::textModalShow, box },
                                                             { ModalTypes::textModalHide, {} } }, 0, false, false, false, 3 },
        { "project refreshes are never posted", { { ModalTypes::projectRefresh, {} }, { ModalTypes::projectRefresh, {} } },
          0, false, false, false, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        LayerRig rig;
        auto& layer = *rig.layer;

        // The loop of rig.publish is repeated here because that helper takes an initializer_list,
        // which a vector cannot be turned into.
        for (const auto& [type, payload] : row.requests)
            rig.processor.context.modalEvents.next (type, payload);

        pumpMessages (30);
        EXPECT_EQ (layer.openCount, row.count);
        EXPECT_EQ (layer.isVisible(), row.layerShown);
        EXPECT_EQ (layer.exportModal.isVisible(), row.textShown);
        EXPECT_EQ (layer.saveBeatModal.isVisible(), row.saveBeatShown);
        // Read after the pump and still not back at 0, so this is a running total of posts and not
        // the length of the queue.
        EXPECT_EQ (layer.postedRequests->load(), row.posts);
    }
}

// Every token of the JSON views reads on the view's ground, in both themes (the views took the
// theme's text field colour: strings were 1.4:1 on the dark theme's grey, numbers 2:1 on white).
TEST (ModalsOld, TheJsonViewsReadInBothThemes)
{
    LayerRig rig;

    for (const auto* theme : { "Dark", "Light" })
    {
        // The theme changes while the views already exist, so this covers recolouring live editors
        // and not just the colours they were built with.
        rig.processor.setTheme (theme);

        for (auto* view : { rig.layer->exportModal.codeEditor.get(), &rig.layer->saveBeatModal.jsonView })
        {
            // The ground is read again after each theme change; a value kept from the first theme
            // would compare the new token colours with the old background.
            const auto ground = view->findColour (juce::CodeEditorComponent::backgroundColourId);

            for (const auto& type : view->getColourScheme().types)
                EXPECT_GE (contrastRatio (type.colour, ground), 4.5) << theme << ": " << type.name;

            // Line numbers are painted on a background of their own, so they are measured against
            // that one. 4.5:1 is the WCAG AA minimum for text of normal size.
            EXPECT_GE (contrastRatio (view->findColour (juce::CodeEditorComponent::lineNumberTextId),
                                      view->findColour (juce::CodeEditorComponent::lineNumberBackgroundId)), 4.5) << theme;
        }
    }
}

TEST (ModalsOld, TheTextViewShowsTheBoxAndItsCloseAsksTheLayer)
{
    LayerRig rig;
    auto& view = rig.layer->exportModal;
    rig.publish ({ { ModalTypes::textModalShow, "{\n  \"type\": 7\n}" } });

    ASSERT_TRUE (view.isVisible());
    EXPECT_EQ (view.getBounds(), rig.area.getLocalBounds());
    EXPECT_EQ (view.panelX, (1077 - 1000) / 2);
    EXPECT_EQ (view.panelY, (687 - 550) / 2);
    // With the panel at 38, 68 the editor starts at 238, 73. Its height of 540 leaves 5 pixels
    // above and 5 below inside the 550 high panel.
    EXPECT_EQ (view.codeEditor->getBounds(), juce::Rectangle<int> (view.panelX + 200, view.panelY + 5, 560, 540));
    EXPECT_EQ (view.document.getAllContent(), "{\n  \"type\": 7\n}");
    EXPECT_TRUE (view.closeButton.isVisible());

    // Close posts the hide request; the layer hides the view and itself.
    view.closeButton.onClick();
    pumpMessages (30);
    EXPECT_FALSE (view.isVisible());
    EXPECT_FALSE (rig.layer->isVisible());
    EXPECT_EQ (rig.layer->openCount, 0);
}

TEST (ModalsOld, TheSaveBeatDialogOpensOnTheBeatsCollection)
{
    LayerRig rig;
    auto& dialog = rig.layer->saveBeatModal;
    const auto& beats = rig.processor.beats;
    const auto names = beats.getColNames();
    // An assertion and not an expectation, because names[1] and the second id are read below.
    // Index 1 is used so that a lookup falling back to the first collection would fail.
    ASSERT_GE (names.size(), 2);
    const auto secondId = beats.getColIdByIdx (1);

    rig.publish ({ { ModalTypes::saveBeatShow, beatInCollection (secondId) } });
    EXPECT_EQ (dialog.collectionIndex, 1);
    EXPECT_EQ (dialog.collectionCombo.label, names[1]);
    EXPECT_EQ (dialog.nameField.getText(), "Groove");
    EXPECT_TRUE (dialog.jsonDocument.getAllContent().contains ("Groove"));
    EXPECT_TRUE (rig.layer->isVisible());

    // Its hiding tells the layer, which counts it closed and hides too.
    dialog.close();
    pumpMessages (30);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (rig.layer->openCount, 0);
    EXPECT_FALSE (rig.layer->isVisible());

    // A collection the library does not know opens the dialog on the last used one.
    rig.publish ({ { ModalTypes::saveBeatShow, beatInCollection ("no such collection") } });
    // The expected index is asked of the library, so the check holds whichever collection is
    // current.
    EXPECT_EQ (dialog.collectionIndex, beats.getCurrentColIdx());
    EXPECT_TRUE (dialog.isVisible());
}

// Escape is the front window's Close and Return its default button: Save, Import, or Close in the
// text view; a disabled Save is left alone, Return typed in a field stays with it, and every
// other key stops at the layer.
TEST (ModalsOld, EscapeClosesTheFrontWindowAndReturnPressesItsDefaultButton)
{
    // The component that gets the key first: the layer itself, or a text field that may want to
    // keep the key.
    enum class Target { layer, nameField, textView };

    // emptyVariant clears the variant field, which disables Save. saved is the expected growth of
    // the default beats in the settings, and imported the number of loadBeatResult events.
    struct Row
    {
        const char* what;
        ModalTypes opens;
        Target target;
        juce::KeyPress key;
        bool emptyVariant, closes;
        int saved, imported;
    };

    const juce::KeyPress escape (juce::KeyPress::escapeKey), enter (juce::KeyPress::returnKey);
    const std::vector<Row> rows {
        { "Escape closes the text view", ModalTypes::textModalShow, Target::layer, escape, false, true, 0, 0 },
        { "Escape in the text itself too", ModalTypes::textModalShow, Target::textView, escape, false, true, 0, 0 },
        { "Return is the text view's Close", ModalTypes::textModalShow, Target::layer, enter, false, true, 0, 0 },
        { "Delete stops at the text view", ModalTypes::textModalShow, Target::layer, juce::KeyPress (juce::KeyPress::deleteKey),
          false, false, 0, 0 },
        { "Escape closes the save-beat dialog unsaved", ModalTypes::saveBeatShow, Target::layer, escape, false, true, 0, 0 },
        { "Return saves the beat", ModalTypes::saveBeatShow, Target::layer, enter, false, true, 1, 0 },
        { "Return leaves a disabled Save alone", ModalTypes::saveBeatShow, Target::layer, enter, true, false, 0, 0 },
        { "Return typed in the name stays there", ModalTypes::saveBeatShow, Target::nameField, enter, false, false, 0, 0 },
        { "Escape typed in the name closes", ModalTypes::saveBeatShow, Target::nameField, escape, false, true, 0, 0 },
        { "Escape closes the load-beat dialog", ModalTypes::loadBeatShow, Target::layer, escape, false, true, 0, 0 },
        { "Return imports the beat", ModalTypes::loadBeatShow, Target::layer, enter, false, true, 0, 1 },
        { "Ctrl+Z stops at the load-beat dialog", ModalTypes::loadBeatShow, Target::layer,
          juce::KeyPress ('Z', juce::ModifierKeys::commandModifier, 0), false, false, 0, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        LayerRig rig;
        auto& layer = *rig.layer;
        auto& events = rig.processor.context.modalEvents;
        int imported = 0;
        // The lambda holds a reference to a local of this loop pass, so the subscription is
        // removed at the end of the pass, before that local goes and the rig's destructor pumps
        // messages again.
        const auto id = events.subscribe ([&imported] (ModalTypes type, juce::var) {
            if (type == ModalTypes::loadBeatResult)
                ++imported;
        });

        rig.publish ({ { row.opens, row.opens == ModalTypes::saveBeatShow ? beatInCollection ("1") : juce::var ("{}") } });
        ASSERT_TRUE (layer.isVisible());
        // Counted after the opening, so the difference taken below is what the key press alone
        // added.
        const auto presets = rig.processor.settings[id_defaultBeats].size();

        // A beat chosen in the load-beat dialog; no variant in the save-beat dialog.
        layer.loadBeatModal.beat = juce::JSON::parse (R"({ "y": "Rock", "g": [ { "n": 36, "d": [ 100 ] } ] })");

        if (row.emptyVariant)
        {
            // The true asks for a change notification, and the pump lets it arrive, so Save is
            // already disabled when Return is pressed.
            layer.saveBeatModal.variantField.setText ({}, true);
            pumpPostedCalls();
        }

        juce::Component* target = &layer;

        if (row.target == Target::nameField)
            target = &layer.saveBeatModal.nameField;
        else if (row.target == Target::textView)
            target = layer.exportModal.codeEditor.get();

        // True is expected even for Delete and Ctrl+Z, which do nothing here: the layer has to
        // consume them so that they don't reach what lies behind it.
        EXPECT_TRUE (pressOn (*target, row.key)) << "every key stops in the layer";
        pumpPostedCalls();

        EXPECT_EQ (layer.isVisible(), ! row.closes);
        EXPECT_EQ (layer.exportModal.isVisible() || layer.saveBeatModal.isVisible() || layer.loadBeatModal.isVisible(),
                   ! row.closes);
        EXPECT_EQ (rig.processor.settings[id_defaultBeats].size() - presets, row.saved);
        EXPECT_EQ (imported, row.imported);
        events.unsubscribe (id);
    }
}

TEST (ModalsOld, RequestsFromAnotherThreadAreHandledInOrderOnTheMessageThread)
{
    LayerRig rig;
    std::thread publisher ([&] {
        auto& events = rig.processor.context.modalEvents;
        events.next (ModalTypes::textModalShow, "{}");
        events.next (ModalTypes::loadBeatShow);
        events.next (ModalTypes::textModalHide);
        for (int i = 0; i < 1000; ++i)
            events.next (ModalTypes::projectRefresh);
    });
    // Joining first makes the counter final. This thread has not pumped yet, so the check below
    // sees 3 posts before one of them is handled, and the 1000 project refreshes add none.
    publisher.join();

    EXPECT_EQ (rig.layer->postedRequests->load(), 3);
    pumpMessages (30);
    // In order the count goes 1, 2, 1. Were the hide handled first, it would find nothing to close
    // and the two openings would end at 2.
    EXPECT_EQ (rig.layer->openCount, 1);
    EXPECT_TRUE (rig.layer->loadBeatModal.isVisible());
    EXPECT_TRUE (rig.layer->isVisible());
}
} // namespace
