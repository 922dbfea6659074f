#pragma once

#include "state/Context.h"

#include <initializer_list>
#include <utility>

namespace velmor::test
{

using BoxProperties = std::initializer_list<std::pair<juce::Identifier, juce::var>>;

/** Sets properties of box boxId (1 to 512) of the Context's model. */
void setBox (Context& context, int boxId, BoxProperties properties);

/** A loaded voice slot: a new buffer-pool entry of `frames` frames holding `value` on
    every channel, and a slot with this id playing it on output pair 0. Returns the
    buffer's index. */
int addLoadedSlot (Context& context, int slotId, int frames, double sampleRate = 44100.0,
                   float value = 1.0f, int channels = 2);

/** A loaded voice slot that plays box boxId's own audio, as the loader leaves it: an
    addLoadedSlot whose file the box takes as its "filePath", with the key of the box's audio
    (its file and sound settings). Returns the buffer's index. */
int addBoxAudio (Context& context, int boxId, int frames);

/** Replaces the model's "timeline" with the parsed JSON text. */
void setTimeline (Context& context, const char* json);

} // namespace velmor::test
