#include "app/PluginEditor.h"
#include "project/StateText.h"
#include "state/Ids.h"

#include "support/DrawnTexts.h"
#include "support/Json.h"
#include "support/MessagePump.h"
#include "support/ProjectFixture.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmor::test;

constexpr int paletteSize = 53;

/** The application's window in each theme, switched as the View menu switches it, with every
    text it draws measured against its ground. */
struct TextWalk
{
    TextWalk() { editor = std::make_unique<ZBAudioProcessorEditor> (processor); }

    ~TextWalk()
    {
        editor.reset();
        pumpMessages (5);
        kv::Themes::getInstance().select ("Dark");
    }

    void theme (const char* name)
    {
        themeName = name;
        processor.setTheme (name);
        pumpMessages (20);
    }

    /** Notes every text of `component` under 3:1 on its ground, as "theme, where: text". Texts of
        disabled controls are left out, and so are those `exempt` names. */
    void check (const juce::String& where, juce::Component& component,
                const std::function<bool (const DrawnRun&)>& exempt = {})
    {
        for (const auto& run : drawnTexts (component))
        {
            // As the reports give it, to a hundredth: the blend of a fill rounds by a pixel step.
            if (std::round (run.ratio * 100.0) / 100.0 >= 3.0)
                continue;

            auto& owner = componentAt (component, run.area.getCentre());
            const auto* button = dynamic_cast<const kv::ButtonBase*> (&owner);
            const auto disabled = ! owner.isEnabled() || (button != nullptr && button->disabled);

            if (! disabled && ! (exempt && exempt (run)))
                findings.add (themeName + ", " + where + ": " + describe (run));
        }
    }

    void check (const juce::String& where) { check (where, *editor); }

    ControllerPanelEditor& panel() { return editor->controllerPanelEditor; }

    /** Runs a right-hand panel's command and lets it show. */
    void command (ModalTypes type)
    {
        panel().handleCommand (type);
        pumpMessages (30);
    }

    /** Writes the boxes of page 0 (JSON by pad index) and shows the page on the grid. */
    void putPage (const std::function<juce::String (int pad)>& box)
    {
        auto* pads = processor.context.data[id_pages][0].getArray();

        for (int pad = 0; pad < 64; ++pad)
            pads->set (pad, parseJson (box (pad)));

        processor.settings.setProperty (id_pageNo, 0, nullptr);
        processor.context.launchpadData.parsePageAndUpdateGrid (&processor.context.data[id_pages][0]);
        panel().padGrid.repaint();
    }

    /** Every pad at rest, under the pointer, then selected. */
    void checkPadStates (const juce::String& kind)
    {
        auto& grid = panel().padGrid;

        for (const auto& [look, hover, selected] : { std::tuple { "at rest", false, false },
                                                     std::tuple { "under the pointer", true, false },
                                                     std::tuple { "selected", false, true } })
        {
            for (auto& cell : grid.padCells)
            {
                cell->state.hover = hover;
                cell->state.selected = selected;
            }

            check (kind + " pads " + look, grid);
        }

        for (auto& cell : grid.padCells)
            cell->state.hover = cell->state.selected = false;
    }

    ZBAudioProcessor processor;
    std::unique_ptr<ZBAudioProcessorEditor> editor;
    juce::String themeName;
    juce::StringArray findings;
};

// Pad boxes of every kind, one to a palette colour where the kind has one.
struct PadKind
{
    const char* kind;
    std::function<juce::String (int pad)> box;
};

juce::String named (int type, int pad, const juce::String& extra = {})
{
    static const char* names[] { "Kick", "Block hit", "Snare", "Open hat", "Bass line 1", "Pad" };
    return "{\"type\":" + juce::String (type) + ",\"color\":" + juce::String (pad % paletteSize) + ",\"name\":\""
         + names[pad % 6] + "\",\"group\":" + juce::String (pad % 8 + 1) + ",\"id\":" + juce::String (pad + 1) + extra + "}";
}

