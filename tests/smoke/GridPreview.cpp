// Shows the pad grid, the transport bar and the master volume bar of a processor in a window of
// their own, with a project file loaded, for the end-to-end checks of the pad grid under Xvfb.
//
//   velmor_grid_preview <project.vlm> <Dark|Light>

#include "app/PluginProcessor.h"
#include "project/ProjectFile.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/main/LaunchpadEditor.h"
#include "ui/main/MasterVolEditor.h"
#include "ui/main/PlayerEditor.h"
#include "ui/theme/Themes.h"

#include <iostream>

namespace
{
// Runs one processor with its pad grid, transport and volume bars in a desktop window, without a
// plugin host. The application object checks its two arguments, creates the processor, loads the
// project into its context and only then builds the window, whose panel hands that context to the
// three editors. The panel and its callbacks refer to the processor without owning it, so it has
// to outlive the window.
struct PreviewPanel : juce::Component
{
    explicit PreviewPanel (ZBAudioProcessor& p)
        : processor (p),
          grid (GridEngine { p.context, &p.loopPlayer, [&p] { return p.getTotalNumOutputChannels(); }, {}, {} }),
          transport (p.context, [&p] { return p.loopPlayer.getTransport(); }),
          volume (p.context)
    {
        for (auto* c : std::initializer_list<juce::Component*> { &grid, &transport, &volume })
            addAndMakeVisible (c);

        // Only the position is set here, so the grid keeps the size it has by itself, unlike the
        // two bars.
        grid.setTopLeftPosition (10, 60);
        transport.setBounds (220, 25, 125, 29);
        volume.setBounds (499, 25, 94, 29);
        // The volume bar ends at 499 + 94 = 593, which leaves the same 10 pixel margin on the
        // right as the grid has on the left.
        setSize (603, 687);
        grid.activate();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (kv::Themes::getInstance().getCurrent().background (0));
    }

    ZBAudioProcessor& processor;
    LaunchpadEditor grid;
    PlayerEditor transport;
    MasterVolEditor volume;
};

struct PreviewWindow : juce::DocumentWindow
{
    explicit PreviewWindow (ZBAudioProcessor& p)
        : juce::DocumentWindow ("Velmor", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        // The window owns and deletes the panel; passing true makes it take its size from the
        // panel's 603 x 687.
        setContentOwned (new PreviewPanel (p), true);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

// Returns false when reading, XML parsing or JSON parsing fails; otherwise the result is that of
// replaceData.
bool loadProject (ZBAudioProcessor& processor, const juce::File& file)
{
    juce::String signedText;

    if (ProjectFile::read (file, signedText).failed())
        return false;

    const auto xml = juce::parseXML (ProjectFile::withoutSignature (signedText));
    juce::var model;

    // The null test has to come first, as parseXML returns null for malformed text.
    if (xml == nullptr || SafeJson::parse (xml->getStringAttribute (id_data.toString()), model).failed())
        return false;

    return processor.context.replaceData (model);
}
} // namespace

class PreviewApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Velmor"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();

        if (args.size() != 2)
        {
            std::cerr << "usage: velmor_grid_preview <project.vlm> <Dark|Light>\n";
            setApplicationReturnValue (2);
            // quit only asks the message loop to end, so the return is needed; shutdown then runs
            // with both pointers still null.
            quit();
            return;
        }

        processor = std::make_unique<ZBAudioProcessor>();
        processor->setTheme (args[1]);
        processor->settings.setProperty (id_pageEdited, true, nullptr);

        if (! loadProject (*processor, juce::File (args[0])))
        {
            std::cerr << "cannot load " << args[0] << "\n";
            setApplicationReturnValue (1);
            quit();
            return;
        }

        processor->context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::modelChanged, 0, 0, 0 });
        processor->context.launchpadData.setStopState (3, 1);
        window = std::make_unique<PreviewWindow> (*processor);
    }

    void shutdown() override
    {
        // The window goes first because its editors still use the processor.
        window.reset();
        processor.reset();
    }

private:
    std::unique_ptr<ZBAudioProcessor> processor;
    std::unique_ptr<PreviewWindow> window;
};

static juce::JUCEApplicationBase* createPreviewApp()
{
    return new PreviewApp();
}

int main (int argc, char* argv[])
{
    // Has to be set before JUCE's main runs, which calls it to create the application.
    juce::JUCEApplicationBase::createInstance = &createPreviewApp;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
