/*
 * Draws a page of themed widgets in the dark and the light theme, saves both pictures as PNG files
 * and checks that they differ. A test hands renderScene a callback that opens one popup, dialog or
 * spinner; renderScene builds a fresh page per theme, runs the callback, paints the editor, writes
 * the file and then compares pixels. The page's constructor moves its widgets into the editor and
 * keeps plain pointers to those that the scenes click. The theme is chosen before the page is
 * built and stays in force until the page is gone.
 */
#include "ui/widgets/ColorPicker.h"
#include "ui/widgets/IconPicker.h"
#include "ui/widgets/KVLookAndFeel.h"
#include "ui/widgets/Knob.h"
#include "ui/widgets/Spinner.h"

#include "ui/resources/GridColors.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using velmor::test::click;

/** Every kind of themed widget on one page, laid out in an 800 x 600 editor with the overlays. */
struct Gallery
{
    explicit Gallery (juce::AudioProcessor& processor) : editor (processor)
    {
        // The default look-and-feel is a process-wide pointer to a member of this object, so the
        // destructor has to reset it before the member dies.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        editor.setLookAndFeel (&lookAndFeel);
        // Added without being made visible, so the spinner is not on the page until a scene calls
        // show().
        editor.addChildComponent (spinner);
        spinner.setAlwaysOnTop (true);
        spinner.setBounds (editor.getLocalBounds());

        auto& c = editor.content;
        background.setBounds (c.getLocalBounds());
        // Index 0 puts the background at the back of the content, so that it cannot cover the
        // widgets.
        c.addAndMakeVisible (background, 0);

        int x = 20;
        for (auto [variant, label] : { std::pair { 0, "Render" }, std::pair { 1, "Save" }, std::pair { 2, "Loop" },
                                       std::pair { 3, "Stop" }, std::pair { 6, "Item" }, std::pair { 8, "Menu" } })
        {
            auto& b = add (std::make_unique<kv::Button> (variant), {});
            b.setText (label);
            // The width is rounded up so that a fractional text width is not cut off. For example,
            // a component width of 50.3 at x = 20 gives 51 + 4 = 55, and the next button starts at
            // 75 + 8 = 83.
            b.setBounds (x, 20, (int) std::ceil (b.getComponentWidth()) + 4, 26);
            x = b.getRight() + 8;
        }

        auto& on = add (std::make_unique<kv::Button> (0), {});
        on.setText ("Toggled");
        on.setIcon (kv::Icon::save);
        on.setOn (true);
        on.setBounds (20, 56, (int) std::ceil (on.getComponentWidth()) + 4, 26);

        auto& disabled = add (std::make_unique<kv::Button> (0), {});
        disabled.setText ("Disabled");
        disabled.setDisabled (true);
        disabled.setBounds (on.getRight() + 8, 56, (int) std::ceil (disabled.getComponentWidth()) + 4, 26);

        auto& inactive = add (std::make_unique<kv::Button> (0), {});
        inactive.setText ("Inactive");
        inactive.setActive (false);
        inactive.setBounds (disabled.getRight() + 8, 56, (int) std::ceil (inactive.getComponentWidth()) + 4, 26);

        auto& iconOnly = add (std::make_unique<kv::Button> (10), {});
        iconOnly.setIcon (kv::Icon::close);
        iconOnly.setBounds (inactive.getRight() + 8, 56, 26, 26);

        auto& field = add (std::make_unique<kv::TextField> (0), { 20, 100, 200, 24 });
        field.editor.setText ("Kick 01.wav", false);

        auto& disabledField = add (std::make_unique<kv::TextField> (0), { 20, 132, 200, 24 });
        disabledField.editor.setText ("Read only", false);
        // Disabling the inner editor is one step; the field's own state is written directly after
        // it, and the forced theme update follows so that it runs with the new state.
        disabledField.editor.setEnabled (false);
        disabledField.state = 1;
        disabledField.updateThemeIfNeeded (true);

        // The editor takes ownership; the stored pointer lets a scene reach this widget once the
        // constructor has returned.
        select = &add (std::make_unique<kv::Select>(), { 240, 100, 160, 22 });
        // The size is read before the item is added, so starting from an empty list the values run
        // from 1 to 8 in label order.
        for (auto* label : { "Output 1", "Output 2", "Output 3", "Output 4", "Output 5", "Output 6", "Output 7", "Output 8" })
            select->addItem (label, select->list.list.items.size() + 1);
        select->selectItem (3, false);

        searchable = &add (std::make_unique<kv::SearchableSelect>(), { 240, 132, 160, 22 });
        // Two labels contain "hat" in different letter case, which gives the search scene more
        // than one spelling to match.
        for (auto* label : { "Kick", "Snare", "Hi-Hat Closed", "hi-hat open", "Clap", "Crash", "Ride", "Tom" })
            searchable->addItem (label, (int) searchable->filter.items.size() + 1);
        searchable->selectItem (3, false);

        iconPicker = &add (std::make_unique<kv::IconPicker>(), { 420, 100, 170, 24 });
        for (int i = 1; i <= 80; ++i)
            iconPicker->popup.addItem (i);
        iconPicker->select (18, false);

        colorPicker = &add (std::make_unique<kv::ColorPicker>(), { 420, 132, 170, 24 });
        // The number serves both as the index into the colour table and as the item's value, so
        // select (9) below refers to one of the numbers listed here.
        for (int position : { 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 22, 16, 17, 19 })
        {
            const auto& row = kv::GridColors::colors[(size_t) position];
            colorPicker->grid.addItem (position, row.argb, row.name);
        }
        colorPicker->select (9, false);

        auto& list = add (std::make_unique<kv::ListScrollable> (0), { 20, 180, 180, 150 });
        for (int i = 1; i <= 12; ++i)
        {
            list.list.addItem ("Beat " + juce::String (i), i);
            list.calcSizes();
        }
        list.selectItem (4, false);

        auto& bar = add (std::make_unique<kv::Scrollbar> (0), { 210, 180, 10, 150 });
        // 150 of 600 units are visible, so the largest useful offset is 450 and a position of 200
        // shows the bar scrolled partway. The fields are plain assignments; calcSize() comes after
        // them to work from the final numbers.
        bar.contentSize = 600.0f;
        bar.visibleSize = 150.0f;
        bar.position = 200.0f;
        bar.calcSize();

        // Added ahead of the knobs, whose bounds lie inside it: the last one spans x 502 to 568,
        // within the panel's 240 to 590.
        add (std::make_unique<kv::Panel> (0), { 240, 180, 350, 110 });

        struct KnobSpec { int variant, min, max, value; bool log, centred, hasSwitch, off; const char* label; const char* suffix; };
        const KnobSpec knobs[] = {
            { 0, -100, 100, -30, false, true, false, false, "Pan", "" },
            { 0, 20, 20000, 1000, true, false, true, false, "Cutoff", "Hz" },
            { 0, 20, 20000, 5000, true, false, true, true, "Res", "Hz" },
            { 2, 0, 200, 100, false, false, false, false, "Volume", "%" },
        };

        x = 250;
        for (const auto& k : knobs)
        {
            auto& knob = add (std::make_unique<kv::Knob> (k.variant), {});
            knob.minValue = k.min;
            knob.maxValue = k.max;
            knob.logarithmic = k.log;
            knob.centredArc = k.centred;
            knob.hasSwitch = k.hasSwitch;
            // The logarithmic specs are the two frequency knobs, so the same flag also turns on
            // the kHz text.
            knob.kiloFormat = k.log;
            knob.label = k.label;
            knob.suffix = k.suffix;
            knob.calcSizes();
            // The range and the scale must be set by now, because the knob's position is computed
            // from them.
            knob.setValue (k.value);
            knob.setOff (k.off);
            knob.setBounds (x, 190, 66, 80);
            x += 84;
        }
    }

