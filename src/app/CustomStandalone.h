#pragma once

#include "app/HeldWindowEvents.h"
#include "app/HolderSettingsFile.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignal.h"

#include "app/StandaloneWindow.h"

namespace juce
{

/**
    The application object: one window whose plug-in holder builds the processor and its
    editor, one running instance per user, and project files handed over by a later launch or
    by the desktop. Everything here runs on the message thread.
*/
class CustomStandaloneFilterApp : public JUCEApplication
{
public:
    CustomStandaloneFilterApp();
    ~CustomStandaloneFilterApp() override;

    const String getApplicationName() override;
    const String getApplicationVersion() override;

    /** JUCE's own single-instance check cannot hand the command line over on Linux, so it is
        left out there and SingleInstance keeps the application to one instance instead. */
    bool moreThanOneInstanceAllowed() override;

    void initialise (const String& commandLine) override;
    void shutdown() override;

    /** A command line from a later launch or the desktop: a text naming one existing ".vlm"
        file (any case, quoted when it holds blanks) is opened, anything else is dropped. */
    void anotherInstanceStarted (const String& commandLine) override;

    void systemRequestedQuit() override;

    virtual StandaloneWindow* createWindow();
    virtual std::unique_ptr<StandaloneHolder> createPluginHolder();

    /** Hands a project file to the processor, or keeps it until there is one. A file handed to
        a running app is opened after the question whether to discard the open project; one
        opened as the app starts (atStart) replaces the restored session, as a command line does. */
    void openProjectFile (const File& file, bool atStart = false);

    /** The command line a later launch sends: its arguments, each relative path made absolute
        against its working folder and quoted when it holds blanks, joined by one blank. */
    static String commandLineToHandOver (const StringArray& arguments, const File& workingFolder);

    /** JUCE's XML parser can loop for ever or recurse too deep on markup the holder never
        writes (SafeXml). A settings file holding such markup is moved aside before the holder
        reads it, to "<name>.refused" beside it (numbered when that is taken), so the holder
        starts afresh and nothing in the file is lost. Returns where it went, or File() when the
        file is missing or let through. */
    static File setAsideUnreadableSettings (const File& settingsFile, String& why);

    /** At shutdown, before the processor goes: stops the holder's audio, then sends the
        controller's leave-programmer-mode message through sendToController, else through the
        holder's MIDI output. */
    void releaseController();

    /** Delay between the window showing and a project named before it being opened. */
    static constexpr int pendingOpenDelayMs = 500;

    /** Where releaseController sends; the holder's default MIDI output when empty. */
    std::function<void (const MidiMessage&)> sendToController;

    /** The holder's settings, written whole (JUCE's own save is never used). */
    std::unique_ptr<HolderSettingsFile> settingsFile;
    std::unique_ptr<StandaloneWindow> mainWindow;
    String deferredProjectPath;
    std::unique_ptr<StandaloneHolder> pluginHolder;

private:
    StandaloneHolder* currentHolder() const;
    void takeProjectFromCommandLine();
    void openPendingProject();

    std::unique_ptr<SingleInstance> singleInstance;
    File refusedSettings;          // where an unreadable settings file was moved at start
    String refusedSettingsWhy;
    std::unique_ptr<HeldWindowEvents> heldWindowEvents;
    std::unique_ptr<TerminationSignal> terminationSignal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomStandaloneFilterApp)
};

} // namespace juce
