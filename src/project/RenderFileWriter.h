#pragma once

#include "project/RenderSource.h"

#include <juce_core/juce_core.h>

/**
    Writes rendered audio into the file the user chose.

    ".mp3" (in any case) is encoded with LAME at a constant bit rate; every other extension
    goes to the format that the framework's basic registry knows for it (WAV, AIFF, FLAC)
    at 24 bits. The audio is read from the source in chunks and written whole
    (WholeFileWrite) into a temporary file beside the target, which replaces the target in
    one rename only once every byte is on the disk: a failed write, a full disk included,
    leaves an existing file as it was.

    Message thread or any other; no shared state.
*/
namespace RenderFileWriter
{
    /** MP3 frames are fed to the encoder this many frames per channel at a time. */
    inline constexpr int mp3ChunkFrames = 1152;

    /** Writes all of source into target. Returns an empty text on success, else the text
        for the "Save Error" message ("Could not write the file: <path>" and, on its own
        line, why: "The disk is full", ...). */
    juce::String write (RenderSource& source, const juce::File& target, int mp3Bitrate);

    /** True when target's extension is ".mp3", ignoring case. */
    bool isMp3 (const juce::File& target);
}
