#pragma once

class Context;
class SamplePlayerProcessor;

namespace velmor::test
{

/** Fills the Context's pool with 16 buffers of two seconds of sine (mono and stereo by turns) and
    gives it `voices` slots (ids 1, 2, ...) spread over the output pairs of `outputChannels`,
    every one started as a repeating voice. */
void startLoopingVoices (Context& context, SamplePlayerProcessor& player, int voices, int outputChannels,
                         double sampleRate, int blockFrames);

/** Makes page 0 of the project model a page of real boxes of every kind, eight of each: sample
    boxes on pads 0 to 7 (playing voices 1 to 8, each choking the next), loop boxes on pads 8 to 15
    (one bar at 120 bpm, groups 1 to 8, voices 9 to 16), note boxes on pads 16 to 23, beat boxes
    of quarter notes on pads 24 to 31 and stop boxes on pads 32 to 39 (groups 1 to 8); the other
    pads stay empty. The grid model is then read from the page. Call it after startLoopingVoices
    with at least 16 voices. */
void fillPageWithEveryKind (Context& context);

} // namespace velmor::test
