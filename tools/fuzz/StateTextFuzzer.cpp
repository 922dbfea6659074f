// libFuzzer target for the processor state text (the holder's saved state, and the text inside
// a project file): any text must be read without harm, a state that is read must write and read
// back to the same model, and restoring it goes on as at start-up: the model is swapped in and
// every box of it is loaded.

#include "FuzzSupport.h"

#include "app/PluginProcessor.h"
#include "project/StateText.h"
#include "project/ProjectFile.h"
#include "state/ProgramData.h"
#include "state/TextFromBytes.h"
#include "support/MessagePump.h"

using velmor::fuzz::check;

namespace
{
/** A prepared processor whose delayed calls never run and whose alerts are counted. */
struct Rig
{
    Rig()
    {
        processor = std::make_unique<ZBAudioProcessor>();
        processor->callAfterDelay = [] (int, std::function<void()>) {};
        processor->alert = [this] (const juce::String&, const juce::String&) { ++alerts; };
        processor->prepareToPlay (44100.0, 512);
    }

    ~Rig()
    {
        processor->releaseResources();
        processor.reset();
    }

    // No display is needed: one that never connects keeps JUCE from trying ":0".
    struct Headless
    {
        Headless()
        {
            if (const auto* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
                setenv ("DISPLAY", ":-1", 1);
        }
    };

    velmor::fuzz::ScratchHome home;
    Headless headless;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<ZBAudioProcessor> processor;
    int alerts = 0;
};

void restore (ZBAudioProcessor& processor, const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream (block, false).writeString (text);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    // The boxes load on the loader's thread and report on the message thread.
    velmor::test::pumpMessagesUntil ([&processor] { return ! processor.samplePlayer.sampleLoader.busy.load(); }, 60000);

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Rig rig;
    const auto text = textFromBytes (data, size);

    juce::ValueTree tree;
    juce::var model;
    const auto read = ProjectFile::readState (text, tree, model);
    const int alertsBefore = rig.alerts;
    restore (*rig.processor, text);

    // A refused state is said to be refused, and the open project stays.
    check (read.wasOk() == (rig.alerts == alertsBefore));
    check (ProgramData::isProjectModel (rig.processor->context.data));

    if (read.failed())
        return 0;

    check (ProgramData::isProjectModel (model));

    const auto again = StateText::write (model, tree, {});
    juce::ValueTree tree2;
    juce::var model2;
    check (ProjectFile::readState (again, tree2, model2).wasOk());
    check (juce::JSON::toString (model2, true) == juce::JSON::toString (model, true));

    // What the restored processor saves reads back as a project too.
    juce::MemoryBlock saved;
    rig.processor->getStateInformation (saved);
    check (ProjectFile::checkState (saved.toString()).wasOk());
    return 0;
}
