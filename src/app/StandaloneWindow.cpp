/*
 * Hosts an audio processor in a desktop window of its own. StandaloneHolder joins the processor to
 * the audio device: blocks go from the device manager through BlockLimit to the player, while MIDI
 * goes to the player directly. StandaloneWindow owns that holder and shows the processor's editor
 * inside an EditorHolder, which keeps the window and editor sizes equal. Settings are read during
 * construction; the device setup and window position are written on destruction, the processor's
 * state when the close button is pressed. Teardown order matters throughout: audio stops first,
 * then the editor goes, then the processor.
 */
#include "app/StandaloneWindow.h"
#include "app/WindowRestacks.h"
#include "app/WindowSizeHints.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

using namespace juce;

//==============================================================================
StandaloneHolder::StandaloneHolder (PropertySet* settingsToUse, int numOutputChannels, const DeviceTypes& deviceTypes)
    : settings (settingsToUse)
{
    processor = createPluginFilterOfType (AudioProcessor::wrapperType_Standalone);
    processor->disableNonMainBuses();
    // Provisional values, so the processor has a rate and block size before any device has opened.
    processor->setRateAndBufferSizeDetails (44100, 512);

    openAudioDevice (numOutputChannels, deviceTypes);
    // The state is restored before the player is given the processor, so the device, which may
    // already be running, does not play it half restored.
    reloadPluginState();
    startPlaying();
}

StandaloneHolder::~StandaloneHolder()
{
    stopPlaying();
    processor = nullptr;

    // Saved while the manager still has its device. The callbacks are then removed by hand because
    // player and blockLimit are declared after deviceManager and so are destroyed before it.
    saveAudioDeviceState();
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (&blockLimit);
}

void StandaloneHolder::openAudioDevice (int numOutputChannels, const DeviceTypes& deviceTypes)
{
    // With its types in place the manager's initialise scans each once, instead of making them
    // (one scan) and then scanning again.
    OwnedArray<AudioIODeviceType> types;

    if (deviceTypes)
        deviceTypes (types);
    else
        deviceManager.createAudioDeviceTypes (types);

    for (auto* type : types)
        deviceManager.addAudioDeviceType (std::unique_ptr<AudioIODeviceType> (type));

    // The manager now owns the types, so the list lets go of its pointers without deleting them;
    // otherwise they would be deleted twice.
    types.clear (false);

    // Registered before initialise, so the callback is in place when the device starts and learns
    // its block size and channels.
    deviceManager.addAudioCallback (&blockLimit);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    std::unique_ptr<XmlElement> savedSetup;

    if (settings != nullptr)
        savedSetup = settings->getXmlValue ("audioSetup");

    // Without a saved setup the pointer is null and the default device is opened; the last
    // argument also allows a default device when the saved one cannot be opened.
    deviceManager.initialise (0, numOutputChannels, savedSetup.get(), true);
}

void StandaloneHolder::startPlaying() { player.setProcessor (processor.get()); }
void StandaloneHolder::stopPlaying()  { player.setProcessor (nullptr); }

void StandaloneHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    MemoryBlock data;
    processor->getStateInformation (data);
    // This is JUCE's own base-64 form, so it has to be read back with MemoryBlock's matching
    // decoder, as reloadPluginState does.
    settings->setValue ("filterState", data.toBase64Encoding());
}

void StandaloneHolder::reloadPluginState()
{
    if (settings == nullptr)
        return;

    MemoryBlock data;

    // Missing or undecodable text leaves the processor in the state it was built with.
    if (data.fromBase64Encoding (settings->getValue ("filterState")) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

void StandaloneHolder::saveAudioDeviceState()
{
    // createStateXml returns null while no setup has been chosen explicitly. An empty value is
    // stored then, and the next start opens the default device.
    if (settings != nullptr)
        settings->setValue ("audioSetup", deviceManager.createStateXml().get());
}

// Searches the desktop's top-level windows, so it finds nothing until the window's constructor has
// reached addToDesktop.
StandaloneHolder* StandaloneHolder::getInstance()
{
    auto& desktop = Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<StandaloneWindow*> (desktop.getComponent (i)))
            return window->getPluginHolder();

    return nullptr;
}

//==============================================================================
StandaloneHolder::BlockLimit::BlockLimit (AudioIODeviceCallback& innerToUse) : inner (innerToUse) {}

void StandaloneHolder::BlockLimit::audioDeviceAboutToStart (AudioIODevice* device)
{
    // The limit and the pointer lists are set before the call is passed on, so they are ready when
    // the first block arrives.
    maximumSize = device->getCurrentBufferSizeSamples();
    inputPointers.resize ((size_t) device->getActiveInputChannels().countNumberOfSetBits());
    outputPointers.resize ((size_t) device->getActiveOutputChannels().countNumberOfSetBits());
    inner.audioDeviceAboutToStart (device);
}

void StandaloneHolder::BlockLimit::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                                     float* const* outputs, int numOutputs,
                                                                     int numSamples,
                                                                     const AudioIODeviceCallbackContext& context)
{
    // The pointer arrays were sized when the device started; a device that passes more channels
    // than it announced gets only those.
    const auto ins = jmin (numInputs, (int) inputPointers.size());
    const auto outs = jmin (numOutputs, (int) outputPointers.size());

    // Outputs beyond the announced ones are not given to the player, so they are silenced here
    // rather than left with whatever the buffer held.
    for (int i = outs; i < numOutputs; ++i)
        FloatVectorOperations::clear (outputs[i], numSamples);

    // Splits the block into consecutive pieces: with a maximum of 512, 1200 samples go out as 512,
    // 512 and 176, at positions 0, 512 and 1024.
    for (int position = 0; position < numSamples;)
    {
        // A maximum of 0 means no known limit, and the whole block goes out in one piece; a length
        // of 0 would keep the loop from ever advancing.
        const auto length = maximumSize > 0 ? jmin (maximumSize, numSamples - position) : numSamples - position;

        for (int i = 0; i < ins; ++i)
            inputPointers[(size_t) i] = inputs[i] + position;

        for (int i = 0; i < outs; ++i)
            outputPointers[(size_t) i] = outputs[i] + position;

        inner.audioDeviceIOCallbackWithContext (inputPointers.data(), ins, outputPointers.data(), outs, length, context);
        position += length;
    }
}

