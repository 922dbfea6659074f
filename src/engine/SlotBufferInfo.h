#pragma once

class Context;

/** What the box editors show of a voice slot's buffer, read in one go under the sample lock. */
struct SlotBufferInfo
{
    bool exists = false;     // the voice table has the slot
    bool sounding = false;   // its main voice plays or its tail fades out
    int length = 0;          // frames of its buffer; 0 when it has none
    double seconds = 0.0;    // its buffer's duration at the output rate
    int acidTempo = 0;       // the tempo its file's tags gave

    /** The first slot with `slotId`. Any thread; takes the Context sample lock briefly. */
    static SlotBufferInfo of (Context& context, int slotId);
};
