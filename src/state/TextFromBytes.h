#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Text made from bytes that come from outside (a file, a network reply): UTF-8 when the bytes
    are valid UTF-8 without a NUL, otherwise each byte as one Latin-1 character with NULs left
    out. JUCE's UTF-8 decoder requires valid input and writes past its block on damaged bytes,
    so untrusted bytes never reach it any other way. */
juce::String textFromBytes (const void* bytes, size_t size);