const std::vector<PadKind> padKinds {
    { "note", [] (int pad) { return named (1, pad, ",\"no\":36"); } },
    { "note with an icon", [] (int pad) { return named (1, pad, ",\"no\":36,\"iconPresent\":true,\"iconNo\":3"); } },
    { "beat", [] (int pad) { return named (2, pad, ",\"data\":{}"); } },
    { "program", [] (int pad) { return named (4, pad); } },
    { "sample", [] (int pad) { return named (5, pad); } },
    { "sample with an icon", [] (int pad) { return named (5, pad, ",\"icon\":3"); } },
    { "sample that failed to load", [] (int pad) { return named (5, pad, ",\"error\":true"); } },
    { "loop", [] (int pad) { return named (6, pad, ",\"bpm\":120"); } },
    { "loop with an icon", [] (int pad) { return named (6, pad, ",\"bpm\":120,\"icon\":3"); } },
    { "stop", [] (int pad) { return "{\"type\":3,\"group\":" + juce::String (pad % 8 + 1) + "}"; } },
    { "tempo", [] (int pad) { return "{\"type\":7,\"bpm\":" + juce::String (90 + pad) + "}"; } },
};

// Every text the window draws in both themes reads at 3:1 or more on its ground: the main screen
// with pads of every kind in every palette colour (at rest, under the pointer and selected), the
// group row in both of its states, each box editor, the page editor, the arrangement with runs in
// every palette colour, the media explorer and the dialogs. The walk switches from the light theme
// to the dark one as a musician does, so a colour taken once and kept past a switch shows too.
// Disabled controls, and runs faded because a solo silences their track, are left out.
TEST (TextContrast, EveryTextTheWindowDrawsReadsInBothThemes)
{
    TextWalk walk;
    ScopedAppLook look;

    for (const auto* theme : { "Light", "Dark" })
    {
        walk.theme (theme);
        auto& panel = walk.panel();
        auto& grid = panel.padGrid;
        auto& data = walk.processor.context.launchpadData;

        walk.check ("main screen");

        for (int group = 1; group <= 8; ++group)
            data.setStopState (group, 1);

        grid.repaint();
        walk.check ("main screen, every group playing", grid);

        for (int group = 1; group <= 8; ++group)
            data.setStopState (group, 0);

        for (int page = 0; page < 8; ++page)
        {
            for (auto* box : grid.getChildren())
                if (auto* button = dynamic_cast<LaunchpadPageBox*> (box))
                    button->current = button->index == page;

            walk.check ("main screen, page " + juce::String (page + 1) + " shown", grid);
        }

        for (const auto& pads : padKinds)
        {
            walk.putPage (pads.box);
            walk.checkPadStates (pads.kind);
        }

        for (const auto launchpadType : { 2, 3 })
        {
            walk.processor.settings.setProperty (id_launchpadType, launchpadType, nullptr);
            walk.putPage ([] (int) { return juce::String ("{\"type\":0}"); });
            walk.checkPadStates ("empty (note names shown)");
        }

        walk.processor.settings.setProperty (id_launchpadType, 1, nullptr);

        // The box editors, one for each kind of box.
        walk.putPage ([] (int pad) { return named (6, pad, ",\"bpm\":120"); });
        walk.command (ModalTypes::boxEditorOpen);

        for (const auto& [kind, json] : { std::pair { "empty", R"({"type":0})" },
                                          std::pair { "note", R"({"type":1,"no":36,"group":1,"color":3,"name":"BD"})" },
                                          std::pair { "beat", R"({"type":2,"id":6,"group":1,"name":"B","data":{}})" },
                                          std::pair { "stop", R"({"type":3,"group":2})" },
                                          std::pair { "sample", R"({"type":5,"id":6,"name":"Hit","filePath":"a.wav"})" },
                                          std::pair { "loop", R"({"type":6,"id":6,"name":"Groove","filePath":"a.wav","bpm":120})" },
                                          std::pair { "tempo", R"({"type":7,"bpm":133})" } })
        {
            walk.processor.context.data[id_pages][0].getArray()->set (5, parseJson (json));
            panel.boxEditor.pickPad (5);
            pumpMessages (30);
            walk.check (juce::String (kind) + " box editor");
        }

        walk.command (ModalTypes::boxEditorClose);
        walk.command (ModalTypes::pageEditorOpen);
        walk.check ("page editor");
        walk.command (ModalTypes::pageEditorClose);

        // The arrangement: a loop run in each palette colour, eight tracks by seven bars, and a
        // sample run.
        auto& context = walk.processor.context;

        for (int colour = 0; colour < paletteSize + 1; ++colour)
        {
            const int boxId = colour + 1;

            if (colour < paletteSize)
                setBox (context, boxId, { { id_type, 6 }, { id_group, colour % 8 + 1 }, { id_length, 1 }, { id_color, colour },
                                          { id_name, "Loop " + juce::String (boxId) }, { id_id, boxId } });
            else
                setBox (context, boxId, { { id_type, 5 }, { id_name, "Hit" }, { id_id, boxId } });

            addLoadedSlot (context, boxId, 1000);
        }

        juce::String rows ("[");

        for (int row = 0; row < 8; ++row)
        {
            rows << (row > 0 ? ", " : "") << "{\"l\": [";

            for (int track = 0; track < 8; ++track)
            {
                const int colour = row * 8 + track;
                rows << (track > 0 ? ", " : "") << (colour < paletteSize ? colour + 1 : 0);
            }

            rows << "], \"s\": [" << (row == 0 ? "{\"id\": 54, \"offset\": 0}" : "{}") << ", {}, {}, {}]}";
        }

        setTimeline (context, (rows + "]").toRawUTF8());
        context.timelineParser.parseTimeline (120);
        walk.command (ModalTypes::arrangerOpen);
        panel.timelineEditor.repaint();
        walk.check ("arrangement");

        walk.processor.settings.setProperty ("soloGroup1", true, nullptr);
        context.trackPlays = StateText::trackPlaysFrom (walk.processor.settings);
        panel.timelineEditor.repaint();
        const auto silenced = kv::currentTheme().barInactiveColour;
        walk.check ("arrangement, group 1 soloed", *walk.editor,
                    [silenced] (const DrawnRun& run) { return run.ground == silenced; });
        walk.processor.settings.setProperty ("soloGroup1", false, nullptr);
        context.trackPlays = StateText::trackPlaysFrom (walk.processor.settings);
        walk.command (ModalTypes::arrangerClose);

        walk.command (ModalTypes::mediaExplorerOpen);
        
        walk.check ("media explorer, no folder");
        walk.command (ModalTypes::mediaExplorerClose);

        // The dialogs, each closed by its last Close or Cancel button.
        auto& modals = walk.processor.modals;
        const std::pair<const char*, std::function<void()>> dialogs[] {
            { "Convert Loop Tempo", [&] { modals.openChangeTempoDialog(); } },
            { "Edit Box Content", [&] { modals.openEditBoxDialog(); } },
            { "Project Settings", [&] { modals.openSettingsDialog(); } },
            { "About", [&] { modals.openAboutDialog(); } },
            { "Project Notes", [&] { modals.openProjectInfoDialog(); } },
            { "Render Audio", [&] { modals.openRenderDialog ({}); } },
            { "update check", [&] { modals.openCheckForUpdatesDialog ("Velmor is Up to Date", "You have the newest version.", ""); } },
            { "text dialog", [&] { modals.openGenericTextDialog ("Error loading files", "kick.wav\nsnare.wav", 500, 400); } },
        };

        for (const auto& [name, open] : dialogs)
        {
            open();
            pumpMessages (30);
            auto* content = walk.editor->modalsEditor.getShownContent();

            if (content == nullptr)
            {
                ADD_FAILURE() << name << " did not show";
                continue;
            }

            // What lies behind the dialog is dimmed on purpose: the dialog is walked alone.
            walk.check (juce::String (name) + " dialog", walk.editor->dialogOverlay);
            kv::Button* close = nullptr;

            for (auto* child : content->getChildren())
                if (auto* button = dynamic_cast<kv::Button*> (child); button != nullptr && (button->text == "Close" || button->text == "Cancel"))
                    close = button;

            if (close != nullptr)
                click (*close, { 5.0f, 5.0f });

            pumpMessages (30);
        }

        walk.processor.alert ("Export Complete", "The project was exported to /home/me/Velmor/Export.");
        pumpMessages (30);
        walk.check ("alert", walk.editor->alertOverlay);
        walk.editor->alertOverlay.setVisible (false);
    }

    EXPECT_TRUE (walk.findings.isEmpty()) << walk.findings.size() << " texts under 3:1:\n" << walk.findings.joinIntoString ("\n");
}

} // namespace
