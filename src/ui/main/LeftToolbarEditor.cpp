/*
 * Runs a row of toolbar buttons that act mainly by posting ModalTypes commands on the Context's
 * modalEvents bus. The same bus feeds handleCommand, which lights or clears the mode buttons, so
 * they also follow commands posted elsewhere. Click handlers choose between open and close from
 * flags in the settings tree, which the toolbar reads but doesn't write. The sounds-off light and
 * the arrangement button's disabled state have no command; tick polls the engine for them.
 */
#include "ui/main/LeftToolbarEditor.h"

#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "state/PlayerEvents.h"

LeftToolbarEditor::LeftToolbarEditor (ZBAudioProcessor& p)
    : ticker (p.context.activity, [this] { tick(); }), processor (p), settings (p.context.settings)
{
    // An opaque component must cover its whole area itself; the fillAll in paint does that.
    setOpaque (true);

    struct Row
    {
        kv::Button& button;
        const char* tooltip;
        kv::Icon icon;
        std::function<void()> action;
    };

    // The table lives only during construction. Its button references point at members, and each
    // action is copied into onClick, so nothing refers to a row afterwards.
    const Row rows[] {
        { openButton, "Open project", kv::Icon::open, [this] { post (ModalTypes::fileOpen); } },
        { saveButton, "Save", kv::Icon::save, [this] { post (ModalTypes::fileSave); } },
        { soundsOffButton, "All sounds off", kv::Icon::soundOff, [this] { clickSoundsOff(); } },
        { mediaExplorerButton, "Media Explorer", kv::Icon::mediaExplorer, [this] { clickMediaExplorer(); } },
        { editBoxButton, "Edit box", kv::Icon::edit, [this] { clickEditBox(); } },
        { editPageButton, "Edit page", kv::Icon::move, [this] { clickEditPage(); } },
        { arrangementButton, "Switch to arrangement mode", kv::Icon::timelineEdit, [this] { clickArrangement(); } },
    };

    for (const auto& row : rows)
    {
        addAndMakeVisible (row.button);
        row.button.setTooltip (row.tooltip);
        row.button.setBackground (0);
        row.button.setOpaque (true);
        row.button.setIcon (row.icon);
        row.button.resizeIcon();
        row.button.onClick = row.action;
    }

    openButton.setName ("openBtn");

    commandSubscriptionId = processor.context.modalEvents.subscribe ([this] (ModalTypes command, juce::var) {
        handleCommand (command);
    });
}

LeftToolbarEditor::~LeftToolbarEditor()
{
    // The handler captures this, so it must leave the bus before the members are destroyed.
    if (commandSubscriptionId != -1)
        processor.context.modalEvents.unsubscribe (std::exchange (commandSubscriptionId, -1));
}

void LeftToolbarEditor::paint (juce::Graphics& g)
{
    const auto& t = kv::Themes::getInstance().getCurrent();
    g.fillAll (t.background (0));
    g.setColour (t.separatorColour);
    g.fillRect (84, 2, 1, 18);
    g.fillRect (172, 2, 1, 18);
}

void LeftToolbarEditor::resized()
{
    // openButton is the measure for the whole row, so its theme is updated before its size is
    // read. The height includes the margin above and below: 20 with a marginY of 1 gives 22.
    openButton.updateThemeIfNeeded();
    const auto w = juce::roundToInt (openButton.getComponentWidth());
    const auto h = juce::roundToInt (openButton.props->height + 2.0f * openButton.props->marginY);

    // Buttons step by 28 pixels, and by 32 where a separator stands between: 56 + 28 = 84 is the
    // first line, and the next button starts at 88. Keep these in step with the fixed positions in
    // paint.
    const std::pair<kv::Button*, int> places[] {
        { &openButton, 0 }, { &saveButton, 28 }, { &mediaExplorerButton, 56 }, { &editBoxButton, 88 },
        { &editPageButton, 116 }, { &arrangementButton, 144 }, { &soundsOffButton, 176 }
    };

    for (auto [button, x] : places)
        button->setBounds (x, 0, w, h);
}

//==============================================================================
void LeftToolbarEditor::post (ModalTypes command)
{
    processor.context.modalEvents.next (command);
}

bool LeftToolbarEditor::setting (const juce::Identifier& property) const
{
    // A property that was never set counts as off.
    return (bool) settings.getProperty (property, false);
}

