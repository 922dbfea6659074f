/*
 * Turns each list entry into a definition constructed ahead of default-priority statics.
 */
#include "state/Ids.h"

#define VELMOR_ID(name, key) const juce::Identifier name [[gnu::init_priority (101)]] { key };
#include "state/IdList.h"
#undef VELMOR_ID
