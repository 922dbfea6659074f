#pragma once

#include <juce_core/juce_core.h>

/** One voice slot of the Context's voice table.

    A slot plays audio from one buffer-pool entry and can sound two voices at once:
    the main voice and a tail, a copy of the previous main voice that fades out so
    that stops and restarts never click. Frame counts are source frames of the
    slot's buffer.

    A default-constructed slot has no buffer (index -1) and slot id 0; a newly
    loaded slot sets bufferIndex, end and id and keeps every other default.
*/
struct SampleData
{
    int bufferIndex = -1;        // index into the buffer pool; outside the pool = silent
    bool playing = false;        // the main voice sounds
    bool tailPlaying = false;    // the tail sounds
    float velocity = 1.0f;       // velocity gain of the main voice (velocity / 127)
    float tailVelocity = 1.0f;   // velocity gain of the tail
    int position = 0;            // next source frame of the main voice
    int tailPosition = 0;        // next source frame of the tail
    int end = 0;                 // source frame at which the main voice stops (exclusive)
    int tailEnd = 0;             // source frame at which the tail stops (exclusive)
    int id = 0;                  // slot id: box id, box id + 512 * k, or 4609 for the preview
    int outputPair = 0;          // stereo output pair n: channels 2n and 2n + 1
    float gainLeft = 1.0f;       // left gain (volume and pan)
    float gainRight = 1.0f;      // right gain
    bool useVelocity = true;     // multiply the gains by the voice's velocity gain
    int startOffset = 0;         // output frame of the next block at which a new main voice begins
    double fadeLevel = 1.0;      // level of the main voice's end fade, 1 down to 0
    double tailFadeLevel = 1.0;  // level of the tail's fade
    int declickLength = 0;       // end-fade length asked for by the declick rule (0 or declickFrames)
    int tailOffset = 0;          // frame in the block at which a stopped loop was due to end (unused by the mixer)
    bool tailFades = false;      // the tail ramps down while it plays
    bool repeat = false;         // restart from frame 0 when the main voice reaches end
};
