#pragma once

#include <juce_core/juce_core.h>

// Names of every value stored in the settings tree, the processor state, the
// project model, box objects, beat data, key maps and event payloads.
// Each constant holds its key string; the stored name is always that string.
// Identifiers live in JUCE's global string pool, so comparing two of them is
// a pointer comparison.
// They are defined once, in Ids.cpp, and built before any other static object, so
// other statics may use them; an inline definition here would put a guarded copy
// of all of them into every file that includes this header.

#define VELMOR_ID(name, key) extern const juce::Identifier name;
#include "state/IdList.h"
#undef VELMOR_ID