void StandaloneHolder::BlockLimit::audioDeviceStopped()                    { inner.audioDeviceStopped(); }
void StandaloneHolder::BlockLimit::audioDeviceError (const String& message) { inner.audioDeviceError (message); }

//==============================================================================
StandaloneWindow::EditorHolder::EditorHolder (AudioProcessor& processorToUse)
    : processor (processorToUse),
      editor (processor.hasEditor() ? processor.createEditorIfNeeded() : new GenericAudioProcessorEditor (processor))
{
    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        addAndMakeVisible (*editor);
        // Called by hand because the editor got its size before the listener was attached, so no
        // event will report it.
        componentMovedOrResized (*editor, false, true);
    }
}

StandaloneWindow::EditorHolder::~EditorHolder()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // The processor keeps a pointer to its active editor and must drop it before the editor is
        // deleted.
        processor.editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

void StandaloneWindow::EditorHolder::resized()
{
    // During takeEditorSize the size change comes from the editor itself, so there is nothing to
    // hand back.
    if (editor == nullptr || followingEditor)
        return;

    if (editor->isResizable())
    {
        editor->setBounds (getLocalBounds());
        return;
    }

    // The editor chooses its size: a size from outside is handed back once this resize is over.
    if (getWidth() != editor->getWidth() || getHeight() != editor->getHeight())
    {
        // The message may run after this component is gone, hence the safe pointer.
        juce::MessageManager::callAsync ([safe = SafePointer<EditorHolder> (this)] {
            if (safe != nullptr)
                safe->takeEditorSize();
        });
    }
}

bool StandaloneWindow::EditorHolder::isEditorResizable() const
{
    return editor != nullptr && editor->isResizable();
}

void StandaloneWindow::EditorHolder::componentMovedOrResized (Component&, bool, bool)
{
    takeEditorSize();
}

void StandaloneWindow::EditorHolder::takeEditorSize()
{
    // setSize calls resized synchronously; the flag is set for just that time and then gets its
    // former value back.
    const ScopedValueSetter<bool> following (followingEditor, true);
    setSize (editor->getWidth(), editor->getHeight());
}

//==============================================================================
StandaloneWindow::StandaloneWindow (const String& title, Colour background, PropertySet* settings,
                                    int numOutputChannels)
    : DocumentWindow (title, background, DocumentWindow::minimiseButton | DocumentWindow::closeButton, false),
      holder (std::make_unique<StandaloneHolder> (settings, numOutputChannels))
{
    // The native window is made once size and place are known: on Linux, a window already on
    // the desktop is shown at its 128 x 128 minimum when it changes title bar, before the
    // editor sizes it.
    setUsingNativeTitleBar (true);

    auto content = std::make_unique<EditorHolder> (*holder->processor);
    // Asked before release(), which leaves content null.
    const auto resizable = content->isEditorResizable();
    // Passing true makes the window fit the content now and whenever the content changes size,
    // which is how an editor's new size reaches the window.
    setContentOwned (content.release(), true);
    setResizable (resizable, false);
    WindowSizeHints::keep();
    WindowRestacks::keep();
    setBoundsConstrained (startBounds());
    addToDesktop();
}

StandaloneWindow::~StandaloneWindow()
{
    if (auto* settings = holder->settings)
    {
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }

    // The editor refers to the processor, and its holder calls the processor when destroyed, so
    // the content has to go before the StandaloneHolder that owns the processor.
    holder->stopPlaying();
    clearContentComponent();
    holder = nullptr;
}

// Relies on the window already having its final size, so it must run after the content is set.
Rectangle<int> StandaloneWindow::startBounds() const
{
    const auto width = getWidth(), height = getHeight();
    const auto& displays = Desktop::getInstance().getDisplays();

    if (auto* settings = holder->settings)
    {
        // Stands for a missing setting; a window saved with either coordinate at exactly -100 is
        // centred as well.
        constexpr int unset = -100;
        const auto x = settings->getIntValue ("windowX", unset);
        const auto y = settings->getIntValue ("windowY", unset);

        if (x != unset && y != unset)
        {
            if (const auto* display = displays.getDisplayForRect ({ x, y, width, height }))
            {
                const auto area = display->userArea;
                // Keeps the window inside the usable area: with an area from 0 to 1920 and a width
                // of 800, a saved x of 1500 becomes 1120. For a window wider than the area, jmax
                // stops the upper limit from falling below the lower one, and the left edge stays
                // visible.
                return { jlimit (area.getX(), jmax (area.getX(), area.getRight() - width), x),
                         jlimit (area.getY(), jmax (area.getY(), area.getBottom() - height), y),
                         width, height };
            }
        }
    }

    // With the centre at 960 and a width of 800, x is 560.
    if (const auto* display = displays.getPrimaryDisplay())
        return { display->userArea.getCentreX() - width / 2, display->userArea.getCentreY() - height / 2, width, height };

    return getBounds();
}

void StandaloneWindow::closeButtonPressed()
{
    // Saved while the processor still exists; quit only asks the message loop to stop, and the
    // window is destroyed later.
    holder->savePluginState();
    JUCEApplicationBase::quit();
}