    ~Gallery()
    {
        // Teardown goes from the spinner to the look-and-feel pointers, while all the members are
        // still alive.
        spinner.hide();
        editor.setLookAndFeel (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Hands the widget over to the editor; the returned reference is good for as long as the
    // editor keeps it.
    template <typename C>
    C& add (std::unique_ptr<C> c, juce::Rectangle<int> bounds)
    {
        return editor.place (std::move (c), bounds);
    }

    /** The window background under the widgets, as the main panel paints it. */
    struct Background : juce::Component
    {
        // Looks the theme up at paint time, so the colour follows whichever theme is current when
        // the picture is taken.
        void paint (juce::Graphics& g) override
        {
            g.fillAll (kv::Themes::getInstance().getCurrent().windowBackgroundColour);
        }
    };

    /** Keeps a component for the gallery's life (after the editor is gone). */
    template <typename C>
    C& keep (std::unique_ptr<C> c)
    {
        // The vector may move its pointers when it grows, but the components stay where they are
        // on the heap, so references returned earlier remain valid.
        owned.push_back (std::move (c));
        return static_cast<C&> (*owned.back());
    }

    // Members are destroyed in reverse order, so the look-and-feel outlives the components that
    // use it, and the kept components outlive the editor whose overlay may still refer to them.
    kv::KVLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<juce::Component>> owned;
    velmor::test::OverlayEditor editor;
    Background background;
    kv::Spinner spinner;
    kv::Select* select = nullptr;
    kv::SearchableSelect* searchable = nullptr;
    kv::IconPicker* iconPicker = nullptr;
    kv::ColorPicker* colorPicker = nullptr;
};

// Based on the executable's location and not the working directory, so the pictures land in the
// same place wherever the tests are started from.
juce::File galleryFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("gallery");
}

/** Writes the image as PNG through a temporary file beside the target. */
void writePng (const juce::Image& image, const juce::File& target)
{
    // A failed ASSERT returns from this function only; renderScene carries on to its comparison,
    // with the failure recorded.
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    // The random suffix keeps two runs writing the same picture from sharing a temporary file, and
    // staying in the target's folder makes the final move a plain rename.
    const auto temp = target.getSiblingFile (target.getFileName() + ".part" + juce::String (juce::Random().nextInt64()));

    {
        // The inner scope closes the stream before the move, since Windows refuses to move a file
        // that is still open.
        juce::FileOutputStream out (temp);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        // Flushed before the status is read, so that an error in writing the buffered bytes, such
        // as a full disk, shows up in the check.
        out.flush();
        ASSERT_TRUE (out.getStatus().wasOk());
    }

    ASSERT_TRUE (temp.moveFileTo (target));
}

using Scene = std::function<void (Gallery&)>;

/** Renders one scene in both themes; the two pictures must differ. */
void renderScene (const char* name, const Scene& scene)
{
    // Kept outside the loop because the comparison needs both images after their galleries are
    // gone.
    juce::Image pictures[2];
    int i = 0;

    for (const auto* theme : { "Dark", "Light" })
    {
        // Declared first and so destroyed last: the gallery is built, painted and torn down under
        // this theme, and the processor likewise outlives the editor made from it.
        velmor::test::ScopedTheme scope (theme);
        velmor::test::StubProcessor processor;
        Gallery gallery (processor);
        gallery.lookAndFeel.updateLookAndFeel();
        scene (gallery);
        pictures[i] = velmor::test::paintToImage (gallery.editor);
        writePng (pictures[i], galleryFolder().getChildFile (juce::String ("gallery-") + name + "-" + theme + ".png"));
        ++i;
    }

    // Sampling every seventh pixel gives 115 columns by 86 rows, 9890 samples, so the check asks
    // for a little over a tenth of them to differ.
    int differing = 0;
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 7)
            differing += pictures[0].getPixelAt (x, y) != pictures[1].getPixelAt (x, y);

