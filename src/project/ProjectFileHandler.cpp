/*
 * Carries out the file commands: new, open, revert, save, save as, export and opening a file
 * handed over from outside. Requests arrive as modal events and are handled on the message thread,
 * while answers from questions and choosers come back later through callbacks. Opening runs in
 * stages: openProjectFile reads and checks the file on a thread, readDone takes the result,
 * finishOpeningFile loads it into the host, and checkLoad follows the samples until they are in.
 * The held members carry the chosen file from stage to stage. Saving runs straight through, and
 * hasFile with the folder and name in the settings tells which file the project belongs to.
 */
#include "project/ProjectFileHandler.h"

#include "engine/SamplePlayerProcessor.h"
#include "project/ProjectExport.h"
#include "project/ProjectFile.h"
#include "project/StateText.h"
#include "state/ChooserFolder.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/MessageThread.h"
#include "state/PlayerEvents.h"
#include "state/ProgramData.h"

#include <cmath>

namespace
{
const juce::String newProjectName ("New Project");
const juce::String discardTitle ("Warning");
const juce::String discardText ("Are you sure you want to discard your changes?");
const juce::String loadErrorTitle ("File Loading Error");
const juce::String loadErrorText ("Apologies! We encountered an error while loading the file");

constexpr int spinnerMessageLimit = 53;
constexpr int minHostTempo = 40, maxHostTempo = 200;

juce::String damagedText (const juce::String& fileName, const juce::String& reason)
{
    return "The file '" + fileName + "' is damaged and cannot be opened.\n" + reason;
}

// A folder text that can anchor a file: a full path.
juce::File folderOf (const juce::String& text)
{
    // juce::File expects an absolute path, so a relative or empty text gives the empty File
    // instead, which callers test for.
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}

// A plain file name, not a path: a stored name must never lead out of its folder.
bool isPlainFileName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\");
}
} // namespace

ProjectFileHandler::ProjectFileHandler (ProjectHost& h)
    : host (h),
      context (h.getContext())
{
    subscriptionId = context.modalEvents.subscribe ([this] (ModalTypes type, juce::var payload)
    {
        // Events can be published from other threads, but the handlers show alerts and change
        // settings. A request already on the message thread runs at once; any other is posted
        // there.
        if (isMessageThread())
        {
            handleRequest (type, payload);
            return;
        }

        // The handler may be destroyed before the posted call runs, so it is reached through a
        // weak reference, and the payload is copied into the call.
        juce::MessageManager::callAsync ([safe = juce::WeakReference<ProjectFileHandler> (this), type, payload]
        {
            if (safe != nullptr)
                safe->handleRequest (type, payload);
        });
    });
}

// The subscription ends first so that no new request comes in during the teardown. The thread must
// be joined because destroying a joinable std::thread ends the program, and because it uses the
// context's encryption object by reference.
ProjectFileHandler::~ProjectFileHandler()
{
    if (subscriptionId != -1)
    {
        context.modalEvents.unsubscribe (subscriptionId);
        subscriptionId = -1;
    }

    chooser.reset();
    stopTimer();

    // A read is bounded by the entry cap; its result, posted later, finds no handler.
    if (readThread.joinable())
        readThread.join();
}

void ProjectFileHandler::handleRequest (ModalTypes type, const juce::var& payload)
{
    // Other types fall through without effect. That matters because post() publishes on the very
    // stream this handler subscribes to, with its own spinner, title and refresh events among
    // them.
    if (type == ModalTypes::fileNew)               newProject();
    else if (type == ModalTypes::fileOpen)         openProject();
    else if (type == ModalTypes::fileRevert)       revertProject();
    else if (type == ModalTypes::fileSave)         saveProject();
    else if (type == ModalTypes::fileSaveAs)       saveAsProject();
    else if (type == ModalTypes::fileRender)       { if (renderProject) renderProject(); }
    else if (type == ModalTypes::fileOpenExternal) openHandedOverFile ((bool) payload);
    else if (type == ModalTypes::fileExport)       exportCommand();
}

