#pragma once

#include "project/ProjectHost.h"
#include "state/ModalEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

/**
    Carries out the project-file commands that the menu, the toolbar and the application
    object post on the Context's ModalEvents: New, Open, Revert, Save, Save As, Render,
    Export and the opening of a file handed over by the system. It also finishes every
    project load: hands the verified state to the processor, keeps the busy spinner
    informed while the samples load and then restores the view.

    New, Open, Revert and a file handed over to the running app ask before the open project is
    given up (there is no record of unsaved changes: they always ask); a project named as the
    app starts opens without asking. New and Revert stop the transport before they ask; Open and
    a handed-over file only once the user agreed, so the loops play on through a declined one.

    Opening reads and checks the whole file first, on a thread of its own while the spinner
    shows (inflating and parsing a large file takes seconds). Once the user agreed, the
    transport is stopped and the box and page editors close; the open project's boxes, settings
    and samples stay as they are until a state that can be loaded is in hand, so a file that
    cannot be read or is no project, a chooser closed without a file or a declined signature
    question leave that project in place, stopped. A declined discard question changes nothing.
    Save As moves "docFolder" and "fileName" to the new file only once the file is written.
    Write failures are reported. A project opened or saved under a file's name takes that
    name without its extension as "newProjectName" and as the window's title.

    The editor owns one and never shows it. Message thread only; requests from other
    threads are moved there.
*/
class ProjectFileHandler : public juce::Component,
                           private juce::Timer
{
public:
    explicit ProjectFileHandler (ProjectHost& host);
    ~ProjectFileHandler() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    //==============================================================================
    // Commands (what the ModalEvents requests 35 to 41 and 46 do)
    void newProject();
    void openProject();
    void revertProject();
    void saveProject();
    void saveAsProject();
    /** Opens the file waiting in the Context's pendingOpenPath, after asking to discard the
        open project unless the app is only starting. */
    void openHandedOverFile (bool atStart = false);
    void exportCommand();

    /** The Render command (request 40); does nothing while empty. */
    std::function<void()> renderProject;

    /** Stands in for the file and folder choosers when set (title, initial file or folder,
        pattern, FileBrowserComponent flags, completion taking the choice or File()). */
    std::function<void (const juce::String&, const juce::File&, const juce::String&, int,
                        std::function<void (const juce::File&)>)> chooseFile;

    //==============================================================================
    // Chooser completions, public so that a test can stand in for the user.

    /** Open: the chosen file, or File() when cancelled. */
    void openChosen (const juce::File& file);

    /** Save As: the chosen file, or File() when cancelled. */
    void saveAsChosen (const juce::File& file);

    /** Export: the chosen parent folder (File() when cancelled) and the project name read
        when the command started. */
    void exportProject (const juce::File& parentFolder, const juce::String& projectName);

    //==============================================================================
    /** Writes the project file at `path` from a state text; reports a failure through the
        alert and returns false. */
    bool saveTextFileZip (const juce::String& path, const juce::String& text);

    /** Reads and checks the held path on the reading thread, then, back on the message
        thread, loads it (asking first when its signature does not match). */
    void openProjectFile();

    /** True from the start of a read until its result has been handled. */
    bool isReading() const noexcept { return reading; }

    /** Loads the held text, already read and checked. */
    void finishOpeningFile();

    /** The window's title: "newProjectName" ("New Project" when absent), or "fileName" when
        that name is empty. */
    static juce::String windowTitle (const juce::ValueTree& settings);

    /** One tick of the load monitor (every 100 ms while a project loads). */
    void checkLoad();

    //==============================================================================
    juce::File heldPath;
    juce::String heldText;
    juce::String heldFileName;
    juce::String heldFolder;

    static constexpr int loadCheckIntervalMs = 100;

private:
    /** What the reading thread found in a file. */
    struct ReadResult
    {
        juce::File path;
        juce::Result read = juce::Result::ok();
        juce::String text;                        // the signed text
        bool signatureMatches = false;
        juce::Result checked = juce::Result::ok(); // the state as ProjectFile::checkState found it
    };

    void readDone (int number, const ReadResult& result);
    void finishOpeningFile (const juce::Result& checked);
    void handleRequest (ModalTypes type, const juce::var& payload);
    void timerCallback() override { checkLoad(); }

    void showSpinner (const juce::String& title, const juce::String& message = {});
    void post (ModalTypes type, const juce::var& payload = {});
    void stopTransport();
    void askToDiscard (std::function<void()> onConsent);
    void saveTo (const juce::File& file);
    void nameProjectAfter (const juce::String& fileName); // the project and the window take the file's name
    std::vector<std::pair<juce::var, juce::var>> boxPaths() const; // every box with a "filePath", and the path
    juce::File currentFile() const;
    bool isNeverSaved() const;
    juce::String projectExtension() const;
    void launchChooser (const juce::String& title, const juce::File& initial, const juce::String& pattern, int chooserFlags,
                        std::function<void (const juce::File&)> done);

    ProjectHost& host;
    Context& context;
    int subscriptionId = -1;
    bool hasFile = false; // a file was opened or saved since start-up or New
    std::unique_ptr<juce::FileChooser> chooser;
    std::thread readThread;
    bool reading = false;
    int readNumber = 0; // only the result of the latest read is used

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProjectFileHandler)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectFileHandler)
};