    EXPECT_GT (differing, 1000) << name << ": the themes look different";
}

TEST (Gallery, DropDownPopups)
{
    renderScene ("select", [] (Gallery& g) { click (*g.select, { 10.0f, 10.0f }); });
    renderScene ("searchable", [] (Gallery& g)
    {
        click (*g.searchable, { 10.0f, 10.0f });
        // The editor posts its change notification as a message, so the queue has to run before
        // the picture is taken or the list would still be unfiltered.
        g.searchable->filter.searchField.editor.setText ("hat", true);
        velmor::test::pumpMessages();
    });
}

TEST (Gallery, PickerPopups)
{
    renderScene ("icons", [] (Gallery& g) { click (*g.iconPicker, { 10.0f, 10.0f }); });
    renderScene ("colours", [] (Gallery& g) { click (*g.colorPicker, { 10.0f, 10.0f }); });
}

TEST (Gallery, DialogAlertAndSpinner)
{
    renderScene ("dialog", [] (Gallery& g)
    {
        // The dialog receives its content by reference and is painted after this callback returns,
        // so locals would be gone by then.
        auto& content = g.keep (std::make_unique<juce::Component>());
        auto& name = g.keep (std::make_unique<kv::TextField> (0));
        auto& ok = g.keep (std::make_unique<kv::Button> (1));
        name.setBounds (20, 20, 260, 24);
        ok.setBounds (200, 80, 80, 26);
        name.editor.setText ("My project", false);
        ok.setText ("OK");
        content.addAndMakeVisible (name);
        content.addAndMakeVisible (ok);
        g.editor.dialogOverlay.showDialog (content, 300.0f, 120.0f, "Project settings", false);
    });
    renderScene ("alert", [] (Gallery& g)
    {
        g.editor.alertOverlay.showConfirm ("Delete boxes", "Delete the 4 selected boxes? This cannot be undone.",
                                           "Delete", [] (bool) {});
    });
    renderScene ("spinner", [] (Gallery& g)
    {
        g.spinner.show ("Loading samples", "Kick 01.wav");

        // Calling the timer by hand moves the animation on seven steps without waiting for real
        // time.
        for (int tick = 0; tick < 7; ++tick)
            g.spinner.timerCallback();
    });
}

} // namespace