//==============================================================================
void ProjectFileHandler::newProject()
{
    stopTransport();

    askToDiscard ([this]
    {
        auto& settings = context.settings;
        // All three flags are read before anything is posted, since closing an editor or resetting
        // the settings may change them.
        const bool arranger = settings.getProperty (id_timelineActive, false);
        const bool pageEditor = settings.getProperty (id_pageEdited, false);
        const bool boxEditor = settings.getProperty (id_boxEdited, false);

        if (arranger)   post (ModalTypes::arrangerClose);
        if (pageEditor) post (ModalTypes::pageEditorClose);
        if (boxEditor)  post (ModalTypes::boxEditorClose);

        host.getSamplePlayer().clearPool();
        context.replaceData (ProgramData::createDefault());

        // Mutes, solos, markers, tempo and the rest start from their defaults too.
        host.resetProjectSettings();
        // The names are set after the reset so that it cannot replace them.
        settings.setProperty (id_newProjectName, newProjectName, nullptr);
        settings.setProperty (id_fileName, newProjectName + projectExtension(), nullptr);
        // Together with the default file name this makes isNeverSaved() true, so the next Save
        // asks for a name.
        hasFile = false;

        post (ModalTypes::windowTitle, newProjectName);
        post (ModalTypes::projectRefresh);

        LaunchpadEvent event;
        event.type = LaunchpadEvent::startup;
        context.launchpadInEvents.publish (event);
    });
}

void ProjectFileHandler::openProject()
{
    // The music plays on while the question is open: a declined Open changes nothing.
    askToDiscard ([this]
    {
        stopTransport();
        host.closeAllWindows();
        showSpinner ("Loading the file...");

        heldFolder = context.settings.getProperty (id_docFolder).toString();

        launchChooser ("Open file", ChooserFolder::existingOrHome (heldFolder), "*" + projectExtension(),
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                       [this] (const juce::File& file) { openChosen (file); });
    });
}

void ProjectFileHandler::openChosen (const juce::File& file)
{
    // A cancelled chooser delivers an empty file. openProjectFile then only hides the spinner that
    // openProject has put up.
    heldPath = file;
    openProjectFile();
}

void ProjectFileHandler::revertProject()
{
    stopTransport();

    askToDiscard ([this]
    {
        host.closeAllWindows();
        heldFileName = context.settings.getProperty (id_fileName).toString();
        heldFolder = context.settings.getProperty (id_docFolder).toString();

        const auto folder = folderOf (heldFolder);
        // The folder and name come from the settings, so both are checked before they are joined.
        // If either is unusable heldPath stays empty, which does not exist as a file and ends in
        // the alert below.
        heldPath = folder != juce::File() && isPlainFileName (heldFileName) ? folder.getChildFile (heldFileName) : juce::File();

        if (heldPath.existsAsFile())
            openProjectFile();
        else
            host.showAlert ("File Not Found", "The file '" + heldFileName + "' could not be found.");
    });
}

void ProjectFileHandler::saveProject()
{
    const auto file = currentFile();

    // The first test protects a file that happens to be called "New Project.vlm" in the current
    // folder: a project never saved goes to Save As and does not overwrite it. The second covers a
    // file that was moved or deleted since.
    if (isNeverSaved() || ! file.existsAsFile())
    {
        saveAsProject();
        return;
    }

    showSpinner ("Saving the file...");

    // A failure has been shown to the user by the time this returns, and hasFile keeps its earlier
    // value.
    if (saveTextFileZip (file.getFullPathName(), host.getSaveData (true)))
        hasFile = true;

    post (ModalTypes::spinnerHide);
}

void ProjectFileHandler::saveAsProject()
{
    const auto name = context.settings.getProperty (id_fileName).toString();
    const auto start = ChooserFolder::existingOrHome (context.settings.getProperty (id_docFolder).toString());
    // The stored name is proposed only when it is a plain file name; otherwise the chooser starts
    // in the folder with no name filled in.
    const auto initial = isPlainFileName (name) ? start.getChildFile (name) : start;

    launchChooser ("Save project as", initial, "*" + projectExtension(),
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                   [this] (const juce::File& file) { saveAsChosen (file); });
}

void ProjectFileHandler::saveAsChosen (const juce::File& file)
{
    if (file == juce::File())
        return;

    // Has to come before the existsAsFile test, which is false for a folder as well and would pass
    // it on to saveTo as if it were a new file.
    if (file.isDirectory())
    {
        host.showAlert ("File Saving Error", "'" + file.getFileName() + "' is a folder. Please choose a file name.");
        return;
    }

    if (! file.existsAsFile())
    {
        saveTo (file);
        return;
    }

    const auto text = "The file '" + file.getFileName() + "' already Exists. \nAre you sure you want to overwrite it?";

    host.askToConfirm (discardTitle, text, "OK", [safe = juce::WeakReference<ProjectFileHandler> (this), file] (bool overwrite)
    {
        // The question may be answered after the handler is gone. The file is captured by value,
        // so the answer applies to the file that was asked about.
        if (overwrite && safe != nullptr)
            safe->saveTo (file);
    });
}

