/*
 * Runs the standalone app from launch to exit. The constructor opens the settings; initialise()
 * then either hands its command line to an instance already running and quits, or builds a window,
 * or a bare holder when there is no display. Project paths from this launch or a later one reach
 * the processor through openProjectFile(), or wait in deferredProjectPath. Callbacks from timers
 * and other threads look the application up again through runningApp() instead of keeping a
 * pointer to it. shutdown() goes in a fixed order: outside triggers, controller, holder and
 * window, then the settings file.
 */
#include "app/CustomStandalone.h"

#include "app/AppInfo.h"
#include "app/MallocTuning.h"
#include "app/PluginProcessor.h"
#include "app/StartupTimes.h"
#include "state/SafeXml.h"

#include <utility>

namespace juce
{
namespace
{
CustomStandaloneFilterApp* runningApp()
{
    // Null once the application object is gone, so a late callback does nothing.
    return dynamic_cast<CustomStandaloneFilterApp*> (JUCEApplicationBase::getInstance());
}

// The device opens every output pair of the processor, not only the two channels of its first bus,
// so boxes routed to pairs 2 to 16 are heard.
constexpr int allOutputs = 2 * ZBAudioProcessor::numOutputPairs;
} // namespace

CustomStandaloneFilterApp::CustomStandaloneFilterApp()
{
    StartupTimes::mark ("application object");
    PropertiesFile::Options options;
    options.applicationName = AppInfo::name;
    options.filenameSuffix = ".settings";
   #if JUCE_LINUX || JUCE_BSD
    // Beside the settings file's folder: $XDG_CONFIG_HOME, else ~/.config.
    options.folderName = File::getSpecialLocation (File::userApplicationDataDirectory).getFullPathName();
   #else
    options.folderName = {};
   #endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = PropertiesFile::storeAsXML;
    // Comes from the same options the settings are opened with, so the file checked here is the
    // very one read two lines on.
    const auto file = options.getDefaultFile();
    refusedSettings = setAsideUnreadableSettings (file, refusedSettingsWhy);
    settingsFile = std::make_unique<HolderSettingsFile> (file, options);
}

File CustomStandaloneFilterApp::setAsideUnreadableSettings (const File& settingsFile, String& why)
{
    constexpr int maxElementDepth = 64;

    if (! settingsFile.existsAsFile())
        return {};

    const auto verdict = SafeXml::check (settingsFile.loadFileAsString(), maxElementDepth);

    if (verdict == SafeXml::Verdict::ok)
        return {};

    // An earlier refused file is never overwritten: a.settings moves to a.settings.refused or, if
    // that is taken, to a.settings2.refused.
    auto aside = settingsFile.getSiblingFile (settingsFile.getFileName() + ".refused");

    if (aside.exists())
        aside = aside.getNonexistentSibling (false);

    if (! settingsFile.moveFileTo (aside))
        return {};

    why = SafeXml::describe (verdict);
    return aside;
}

// After shutdown() these are already null; the resets matter when the object is destroyed without
// it.
CustomStandaloneFilterApp::~CustomStandaloneFilterApp()
{
    heldWindowEvents = nullptr;     // before the window it is attached to
    pluginHolder = nullptr;
    mainWindow = nullptr;
}

const String CustomStandaloneFilterApp::getApplicationName()    { return AppInfo::name; }
const String CustomStandaloneFilterApp::getApplicationVersion() { return AppInfo::versionText; }

bool CustomStandaloneFilterApp::moreThanOneInstanceAllowed()
{
   #if JUCE_LINUX || JUCE_BSD
    return true;
   #else
    return false;
   #endif
}

// With /home/me as the working folder, the argument my song.vlm is sent as "/home/me/my song.vlm",
// quotes included, if that file exists. An argument that names no existing file keeps its text and
// is only quoted when it holds blanks.
String CustomStandaloneFilterApp::commandLineToHandOver (const StringArray& arguments, const File& workingFolder)
{
    StringArray parts;

    for (auto argument : arguments)
    {
        // The running instance has another working folder: a relative path is resolved here.
        if (! File::isAbsolutePath (argument))
            if (const auto file = ZBAudioProcessor::fileNamedBy (argument, workingFolder); file.exists())
                argument = file.getFullPathName();

        parts.add (argument.containsChar (' ') && ! argument.isQuotedString() ? argument.quoted() : argument);
    }

    return parts.joinIntoString (" ");
}

//==============================================================================
void CustomStandaloneFilterApp::initialise (const String&)
{
    tuneMalloc();

    singleInstance = std::make_unique<SingleInstance> (SingleInstance::defaultRuntimeFolder(), [] (const String& text)
    {
        // Called on the listener's thread.
        MessageManager::callAsync ([text]
        {
            if (auto* app = runningApp())
                app->anotherInstanceStarted (text);
        });
    });

    const auto handOver = commandLineToHandOver (getCommandLineParameterArray(), File::getCurrentWorkingDirectory());

    // Settled before any window or holder is made, so a launch that hands over builds neither.
    if (singleInstance->start (handOver) == SingleInstance::Role::handedOver)
    {
        singleInstance = nullptr;
        quit();
        // shutdown() still runs after this return, so it has to cope with having no window and no
        // holder.
        return;
    }

    // A logout or a service manager ends the app as a click on the window's close button does.
    terminationSignal = std::make_unique<TerminationSignal> ([]
    {
        if (auto* app = runningApp())
            app->systemRequestedQuit();
    });

    // Null when no display is found; the app then runs on the bare holder made in the else branch.
    mainWindow.reset (createWindow());

    if (mainWindow != nullptr)
    {
        // Attached before the window is shown, so it is in place from the first visible moment.
        heldWindowEvents = std::make_unique<HeldWindowEvents> (*mainWindow);
        mainWindow->setVisible (true);

        // The last session was in the settings file that was set aside.
        if (auto* processor = dynamic_cast<ZBAudioProcessor*> (mainWindow->getAudioProcessor()); processor != nullptr
            && refusedSettings != File())
            processor->showAlert ("Project Not Loaded", "The settings file could not be loaded: " + refusedSettingsWhy
                                                            + "; it was kept as \"" + refusedSettings.getFileName() + "\".");

        StartupTimes::mark ("window shown");
        takeProjectFromCommandLine();

        if (deferredProjectPath.isNotEmpty())
        {
            Timer::callAfterDelay (pendingOpenDelayMs, []
            {
                if (auto* app = runningApp())
                    app->openPendingProject();
            });
        }
    }
    else
    {
        pluginHolder = createPluginHolder();
    }
}

void CustomStandaloneFilterApp::takeProjectFromCommandLine()
{
    // The state restore reads a project named on the command line, but it only runs when a
    // saved state exists: at a first start the file is opened like a handed-over one.
    auto* processor = dynamic_cast<ZBAudioProcessor*> (mainWindow->getAudioProcessor());

    // Leaves things alone when the state restore has already taken the project, or when a path is
    // already waiting and would be overwritten.
    if (processor == nullptr || processor->commandLineProjectTaken || deferredProjectPath.isNotEmpty())
        return;

    if (const auto file = ZBAudioProcessor::projectFileAmong (processor->launchArguments, processor->launchFolder); file != File())
        deferredProjectPath = file.getFullPathName();
}

void CustomStandaloneFilterApp::shutdown()
{
    // The two sources of outside requests go first, so neither can ask for a quit or hand over a
    // project while the rest is taken down.
    terminationSignal = nullptr;
    singleInstance = nullptr;
    heldWindowEvents = nullptr;
    // Needs the holder and its processor alive, so it comes before both are destroyed.
    releaseController();
    pluginHolder = nullptr;
    mainWindow = nullptr;

    // Written after the holder and window are gone, so anything they store while closing is
    // included. A failure is logged, as there is no window left to show it in.
    if (const auto written = settingsFile->writeIfChanged(); written.failed())
        Logger::writeToLog ("The settings could not be saved: " + written.getErrorMessage());
}

void CustomStandaloneFilterApp::releaseController()
{
    auto* holder = currentHolder();

    if (holder == nullptr)
        return;

    // No audio block may light a pad after the controller was told to leave.
    holder->stopPlaying();

    auto* processor = dynamic_cast<ZBAudioProcessor*> (holder->processor.get());

    if (processor == nullptr)
        return;

    // The callback wins when it is set; with neither a callback nor a default MIDI output, nothing
    // is sent.
    if (sendToController != nullptr)
        processor->releaseController (sendToController);
    else if (auto* output = holder->deviceManager.getDefaultMidiOutput())
        processor->releaseController ([output] (const MidiMessage& message) { output->sendMessageNow (message); });
}

//==============================================================================
StandaloneWindow* CustomStandaloneFilterApp::createWindow()
{
    if (Desktop::getInstance().getDisplays().displays.isEmpty())
        return nullptr;

    const auto background = LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId);

