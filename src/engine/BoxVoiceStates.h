#pragma once

#include "engine/AtomicArray.h"

/**
    What the pad grid shows of the box voices: for the own slot of each box (ids 1 to numBoxes)
    whether its main voice plays, its position and end in source frames, and its output pair; a
    box without a slot reads as silent, at 0, on pair 0. The sample mixer publishes it under the
    sample lock after every block and when it stops or drops voices; views read it element by
    element at any time and never take the sample lock for it.
*/
struct BoxVoiceStates
{
    static constexpr int numBoxes = 512;

    AtomicArray<bool, numBoxes + 1> playing;   // indexed by box id; entry 0 is not used
    AtomicArray<int, numBoxes + 1> position;
    AtomicArray<int, numBoxes + 1> end;
    AtomicArray<int, numBoxes + 1> outputPair;
};