void ProjectFileHandler::saveTo (const juce::File& file)
{
    auto& settings = context.settings;
    const auto oldFolder = settings.getProperty (id_docFolder);
    const auto oldName = settings.getProperty (id_fileName);
    // Taken before convertToAbsPaths rewrites the paths; taken later, it would record the
    // rewritten ones and a failed save could not be undone.
    const auto oldPaths = boxPaths();

    showSpinner ("Saving the file...");

    // Relative paths follow the project to its new folder: absolute against the old one
    // first; the state text makes them relative to the new one.
    if ((bool) settings.getProperty (id_relativePaths, false))
        context.convertToAbsPaths();

    // The folder and name change before the save because the state text is built from the current
    // settings. They are put back if the save fails.
    settings.setProperty (id_docFolder, file.getParentDirectory().getFullPathName(), nullptr);
    settings.setProperty (id_fileName, file.getFileName(), nullptr);

    if (! saveTextFileZip (file.getFullPathName(), host.getSaveData (true)))
    {
        // The project stays where it was.
        settings.setProperty (id_docFolder, oldFolder, nullptr);
        settings.setProperty (id_fileName, oldName, nullptr);

        // Gives each box the path text it had on entry, so relative paths fit the old folder
        // restored just above.
        for (const auto& entry : oldPaths)
        {
            const auto& path = entry.second;
            context.changeBox (entry.first, [&path] (juce::DynamicObject& o) { o.setProperty (id_filePath, path); });
        }

        // The spinner is already hidden and the alert shown, both by saveTextFileZip.
        return;
    }

    // From here on even a project saved as "New Project.vlm" counts as saved, and a plain Save
    // writes to that file.
    hasFile = true;
    nameProjectAfter (file.getFileName());
    post (ModalTypes::projectRefresh);
    post (ModalTypes::spinnerHide);
}

std::vector<std::pair<juce::var, juce::var>> ProjectFileHandler::boxPaths() const
{
    std::vector<std::pair<juce::var, juce::var>> paths;

    for (int id = 1; id <= ProgramData::numBoxes; ++id)
    {
        const auto box = BoxObjects::getBoxById (context.data, id);

        // Boxes without the key are left out, so undoing a save does not add an empty path to
        // them. The box is kept as a var, which shares the object and does not copy it.
        if (auto* object = box.getDynamicObject(); object != nullptr && object->hasProperty (id_filePath))
            paths.emplace_back (box, object->getProperty (id_filePath));
    }

    return paths;
}

void ProjectFileHandler::openHandedOverFile (bool atStart)
{
    // Taking the path empties the pending one, so a request is used up even when a check below
    // turns it down, and a later event does not open the same file again.
    const auto path = std::exchange (context.pendingOpenPath, {});

    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);

    // These requests are dropped without an alert. The extension is compared without regard to
    // case, so "SONG.VLM" is accepted.
    if (! file.existsAsFile() || ! file.getFileExtension().equalsIgnoreCase (projectExtension()))
        return;

    // The lambda holds a plain `this`. That works because it either runs at once or goes through
    // askToDiscard, which checks that the handler still exists.
    const auto open = [this, file]
    {
        stopTransport();
        host.closeAllWindows();
        showSpinner ("Loading the file...");
        heldPath = file;
        openProjectFile();
    };

    // As the app starts there is no work of this session to lose.
    if (atStart)
        open();
    else
        askToDiscard (open);
}

void ProjectFileHandler::exportCommand()
{
    // The name is read when the command starts and travels with the callback, so the export keeps
    // it even if the project is renamed while the chooser is open.
    const auto name = context.settings.getProperty (id_newProjectName, newProjectName).toString();
    const auto folder = ChooserFolder::existingOrHome (context.settings.getProperty (id_docFolder).toString());

    launchChooser ("Choose export folder", folder, {},
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                   [this, name] (const juce::File& chosen) { exportProject (chosen, name); });
}

