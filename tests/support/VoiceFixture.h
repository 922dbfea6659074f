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

} // namespace velmor::test
