/*
 * Takes a render from the command to a written file in steps joined by callbacks. renderProject()
 * ends in an alert or opens the dialog, whose callback runs render(). render() mutes the output,
 * fills a RenderSpool from the offline pass, unmutes and opens the save chooser, whose completion,
 * saveChosen(), gives the spooled audio to RenderFileWriter. Dialog and chooser may answer after
 * this object has gone, so their callbacks hold weak references to it.
 */
#include "project/ProjectRenderer.h"

#include "engine/LoopPlayerProcessor.h"
#include "project/OutputMute.h"
#include "project/RenderFileWriter.h"
#include "project/RenderSpool.h"
#include "state/ChooserFolder.h"
#include "state/Context.h"
#include "state/Ids.h"

namespace
{
    struct FileType
    {
        const char* extension;
        const char* pattern;
    };

    // Decides only the name and filter the chooser offers. RenderFileWriter goes by the ending of
    // the file finally chosen: after "WAV" with bit rate 192, choosing song.mp3 writes an MP3 at
    // 192. The match is case sensitive, so "mp3" gets the WAV entry.
    FileType fileTypeFor (const juce::String& format)
    {
        if (format == "AIF")
            return { ".aiff", "*.aif;*.aiff" };

        if (format == "MP3")
            return { ".mp3", "*.mp3" };

        return { ".wav", "*.wav" };
    }
}

ProjectRenderer::ProjectRenderer (Context& c, LoopPlayerProcessor& loops, SamplePlayerProcessor& mixer, OutputMute& m)
    : context (c),
      loopPlayer (loops),
      mute (m),
      offline (c, loops, mixer)
{
    // The two defaults are set here, so assigning to `hooks` after construction replaces them. The
    // other two hooks start empty and are tested before use.
    hooks.showSaveError = [] (const juce::String& title, const juce::String& text)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
    };

    hooks.chooseSaveFile = [this] (const juce::String& title, const juce::File& initial, const juce::String& pattern,
                                   std::function<void (const juce::File&)> done)
    {
        launchSaveChooser (title, initial, pattern, std::move (done));
    };
}

ProjectRenderer::~ProjectRenderer() = default;

void ProjectRenderer::renderProject()
{
    if (! offline.hasContent())
    {
        alert ("No content to render", "Please add loops or samples to the Arrangement window to begin.");
        return;
    }

    if (hooks.openRenderDialog)
    {
        hooks.openRenderDialog ([safe = juce::WeakReference<ProjectRenderer> (this)] (juce::String format, int bitrate)
        {
            if (safe != nullptr)
                safe->render (format, bitrate);
        });
    }
}

void ProjectRenderer::render (const juce::String& format, int bitrate)
{
    if (! mute.muteAndWait (2000, OutputMute::render))
    {
        // A failed wait still gets the matching unmute, so no way out of render() skips it.
        mute.unmute (OutputMute::render);
        alert ("Render Project", "The audio output could not be paused for the render. Please try again.");
        return;
    }

    showSpinner ("Rendering project...");

    // Shared ownership lets the spool outlive this call: the chooser's callback keeps it until the
    // user has answered.
    auto spool = std::make_shared<RenderSpool> (loopPlayer.getTransport().sampleRate, 2, spoolFolder);
    const auto written = offline.render ([&spool] (const juce::AudioBuffer<float>& block, int frames)
    {
        return spool->append (block, frames);
    });

    // Finished before any result is judged. The storage check comes ahead of the frame count, so a
    // pass that could not be stored is not reported as an empty project.
    const bool spooled = spool->finish();

    mute.unmute (OutputMute::render);
    hideSpinner();

    if (! spooled)
    {
        const auto why = spool->getProblem();
        alert ("Render Project", "The rendered audio could not be stored in the temporary file "
                                     + spool->getFile().getFullPathName() + "." + (why.isEmpty() ? "" : "\n" + why));
        return;
    }

    if (written == 0)
    {
        alert ("Render Project", "The project is empty. Nothing to render.");
        return;
    }

    const auto type = fileTypeFor (format);
    const auto folder = ChooserFolder::existingOrHome (context.settings[id_docFolder].toString());
    // The project name is free text, so characters a file name cannot hold are dropped: "A/B" as
    // WAV is offered as "AB.wav".
    const auto initial = folder.getChildFile (juce::File::createLegalFileName (getDefaultFileName() + type.extension));

    hooks.chooseSaveFile ("Save Rendered Audio", initial, type.pattern,
                          [safe = juce::WeakReference<ProjectRenderer> (this), spool, bitrate] (const juce::File& file)
    {
        if (safe != nullptr)
            safe->saveChosen (file, spool, bitrate);
    });
}

void ProjectRenderer::saveChosen (const juce::File& file, std::shared_ptr<RenderSpool> audio, int bitrate)
{
    if (file == juce::File() || audio == nullptr)
    {
        mute.unmute (OutputMute::render);
        return;
    }

    showSpinner ("Saving file...");

    // A null source becomes an error text, so it takes the same path as a failed write: spinner
    // hidden first, then the message.
    const auto source = audio->createSource();
    const auto error = source != nullptr ? RenderFileWriter::write (*source, file, bitrate)
                                         : juce::String ("Could not read the rendered audio.");

    hideSpinner();
    mute.unmute (OutputMute::render);

    if (error.isNotEmpty() && hooks.showSaveError)
        hooks.showSaveError ("Save Error", error);
}

juce::String ProjectRenderer::getDefaultFileName() const
{
    // The fallback depends on the property being absent, not on its text being empty.
    return context.settings.hasProperty (id_newProjectName) ? context.settings[id_newProjectName].toString()
                                                             : juce::String ("MySong");
}

void ProjectRenderer::showSpinner (const juce::String& title)
{
    auto* payload = new juce::DynamicObject();
    // The juce::var made below takes ownership of the raw object and frees it.
    payload->setProperty ("title", title);
    payload->setProperty ("message", juce::String());
    context.modalEvents.next (ModalTypes::spinnerShow, juce::JSON::toString (juce::var (payload), true));
}

void ProjectRenderer::hideSpinner()
{
    context.modalEvents.next (ModalTypes::spinnerHide);
}

void ProjectRenderer::alert (const juce::String& title, const juce::String& text)
{
    if (hooks.alert)
        hooks.alert (title, text);
}

void ProjectRenderer::launchSaveChooser (const juce::String& title, const juce::File& initial, const juce::String& pattern,
                                         std::function<void (const juce::File&)> done)
{
    // Each chooser replaces the one before.
    chooser = std::make_unique<juce::FileChooser> (title, initial, pattern, true);
    // Returns at once, so the chooser has to live on in the member. A cancelled dialog yields
    // File(), which saveChosen() takes as "write nothing".
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [done = std::move (done)] (const juce::FileChooser& fc) { done (fc.getResult()); });
}