void ProjectFileHandler::exportProject (const juce::File& parentFolder, const juce::String& projectName)
{
    if (parentFolder == juce::File())
        return;

    // The name becomes part of a path, so one such as "Mixes/Demo" has to be stopped before the
    // folder is built from it.
    if (! ProjectExport::isUsableName (projectName))
    {
        host.showAlert ("Export Error", "The project name '" + projectName + "' cannot name a folder. "
                                        "Please save the project under another name first.");
        return;
    }

    showSpinner ("Exporting project...");

    // The name is used twice: "Demo" exported into "/out" gives the project file
    // "/out/Demo/Demo.vlm".
    const auto folder = parentFolder.getChildFile (projectName);
    // Runs to its end before returning, so the spinner can be hidden straight after, whatever the
    // outcome.
    const auto summary = ProjectExport::run (host, folder, projectName + projectExtension());

    post (ModalTypes::spinnerHide);

    const auto where = folder.getFullPathName();

    // Each file that failed, and why.
    const auto errors = summary.errors.isEmpty() ? juce::String() : "\n\n" + summary.errors.joinIntoString ("\n");

    // A problem means there is no complete exported project, so it takes precedence over the
    // counts; the list of failed files is still added to its message. Failed files alone still end
    // in "Export Complete".
    if (summary.problem.failed())
    {
        host.showAlert ("Export Error", summary.problem.getErrorMessage() + errors);
        return;
    }

    if (summary.failed > 0)
        host.showAlert ("Export Complete", "Exported " + juce::String (summary.exported) + " file(s) with "
                                               + juce::String (summary.failed) + " error(s) to:\n" + where + errors);
    else
        host.showAlert ("Export Complete", "Exported " + juce::String (summary.exported) + " file(s) to:\n" + where);
}

//==============================================================================
bool ProjectFileHandler::saveTextFileZip (const juce::String& path, const juce::String& text)
{
    // A path that is not absolute becomes the empty File, which ProjectFile::write refuses, so it
    // ends in the same alert as other failures.
    const auto target = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    const auto result = ProjectFile::write (target, text, context.encryption);

    if (result.wasOk())
        return true;

    // Failure is fully reported here, spinner included. After success the spinner is left up, and
    // the caller has to hide it.
    post (ModalTypes::spinnerHide);
    host.showAlert ("File Saving Error", "The project could not be saved.\n" + result.getErrorMessage());
    return false;
}

void ProjectFileHandler::openProjectFile()
{
    if (heldPath == juce::File())
    {
        post (ModalTypes::spinnerHide);
        return;
    }

    heldFileName = heldPath.getFileName();

    // One read at a time; an earlier one still running is waited for and its result dropped.
    if (readThread.joinable())
        readThread.join();

    reading = true;
    // The number ties a result to its request. If read 5 starts while the result of read 4 is
    // still waiting to be delivered, readDone sees 4, compares it with 5 and drops it.
    const auto number = ++readNumber;

    // The thread works on its own copy of the path and touches neither the settings nor the host.
    // It carries the weak reference along, but that is only followed back on the message thread.
    // The encryption object is borrowed, so it must outlive the thread.
    readThread = std::thread ([safe = juce::WeakReference<ProjectFileHandler> (this), number, path = heldPath,
                               &encryption = context.encryption]
    {
        ReadResult result;
        result.path = path;
        result.read = ProjectFile::read (path, result.text);

        if (result.read.wasOk())
        {
            // The signature is checked over the whole text, the state over the text without it.
            // Both run here because they go through the entire project. A mismatch does not skip
            // the state check, as the user may still choose to open the file.
            result.signatureMatches = encryption.checkSignature (result.text);
            result.checked = ProjectFile::checkState (ProjectFile::withoutSignature (result.text));
        }

        juce::MessageManager::callAsync ([safe, number, result = std::move (result)]
        {
            if (safe != nullptr)
                safe->readDone (number, result);
        });
    });
}