    // The caller takes ownership of the window. The settings file stays owned by this object and
    // must outlive the window.
    return new StandaloneWindow (getApplicationName(), background, settingsFile.get(), allOutputs);
}

std::unique_ptr<StandaloneHolder> CustomStandaloneFilterApp::createPluginHolder()
{
    return std::make_unique<StandaloneHolder> (settingsFile.get(), allOutputs);
}

StandaloneHolder* CustomStandaloneFilterApp::currentHolder() const
{
    // The bare holder is made only when there is no window, so at most one of the two is in use.
    return mainWindow != nullptr ? mainWindow->getPluginHolder() : pluginHolder.get();
}

//==============================================================================
void CustomStandaloneFilterApp::anotherInstanceStarted (const String& commandLine)
{
    // The whole text counts as one path. A quoted "/home/me/my song.vlm" loses its quotes here,
    // while two paths joined by a blank name no existing file and are dropped below.
    const auto path = commandLine.trim().unquoted();

    // A relative path would be read against this instance's working folder, not the sender's.
    if (path.isEmpty() || ! File::isAbsolutePath (path))
        return;

    const File file (path);

    if (! file.existsAsFile() || ! file.getFileExtension().equalsIgnoreCase (AppInfo::projectExtension))
        return;

    auto* holder = currentHolder();

    if (mainWindow != nullptr && holder != nullptr && holder->processor != nullptr)
        openProjectFile (file);
    else
        deferredProjectPath = file.getFullPathName();
}

