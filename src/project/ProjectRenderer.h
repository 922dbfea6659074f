#pragma once

#include "project/OfflineRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class OutputMute;
class RenderSpool;

/**
    The Render command: checks that the arrangement has something to play, asks for the
    format through the render dialog, renders the arrangement offline while the audio
    output is muted, asks where to save it and writes the file.

    The rendered audio waits in a temporary file (RenderSpool) between the pass and the
    save chooser, and is written from there in chunks. The chosen file is only replaced
    once the new one is complete.

    Message thread. The project-file handler owns one and calls renderProject() for the
    Render request; the processor's hooks are handed in through `hooks`.
*/
class ProjectRenderer
{
public:
    ProjectRenderer (Context& context, LoopPlayerProcessor& loopPlayer, SamplePlayerProcessor& mixer, OutputMute& mute);
    ~ProjectRenderer();

    /** The Render command: with content, opens the render dialog through hooks.openRenderDialog,
        whose Render button calls render(); else the alert "No content to render". */
    void renderProject();

    /** The render dialog's callback: format "WAV", "AIF" or "MP3" (anything else is WAV) and
        the MP3 bit rate in kbit/s. Renders, then opens the save chooser. */
    void render (const juce::String& format, int bitrate);

    /** The save chooser's completion: writes the rendered audio into file (File() when the
        user cancelled). Public so that a test can stand in for the user. */
    void saveChosen (const juce::File& file, std::shared_ptr<RenderSpool> audio, int bitrate);

    /** The file name offered in the save chooser: "newProjectName", else "MySong". */
    juce::String getDefaultFileName() const;

    struct Hooks
    {
        /** The processor's alert hook (title, text). */
        std::function<void (const juce::String&, const juce::String&)> alert;

        /** The processor's render-dialog opener; gets the callback that the Render button calls. */
        std::function<void (std::function<void (juce::String, int)>)> openRenderDialog;

        /** Shows a failed save; the framework's alert window unless replaced. */
        std::function<void (const juce::String&, const juce::String&)> showSaveError;

        /** Asks for the file to save (title, initial file, pattern) and calls back with it, or with
            File() when cancelled; the framework's save chooser unless replaced. */
        std::function<void (const juce::String&, const juce::File&, const juce::String&,
                            std::function<void (const juce::File&)>)> chooseSaveFile;
    };

    Hooks hooks;

    /** Where the rendered audio waits for the chooser; the system's temporary folder when default. */
    juce::File spoolFolder;

private:
    void showSpinner (const juce::String& title);
    void hideSpinner();
    void alert (const juce::String& title, const juce::String& text);
    void launchSaveChooser (const juce::String& title, const juce::File& initial, const juce::String& pattern,
                            std::function<void (const juce::File&)> done);

    Context& context;
    LoopPlayerProcessor& loopPlayer;
    OutputMute& mute;
    OfflineRenderer offline;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProjectRenderer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectRenderer)
};