void LeftToolbarEditor::showOn (kv::Button& button, bool on)
{
    button.setOn (on);
    button.repaint();
}

void LeftToolbarEditor::handleCommand (ModalTypes command)
{
    struct Shown
    {
        ModalTypes command;
        kv::Button& button;
        bool on;
    };

    const Shown shown[] {
        { ModalTypes::boxEditorOpen,      editBoxButton,       true },
        { ModalTypes::boxEditorClose,     editBoxButton,       false },
        { ModalTypes::pageEditorOpen,     editPageButton,      true },
        { ModalTypes::pageEditorClose,    editPageButton,      false },
        { ModalTypes::arrangerOpen,       arrangementButton,   true },
        { ModalTypes::arrangerClose,      arrangementButton,   false },
        { ModalTypes::mediaExplorerOpen,  mediaExplorerButton, true },
        { ModalTypes::mediaExplorerClose, mediaExplorerButton, false },
    };

    // Commands without a row, such as fileSave, change nothing.
    for (const auto& s : shown)
        if (s.command == command)
            showOn (s.button, s.on);
}

void LeftToolbarEditor::clickSoundsOff()
{
    processor.turnOffAllSounds();
}

void LeftToolbarEditor::clickMediaExplorer()
{
    if (setting (id_boxEdited))
        post (ModalTypes::boxEditorClose);

    if (setting (id_pageEdited))
        post (ModalTypes::pageEditorClose);

    post (setting (id_mediaExplorerActive) ? ModalTypes::mediaExplorerClose : ModalTypes::mediaExplorerOpen);
}

void LeftToolbarEditor::clickEditBox()
{
    auto& c = processor.context;

    // In arrangement mode a selection of one cell is dropped before box editing toggles. Columns 3
    // to 3 with rows 2 to 2 are cleared, while columns 3 to 4 stay selected.
    if (setting (id_timelineActive) && c.selectionActive && c.selStartCol == c.selEndCol && c.selStartRow == c.selEndRow)
        c.selectionActive = false;

    if (setting (id_pageEdited))
        post (ModalTypes::pageEditorClose);

    post (setting (id_boxEdited) ? ModalTypes::boxEditorClose : ModalTypes::boxEditorOpen);
}

void LeftToolbarEditor::clickEditPage()
{
    if (setting (id_boxEdited))
        post (ModalTypes::boxEditorClose);

    post (setting (id_pageEdited) ? ModalTypes::pageEditorClose : ModalTypes::pageEditorOpen);
}

void LeftToolbarEditor::clickArrangement()
{
    // With the explorer open over the arrangement, a click closes just the explorer. The early
    // return leaves the arrangement open and the transport untouched.
    if (setting (id_mediaExplorerActive) && setting (id_timelineActive))
    {
        post (ModalTypes::mediaExplorerClose);
        return;
    }

    if (setting (id_boxEdited))
        post (ModalTypes::boxEditorClose);

    if (setting (id_pageEdited))
        post (ModalTypes::pageEditorClose);

    auto command = ModalTypes::arrangerOpen;

    if (setting (id_timelineActive))
    {
        auto& c = processor.context;
        c.selectionActive = false;
        c.selStartCol = c.selStartRow = c.selEndCol = c.selEndRow = -1;
        command = ModalTypes::arrangerClose;
    }

    // The transport is stopped before the mode switch, whether the arrangement opens or closes.
    PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStop, 1, 0, 0, 0 });
    post (command);
}

void LeftToolbarEditor::tick()
{
    const bool sounding = processor.samplePlayer.voicesActive.load();

    if (sounding != soundsOffButton.on)
        showOn (soundsOffButton, sounding);

    const bool disabled = processor.hostPlaying.load() || processor.loopPlayer.getTransport().running;

    // Acts on changes only, so a steady state causes no repeated button updates.
    if (disabled != arrangementButtonDisabled)
    {
        arrangementButtonDisabled = disabled;
        arrangementButton.setDisabled (disabled);

        if (! disabled && setting (id_timelineActive))
            showOn (arrangementButton, true);
    }

    // Rests only when silent and stopped. While a voice sounds or a transport runs, polling must
    // go on, because its end is noticed only here.
    if (! sounding && ! disabled)
        ticker.rest();
}
