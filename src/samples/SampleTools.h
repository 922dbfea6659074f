#pragma once

#include "analysis/SampleNameTools.h"
#include "samples/SampleFile.h"
#include "samples/SampleHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class Context;
class SamplePlayerProcessor;
class SampleLoader;

/** The user interface's helper for sample actions: the import dialogs, which hand the
    chosen files or folder to the sample loader and call back when the import is done.
    Each component that imports samples owns one. Message thread. */
class SampleTools
{
public:
    SampleTools (Context& context, SamplePlayerProcessor& player);
    ~SampleTools();

    //==============================================================================
    // Import dialogs. `box` is the first box to fill; the callback gets the record of the
    // file that filled it (a default record when none did). A busy loader refuses the
    // import and the callback is never called.
    void openSampleFile (int box, std::function<void (SampleFile)> callback);
    void openSampleDirectory (int box, std::function<void (SampleFile, juce::Array<int>)> callback);
    void openLoopFile (int box, std::function<void (SampleFile)> callback);
    void openLoopDirectory (int box, std::function<void (SampleFile)> callback);

    /** The folder the dialogs open in ("lastLoopFolder"), or the documents folder. */
    juce::File getLastLoopFolder();
    void setLastLoopFolder (const juce::Array<juce::File>& files);
    void setLastLoopFolder (const juce::File& file);

    /** Completion of a file dialog (public so that a test can stand in for the user). */
    void filesChosen (bool loop, int box, const juce::Array<juce::File>& results,
                      std::function<void (SampleFile)> callback);

    /** Completion of a folder dialog; callback takes the record and, for samples, the box ids. */
    void folderChosen (bool loop, int box, const juce::File& result,
                       std::function<void (SampleFile, juce::Array<int>)> callback);

    //==============================================================================
    SampleNameTools nameTools;
    Context& context;
    SamplePlayerProcessor& player;
    SampleLoader& loader;
    SampleHelpers sampleHelpers;
    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    void showSpinner (const juce::String& title, const juce::String& message);
    void launch (const juce::String& spinnerTitle, const juce::String& dialogTitle, const juce::String& pattern,
                 bool folders, std::function<void (const juce::FileChooser&)> done);

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleTools)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleTools)
};