void CustomStandaloneFilterApp::openProjectFile (const File& file, bool atStart)
{
    auto* holder = currentHolder();

    if (holder == nullptr || holder->processor == nullptr)
    {
        deferredProjectPath = file.getFullPathName();
        return;
    }

    if (auto* processor = dynamic_cast<ZBAudioProcessor*> (holder->processor.get()))
    {
        // The event carries just its type and atStart, so the path has to be stored before the
        // event is raised.
        processor->context.pendingOpenPath = file.getFullPathName();
        processor->context.modalEvents.next (ModalTypes::fileOpenExternal, atStart);
    }
}

void CustomStandaloneFilterApp::openPendingProject()
{
    // Taking the path also empties the member, so it is opened once. An empty path, or a file
    // deleted in the meantime, fails the check below and nothing happens.
    const File file (std::exchange (deferredProjectPath, {}));

    if (file.existsAsFile())
        openProjectFile (file, true);
}

//==============================================================================
void CustomStandaloneFilterApp::systemRequestedQuit()
{
    // The state is saved before any dialog is closed, and again on each retry below.
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();

    if (mainWindow != nullptr)
        mainWindow->getPluginHolder()->savePluginState();

    // True means dialogs were open and have been told to close. They finish closing in later
    // messages, so the same request is repeated after 100 ms until a pass finds none open and
    // quits.
    if (ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        Timer::callAfterDelay (100, []
        {
            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

} // namespace juce

// JUCE's start-up code calls this to get the application object, and deletes it at exit.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new juce::CustomStandaloneFilterApp();
}
