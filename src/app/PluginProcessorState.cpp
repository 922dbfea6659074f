// Saving and restoring the state of ZBAudioProcessor.

#include "app/PluginProcessor.h"

#include "app/AppInfo.h"
#include "app/StartupTimes.h"
#include "project/ProjectFile.h"
#include "project/StateText.h"
#include "state/Ids.h"

namespace
{
const juce::String stateErrorTitle ("Project Not Loaded");
} // namespace

juce::String ZBAudioProcessor::getSaveData (bool)
{
    if ((bool) settings.getProperty (id_relativePaths, false))
        context.convertToRelPaths();
    else
        context.convertToAbsPaths();

    return StateText::write (context.appSandboxed ? context.restoreSnapshot : context.data, settings, stateSettingIds);
}

bool ZBAudioProcessor::loadData (const juce::String& text, const juce::String& folder)
{
    return loadState (text, folder).wasOk();
}

juce::Result ZBAudioProcessor::loadState (const juce::String& text, const juce::String& folder)
{
    // Nothing changes until the whole state is known to be a project.
    juce::ValueTree state;
    juce::var model;

    if (const auto read = ProjectFile::readState (text, state, model); read.failed())
        return read;

    // A setting the state lacks takes its default: nothing of the last project stays.
    for (const auto& id : stateSettingIds)
        settings.setProperty (id, state.hasProperty (id) ? StateText::heldToRange (id, state.getProperty (id))
                                                         : stateSettingDefaults[id], nullptr);

    context.trackPlays = StateText::trackPlaysFrom (settings);
    context.replaceData (model);

    if ((bool) settings.getProperty (id_relativePaths, false) && folder.isNotEmpty())
        settings.setProperty (id_docFolder, folder, nullptr);

    if (context.appSandboxed)
        publishStartupEvent();
    else
        initModules();

    return juce::Result::ok();
}

void ZBAudioProcessor::resetProjectSettings()
{
    // The folder stays: the next Save As starts where the last project lay.
    for (const auto& id : stateSettingIds)
        if (id != id_docFolder)
            settings.setProperty (id, stateSettingDefaults[id], nullptr);

    context.trackPlays = StateText::trackPlaysFrom (settings);
}

void ZBAudioProcessor::getStateInformation (juce::MemoryBlock& block)
{
    juce::MemoryOutputStream stream (block, true);
    stream.writeString (getSaveData (false));
}

juce::File ZBAudioProcessor::fileNamedBy (const juce::String& argument, const juce::File& workingFolder)
{
    if (argument.isEmpty() || argument.startsWithChar ('-'))
        return {};

    return juce::File::isAbsolutePath (argument) ? juce::File (argument) : workingFolder.getChildFile (argument);
}

juce::File ZBAudioProcessor::projectFileAmong (const juce::StringArray& arguments, const juce::File& workingFolder)
{
    for (const auto& argument : arguments)
        if (const auto file = fileNamedBy (argument, workingFolder);
            file.existsAsFile() && file.getFileExtension().equalsIgnoreCase (AppInfo::projectExtension))
            return file;

    return {};
}

void ZBAudioProcessor::setStateInformation (const void* data, int size)
{
    juce::MemoryInputStream input (data, (size_t) juce::jmax (0, size), false);
    const auto savedText = input.readString();

    // A project named on the command line is opened in place of the saved state.
    const auto project = projectFileAmong (launchArguments, launchFolder);
    juce::String signedText;
    const auto projectRead = project != juce::File() ? ProjectFile::read (project, signedText) : juce::Result::ok();

    context.restoreSnapshot = context.data.clone();

    if (context.appSandboxed)
    {
        if (project != juce::File() && projectRead.wasOk())
            settings.setProperty (id_fileName, project.getFileName(), nullptr);

        return;
    }

    bool projectLoaded = false;

    if (project != juce::File())
    {
        // Either way the restore has dealt with it: the application does not open it again.
        commandLineProjectTaken = true;
        const auto folder = project.getParentDirectory().getFullPathName();
        const auto result = projectRead.wasOk() ? loadState (ProjectFile::withoutSignature (signedText), folder) : projectRead;

        if (result.wasOk())
        {
            projectLoaded = true;
            settings.setProperty (id_fileName, project.getFileName(), nullptr);
        }
        else
        {
            reportRefusedState ("The file '" + project.getFileName() + "'", result);
        }
    }

    if (! projectLoaded)
        if (const auto result = loadState (savedText, {}); result.failed())
            reportRefusedState ("The last session", result);

    settings.setProperty (id_newProjectName, StateText::newProjectNameFor (settings.getProperty (id_fileName).toString()), nullptr);
    initThemes();
    context.modalEvents.next (ModalTypes::projectRefresh);
    StartupTimes::mark ("state restored");
}

void ZBAudioProcessor::reportRefusedState (const juce::String& what, const juce::Result& why)
{
    // At start-up the editor that shows alerts does not exist yet: the alert goes out once
    // the message loop runs.
    const auto text = what + " could not be loaded: " + why.getErrorMessage();

    juce::MessageManager::callAsync ([weak = juce::WeakReference<ZBAudioProcessor> (this), text]
    {
        if (auto* p = weak.get(); p != nullptr && p->alert != nullptr)
            p->alert (stateErrorTitle, text);
    });
}
