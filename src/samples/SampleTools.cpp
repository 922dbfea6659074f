#include "samples/SampleTools.h"

#include "engine/SamplePlayerProcessor.h"
#include "state/Context.h"
#include "state/Ids.h"

namespace
{
    const juce::String audioPattern ("*.wav;*.aif;*.aiff;*.mp3;*.ogg;*.caf");
    const juce::String folderDialogTitle ("Please select the folder you want to load...");
}

SampleTools::SampleTools (Context& c, SamplePlayerProcessor& p)
    : context (c),
      player (p),
      loader (p.sampleLoader),
      sampleHelpers (c)
{
}

SampleTools::~SampleTools() = default;

void SampleTools::showSpinner (const juce::String& title, const juce::String& message)
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("title", title);
    payload->setProperty ("message", message);
    context.modalEvents.next (ModalTypes::spinnerShow, juce::JSON::toString (juce::var (payload), true));
}

void SampleTools::launch (const juce::String& spinnerTitle, const juce::String& dialogTitle, const juce::String& pattern,
                          bool folders, std::function<void (const juce::FileChooser&)> done)
{
    showSpinner (spinnerTitle, {});

    fileChooser = std::make_unique<juce::FileChooser> (dialogTitle, getLastLoopFolder(), pattern, true, false);

    const int flags = folders ? juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories
                              : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::canSelectMultipleItems;

    fileChooser->launchAsync (flags, [safe = juce::WeakReference<SampleTools> (this), done] (const juce::FileChooser& chooser)
    {
        if (safe != nullptr)
            done (chooser);
    });
}

void SampleTools::openSampleFile (int box, std::function<void (SampleFile)> callback)
{
    launch ("Opening samples", "Select sample audio file ...", audioPattern, false,
            [this, box, callback] (const juce::FileChooser& chooser) { filesChosen (false, box, chooser.getResults(), callback); });
}

void SampleTools::openLoopFile (int box, std::function<void (SampleFile)> callback)
{
    launch ("Opening loops", "Select loop audio file ...", audioPattern, false,
            [this, box, callback] (const juce::FileChooser& chooser) { filesChosen (true, box, chooser.getResults(), callback); });
}

void SampleTools::openSampleDirectory (int box, std::function<void (SampleFile, juce::Array<int>)> callback)
{
    launch ("Opening sample folder", folderDialogTitle, {}, true,
            [this, box, callback] (const juce::FileChooser& chooser) { folderChosen (false, box, chooser.getResult(), callback); });
}

void SampleTools::openLoopDirectory (int box, std::function<void (SampleFile)> callback)
{
    auto forward = [callback] (SampleFile record, juce::Array<int>) { if (callback) callback (record); };
    launch ("Opening loop folder", folderDialogTitle, {}, true,
            [this, box, forward] (const juce::FileChooser& chooser) { folderChosen (true, box, chooser.getResult(), forward); });
}

void SampleTools::filesChosen (bool loop, int box, const juce::Array<juce::File>& results,
                               std::function<void (SampleFile)> callback)
{
    setLastLoopFolder (results);

    if (results.isEmpty())
    {
        if (callback)
            callback (SampleFile());
        return;
    }

    if (loop)
        loader.openLoopFile (box, results, [callback] (SampleFile record) { if (callback) callback (record); });
    else
        loader.openSampleFile (box, results, [callback] (SampleFile record, juce::Array<int>) { if (callback) callback (record); });
}

void SampleTools::folderChosen (bool loop, int box, const juce::File& result,
                                std::function<void (SampleFile, juce::Array<int>)> callback)
{
    if (result.getFullPathName().isEmpty() || ! result.isDirectory())
    {
        if (callback)
            callback (SampleFile(), {});
        return;
    }

    setLastLoopFolder (result);
    const auto path = result.getFullPathName().replaceCharacter ('\\', '/');

    if (loop)
        loader.openLoopFolder (box, path, [callback] (SampleFile record) { if (callback) callback (record, {}); });
    else
        loader.openSampleFolder (box, path, [callback] (SampleFile record, juce::Array<int> ids) { if (callback) callback (record, ids); });
}

juce::File SampleTools::getLastLoopFolder()
{
    const auto value = context.settings.getProperty (id_lastLoopFolder).toString();

    if (value.isNotEmpty() && value.containsChar ('/') && ! value.containsChar ('\\'))
    {
        const juce::File folder = juce::File::isAbsolutePath (value) ? juce::File (value) : juce::File();
        return folder != juce::File() && folder.isDirectory() ? folder : juce::File();
    }

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (documents.getFullPathName().isEmpty() || ! documents.isDirectory())
        return {};

    context.settings.setProperty (id_lastLoopFolder, documents.getFullPathName(), nullptr);
    return documents;
}

void SampleTools::setLastLoopFolder (const juce::Array<juce::File>& files)
{
    if (! files.isEmpty())
        setLastLoopFolder (files.getFirst());
}

void SampleTools::setLastLoopFolder (const juce::File& file)
{
    const auto parent = file.getFullPathName().upToLastOccurrenceOf ("/", false, false);

    if (parent.isNotEmpty())
        context.settings.setProperty (id_lastLoopFolder, parent, nullptr);
}