void ProjectFileHandler::readDone (int number, const ReadResult& result)
{
    // Must stay ahead of the lines below: an outdated result may neither clear `reading` nor hide
    // the spinner while a newer read is running.
    if (number != readNumber)
        return;

    reading = false;
    post (ModalTypes::spinnerHide);

    if (result.read.failed())
    {
        host.showAlert (loadErrorTitle, loadErrorText);
        return;
    }

    // Taken from the result and not from the members, since another command, such as a revert that
    // found no file, may have changed them while the thread was running.
    heldPath = result.path;
    heldFileName = result.path.getFileName();
    heldText = result.text;

    // A mismatch leads to a question and not to a refusal. The state check still applies after a
    // yes, so damaged data is rejected either way.
    if (result.signatureMatches)
    {
        finishOpeningFile (result.checked);
        return;
    }

    const auto question = "The file '" + heldFileName + "' seem to be corrupted. Are you sure you want to open this file?";

    // The answer comes later; it opens the file it was asked about, whatever was read since.
    host.askToConfirm ("File signature error", question, "OK",
                       [safe = juce::WeakReference<ProjectFileHandler> (this), result] (bool open)
    {
        if (! open || safe == nullptr)
            return;

        safe->heldPath = result.path;
        safe->heldFileName = result.path.getFileName();
        safe->heldText = result.text;
        safe->finishOpeningFile (result.checked);
    });
}

void ProjectFileHandler::finishOpeningFile()
{
    // Repeats the state check on the calling thread, for a caller that has set heldPath and
    // heldText but holds no earlier result.
    finishOpeningFile (ProjectFile::checkState (ProjectFile::withoutSignature (heldText)));
}

void ProjectFileHandler::finishOpeningFile (const juce::Result& stateChecked)
{
    showSpinner ("Loading data...");

    const auto state = ProjectFile::withoutSignature (heldText);
    // The folder is the one the file lies in now, whatever folder its data names, so a project
    // that was moved as a whole is opened from its new place.
    const auto folder = heldPath.getParentDirectory().getFullPathName();

    // Nothing of the open project is touched until the new one is known to load.
    auto checked = stateChecked;

    // The pool is cleared only for a state that passed, just before the host loads it. A file that
    // failed the check leaves the open project and its samples alone.
    if (checked.wasOk())
    {
        host.getSamplePlayer().clearPool();

        if (! host.loadData (state, folder))
            checked = juce::Result::fail ("The project data was refused.");
    }

    if (checked.failed())
    {
        post (ModalTypes::spinnerHide);
        host.showAlert (loadErrorTitle, damagedText (heldFileName, checked.getErrorMessage()));
        return;
    }

    // Set after loadData because the loaded state may bring a folder and file name of its own, and
    // the project belongs to the file just opened.
    context.settings.setProperty (id_docFolder, folder, nullptr);
    context.settings.setProperty (id_fileName, heldFileName, nullptr);
    nameProjectAfter (heldFileName);
    hasFile = true;

    post (ModalTypes::projectRefresh);
    // Raised before the timer starts; otherwise the first checkLoad could find it false and take a
    // load that has not begun for one that has finished.
    host.getSamplePlayer().loadingAllSamples.store (true);
    startTimer (loadCheckIntervalMs);
}

void ProjectFileHandler::checkLoad()
{
    auto& player = host.getSamplePlayer();

    if (player.loadingAllSamples.load())
    {
        auto message = player.sampleLoader.getMessage();

        // 50 characters and three dots make 53, so a shortened message is exactly as long as the
        // limit. A message of 53 is shown whole, one of 54 is cut.
        if (message.length() > spinnerMessageLimit)
            message = message.substring (0, 50) + "...";

        showSpinner (player.sampleLoader.getTitle(), message);
        return;
    }

    // Stopped first, so that everything below runs once for each opened project.
    stopTimer();
    post (ModalTypes::spinnerHide);
    post (ModalTypes::projectRefresh);
    host.checkLoadingErrors();

    auto& settings = context.settings;

    if (! context.standalone && (bool) settings.getProperty (id_autoConvertTempo, true))
    {
        const auto hostTempo = host.getHostTempo();
        // The host's value is not taken on trust: NaN or infinity becomes 0, which the range test
        // below rejects, and the clamp keeps the rounded value within an int. A host tempo of
        // 127.6 becomes 128.
        const auto tempo = std::isfinite (hostTempo) ? (int) std::lround (juce::jlimit (-1.0e6, 1.0e6, hostTempo)) : 0;

        // An unlikely tempo, such as 0 from a host that reports none, leaves the project's own in
        // place. An equal tempo is skipped, so no needless edit is sent.
        if (tempo >= minHostTempo && tempo <= maxHostTempo && (double) tempo != (double) settings.getProperty (id_bpm))
        {
            settings.setProperty (id_bpm, tempo, nullptr);

            auto* message = new juce::DynamicObject();
            // Writing the setting alone is not the whole change: this command is what asks for the
            // new tempo to be applied to the project.
            message->setProperty ("msg", (int) EditMessage::editApplyProjectTempo);
            post (ModalTypes::editCommand, juce::var (message));
        }
    }

    // The flag now reflects the opened project, so the arranger is shown or hidden to match it and
    // not the project before.
    post ((bool) settings.getProperty (id_timelineActive, false) ? ModalTypes::arrangerOpen : ModalTypes::arrangerClose);
}

