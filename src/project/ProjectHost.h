#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class Context;
class SamplePlayerProcessor;

/**
    The processor's side of the project-file commands: its state as text, the load of a
    state, the user's alerts and questions, and the loading report. The processor (or a
    small adapter over it) implements it; the project-file handler and the tests use it.
    Message thread.
*/
class ProjectHost
{
public:
    virtual ~ProjectHost() = default;

    virtual Context& getContext() = 0;

    /** The sample mixer: its loader's status texts and its loading flag. */
    virtual SamplePlayerProcessor& getSamplePlayer() = 0;

    /** The processor state as XML text with CR LF line ends. Box paths of the live model
        are first made relative to "docFolder" when "relativePaths" is true, else absolute.
        With forFile set the window zoom is left out. */
    virtual juce::String getSaveData (bool forFile) = 0;

    /** Makes `stateText` the open project; `folder` is the folder of the file it came from.
        Returns false, having changed nothing, when the text is not a state it can load. On
        success the sample loader starts loading every box. */
    virtual bool loadData (const juce::String& stateText, const juce::String& folder) = 0;

    /** Gives every setting a project carries its default, the project's folder apart, as a
        new project starts. */
    virtual void resetProjectSettings() = 0;

    /** Shows an alert with a title and a text. */
    virtual void showAlert (const juce::String& title, const juce::String& text) = 0;

    /** Asks a question with a button and a cancel choice; onResult gets true for the button. */
    virtual void askToConfirm (const juce::String& title, const juce::String& text, const juce::String& buttonText,
                               std::function<void (bool)> onResult) = 0;

    /** Closes the page editor and the box editor when they are open. */
    virtual void closeAllWindows() = 0;

    /** Shows the boxes whose files failed to load since the last report, if any. */
    virtual void checkLoadingErrors() = 0;

    /** The tempo the host last reported (meaningful only when hosted). */
    virtual double getHostTempo() = 0;
};
