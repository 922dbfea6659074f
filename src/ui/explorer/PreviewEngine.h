#pragma once

#include "samples/StretchLoader.h"

#include <juce_core/juce_core.h>

#include <functional>

class ZBAudioProcessor;

/** The preview voice as the media explorer sees it. */
struct PreviewVoice
{
    bool exists = false;     // the voice table holds the preview slot
    bool sounding = false;   // it plays or fades out
    int position = 0;        // play position in frames
    int length = 0;          // frames of its buffer, 0 when it has none
};

/**
    What the media explorer's preview needs of the engine, all through the preview voice slot:
    loading a file (at once, or converted to another tempo on a thread of its own), starting,
    reading and removing the voice, its gain, and the transport. The panel uses the processor's;
    tests put a fake in its place. Message thread.
*/
class PreviewEngine
{
public:
    virtual ~PreviewEngine() = default;

    /** Decodes the file into the preview slot on the calling thread; false when it cannot. */
    virtual bool load (const juce::String& path) = 0;

    /** Stops a running conversion, then loads the file with `properties` into the preview slot
        off the message thread; `done` (ok, generation) is later posted to the message thread. */
    virtual void loadConverted (const juce::String& path, const juce::var& properties, int generation,
                                std::function<void (bool, int)> done) = 0;

    /** Stops a running conversion and waits for it. */
    virtual void stopConverting() = 0;

    /** Starts the preview voice at velocity 127 from frame `start`, once or looping. */
    virtual bool play (juce::uint32 start, bool loop) = 0;

    /** Silences the preview voice at once, without removing it. */
    virtual void silence() = 0;

    /** Removes the preview voice from the voice table (it stops at once). */
    virtual void remove() = 0;

    virtual PreviewVoice voice() = 0;
    virtual void setGain (float gain) = 0;

    /** The host plays or the own transport runs. */
    virtual bool transportRunning() = 0;

    /** The bar number of the play position: floor (position / bar length). */
    virtual double currentBar() = 0;

    /** The settings property "bpm" as a whole number; 100 when it is missing. */
    virtual int projectTempo() = 0;
};

/** The processor's preview engine: the sample player's preview slot and a "PreviewStretchLoader". */
class ProcessorPreviewEngine : public PreviewEngine
{
public:
    explicit ProcessorPreviewEngine (ZBAudioProcessor& processor);
    ~ProcessorPreviewEngine() override;

    bool load (const juce::String& path) override;
    void loadConverted (const juce::String& path, const juce::var& properties, int generation,
                        std::function<void (bool, int)> done) override;
    void stopConverting() override;
    bool play (juce::uint32 start, bool loop) override;
    void silence() override;
    void remove() override;
    PreviewVoice voice() override;
    void setGain (float gain) override;
    bool transportRunning() override;
    double currentBar() override;
    int projectTempo() override;

private:
    ZBAudioProcessor& processor;
    StretchLoader previewStretchLoader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPreviewEngine)
};
