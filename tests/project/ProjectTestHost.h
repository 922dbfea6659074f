/*
 * Stands in for the processor behind ProjectHost, so that the project-file commands can run
 * without an editor or dialogs. A save turns the Context's settings and model into XML text; a
 * load checks such text, then puts the settings back first and the model after them. Alerts,
 * questions, loads and posted requests pile up in public members for a test to read, and the
 * counters show which other calls were made. LoadingHost adds the reloading of the boxes' audio on
 * top of the same load.
 */
#pragma once

#include "engine/SamplePlayerProcessor.h"
#include "project/ProjectFile.h"
#include "project/ProjectHost.h"
#include "state/Context.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "support/TestHome.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace velmor::test
{

/** A processor stand-in for the project-file commands: a small state text of the model and
    a few settings, and a record of every alert, question and bus request. Questions are
    answered from `answers` (front first); with none left they stay open in `pending`. */
class ProjectTestHost : public ProjectHost
{
public:
    ProjectTestHost()
    {
        context.settings.setProperty (id_docFolder, folder.getFolder().getFullPathName(), nullptr);
        context.settings.setProperty (id_fileName, "New Project.vlm", nullptr);
        context.settings.setProperty (id_newProjectName, "New Project", nullptr);
        context.settings.setProperty (id_projectExtension, ".vlm", nullptr);
        context.settings.setProperty (id_relativePaths, false, nullptr);
        context.settings.setProperty (id_sampleMasterVol, 100, nullptr);
        context.settings.setProperty (id_projectNotes, "notes", nullptr);
        context.settings.setProperty (id_pageNo, 0, nullptr);

        // Taken after the lines above, so the values a reset restores are the ones set here;
        // settings not named above keep whatever Context started with.
        for (const auto& id : resetIds())
            defaults.set (id, context.settings.getProperty (id));

        subscription = context.modalEvents.subscribe ([this] (ModalTypes type, juce::var payload)
        {
            requests.push_back ((int) type);
            payloads.push_back (payload);
        });
    }

    // The subscriber captures `this`, so it is removed here, while context and the two vectors it
    // fills are still alive.
    ~ProjectTestHost() override { context.modalEvents.unsubscribe (subscription); }

    Context& getContext() override { return context; }
    SamplePlayerProcessor& getSamplePlayer() override { return player; }

    juce::String getSaveData (bool) override
    {
        // Done before the model is turned into text, so the text holds the paths in the form the
        // setting asks for.
        if ((bool) context.settings.getProperty (id_relativePaths, false))
            context.convertToRelPaths();
        else
            context.convertToAbsPaths();

        juce::ValueTree state ("saveData");
        state.setProperty (id_data, juce::JSON::toString (context.data, false, 15), nullptr);
        state.setProperty ("version", 1, nullptr);

        // A setting that was never set is left out of the text, and loadData then leaves the
        // current value of that setting alone.
        for (const auto& id : savedIds())
            if (context.settings.hasProperty (id))
                state.setProperty (id, context.settings.getProperty (id), nullptr);

        return state.toXmlString();
    }

    bool loadData (const juce::String& text, const juce::String& loadFolder) override
    {
        loads.push_back ({ text, loadFolder });

        // Both refusals come before anything is changed, so a false result leaves settings and
        // model as they were; the attempt is still recorded in loads.
        if (refuseLoads || ProjectFile::checkState (text).failed())
            return false;

        const auto state = juce::ValueTree::fromXml (text);

        for (const auto& id : savedIds())
            if (state.hasProperty (id))
                context.settings.setProperty (id, state.getProperty (id), nullptr);

        context.replaceData (SafeJson::parse (state.getProperty (id_data).toString()));

        // Must follow the settings loop, which brings in both id_relativePaths and the saved
        // folder. A project saved in /a and opened from /b ends with id_docFolder at /b; with an
        // empty loadFolder it stays at /a.
        if ((bool) context.settings.getProperty (id_relativePaths, false) && loadFolder.isNotEmpty())
            context.settings.setProperty (id_docFolder, loadFolder, nullptr);

        return true;
    }

    void showAlert (const juce::String& title, const juce::String& text) override
    {
        alerts.push_back ({ title, text });
    }

    void askToConfirm (const juce::String& title, const juce::String& text, const juce::String& button,
                       std::function<void (bool)> onResult) override
    {
        questions.push_back ({ title, text, button });

        if (answers.empty())
        {
            // Only one question can stay open: a second one without an answer replaces this
            // callback.
            pending = std::move (onResult);
            return;
        }

        const bool answer = answers.front();
        // Removed before the callback runs, because the callback may ask again and must then get
        // the next answer.
        answers.pop_front();
        onResult (answer);
    }

    /** The saved settings and the page go back to their values at construction, the folder apart. */
    void resetProjectSettings() override
    {
        ++settingsResets;

        for (const auto& id : resetIds())
            context.settings.setProperty (id, defaults[id], nullptr);
    }

    void closeAllWindows() override { ++windowsClosed; }
    void checkLoadingErrors() override { ++loadingReports; }
    double getHostTempo() override { return hostTempo; }

    static std::vector<juce::Identifier> savedIds()
    {
        return { id_fileName, id_docFolder, id_bpm, id_sampleMasterVol, id_projectNotes, id_timelineActive,
                 id_timelineStartActive, id_timelineStart, id_timelineEndActive, id_timelineEnd, id_relativePaths };
    }

    // The saved settings without the folder, plus the page number, which is reset but never saved.
    static std::vector<juce::Identifier> resetIds()
    {
        auto ids = savedIds();
        ids.erase (std::remove (ids.begin(), ids.end(), id_docFolder), ids.end());
        ids.push_back (id_pageNo);
        return ids;
    }

    /** The requests posted since the last call, then forgets them. */
    std::vector<int> takeRequests()
    {
        // Cleared along with requests, so payloads[i] keeps belonging to requests[i].
        payloads.clear();
        return std::exchange (requests, {});
    }

    juce::String setting (const juce::Identifier& id) const { return context.settings.getProperty (id).toString(); }

    struct Alert { juce::String title, text; };
    struct Question { juce::String title, text, button; };
    struct Load { juce::String text, folder; };

    ScopedTempFolder folder;
    Context context;
    // Built from context, so it must stay declared after it; it is then also destroyed first.
    SamplePlayerProcessor player { context };

    std::vector<Alert> alerts;
    std::vector<Question> questions;
    std::vector<Load> loads;
    std::deque<bool> answers;
    std::function<void (bool)> pending;
    std::vector<int> requests;
    std::vector<juce::var> payloads;
    int windowsClosed = 0;
    int settingsResets = 0;
    int loadingReports = 0;
    double hostTempo = 0.0;
    bool refuseLoads = false;

private:
    juce::NamedValueSet defaults;
    int subscription = -1;
};

/** ProjectTestHost with a load that brings every box's audio back through the sample loader,
    as the processor's own does. */
class LoadingHost : public ProjectTestHost
{
public:
    bool loadData (const juce::String& text, const juce::String& projectFolder) override
    {
        if (! ProjectTestHost::loadData (text, projectFolder))
            return false;

        // Needs the model that the base load has just put in place. A true result means the state
        // was accepted, not that the audio is there: callers wait for sampleLoader.busy to clear.
        player.sampleLoader.loadAllBoxes();
        return true;
    }
};

} // namespace velmor::test