//==============================================================================
void ProjectFileHandler::showSpinner (const juce::String& title, const juce::String& message)
{
    // Built as an object, so names with quotes or backslashes stay intact.
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("title", title);
    payload->setProperty ("message", message);
    post (ModalTypes::spinnerShow, juce::JSON::toString (juce::var (payload), true));
}

juce::String ProjectFileHandler::windowTitle (const juce::ValueTree& settings)
{
    const auto name = settings.getProperty (id_newProjectName, newProjectName).toString();
    // There are two fallbacks: a missing name gives "New Project", while a name that is present
    // but empty gives the file name.
    return name.isNotEmpty() ? name : settings.getProperty (id_fileName).toString();
}

void ProjectFileHandler::nameProjectAfter (const juce::String& fileName)
{
    context.settings.setProperty (id_newProjectName, StateText::newProjectNameFor (fileName), nullptr);
    post (ModalTypes::windowTitle, windowTitle (context.settings));
}

void ProjectFileHandler::post (ModalTypes type, const juce::var& payload)
{
    context.modalEvents.next (type, payload);
}

void ProjectFileHandler::stopTransport()
{
    PlayerEvent event;
    event.type = PlayerEvent::transportStop;
    event.group = 1;
    PlayerEvents::publish (event);
}

void ProjectFileHandler::askToDiscard (std::function<void()> onConsent)
{
    // Returns without waiting for the answer, so whatever depends on consent has to be inside
    // onConsent. The callbacks passed in hold a plain `this`, and the weak reference tested here
    // is what keeps them from running after the handler is destroyed.
    host.askToConfirm (discardTitle, discardText, "OK",
                       [safe = juce::WeakReference<ProjectFileHandler> (this), onConsent] (bool discard)
    {
        if (discard && safe != nullptr)
            onConsent();
    });
}

juce::File ProjectFileHandler::currentFile() const
{
    const auto folder = folderOf (context.settings.getProperty (id_docFolder).toString());
    const auto name = context.settings.getProperty (id_fileName).toString();

    // The empty File stands for "no usable file"; it does not exist on disk, so saveProject goes
    // on to Save As.
    return folder != juce::File() && isPlainFileName (name) ? folder.getChildFile (name) : juce::File();
}

bool ProjectFileHandler::isNeverSaved() const
{
    // A project made by New or at start-up carries the default name until it is saved;
    // once this handler has opened or saved a file, that file is the project's.
    return ! hasFile && context.settings.getProperty (id_fileName).toString() == newProjectName + projectExtension();
}

juce::String ProjectFileHandler::projectExtension() const
{
    return context.settings.getProperty (id_projectExtension, ".vlm").toString();
}

void ProjectFileHandler::launchChooser (const juce::String& title, const juce::File& initial, const juce::String& pattern,
                                        int chooserFlags, std::function<void (const juce::File&)> done)
{
    // When set, this function replaces the dialog and receives `done` directly. No weak reference
    // guards that path, so it must not call `done` once the handler is gone.
    if (chooseFile)
    {
        chooseFile (title, initial, pattern, chooserFlags, std::move (done));
        return;
    }

    // Held as a member because the chooser has to outlive this method while its dialog is open.
    chooser = std::make_unique<juce::FileChooser> (title, initial, pattern, true);
    chooser->launchAsync (chooserFlags, [safe = juce::WeakReference<ProjectFileHandler> (this), done] (const juce::FileChooser& fc)
    {
        // Cancelling also arrives here, with an empty File, so each `done` has to accept one.
        // openChosen, saveAsChosen and exportProject all do.
        if (safe != nullptr)
            done (fc.getResult());
    });
}
