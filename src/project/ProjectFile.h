#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

class Encryption;

/**
    The project file (".vlm"): a ZIP archive with one entry, "velmor.file", whose text is
    the processor state as XML followed by its 20-digit signature.

    Writing brings every line end to CR LF before signing, so a file the program wrote
    always passes its own check. The archive is built in memory and written whole
    (WholeFileWrite) under a temporary name beside the target, read back, and only then
    takes the target's place in one rename: a failed save, a full disk included, leaves the
    previous file as it was.

    Reading takes the first entry named exactly "velmor.file" of any ZIP archive and
    ignores the rest. Stateless; any thread.
*/
namespace ProjectFile
{
    inline const juce::String entryName ("velmor.file");
    constexpr int compressionLevel = 9;
    constexpr int outputBufferSize = 32768;

    /** Larger entries are refused before they are inflated (the fullest project is ~35 MB). */
    constexpr juce::int64 maxEntryBytes = 160 * 1024 * 1024;

    /** Every line feed not already preceded by a carriage return becomes CR LF. */
    juce::String withCrLf (const juce::String& text);

    /** Signs the state text (line ends made CR LF first) and writes it as the project file
        at `target`, the entry dated `savedAt`. Fails, saying why, when the target is a folder or cannot be written
        whole, or the written file does not read back as the text; the previous file is then untouched. */
    juce::Result write (const juce::File& target, const juce::String& stateText, const Encryption& signer,
                        juce::Time savedAt = juce::Time::getCurrentTime());

    /** Reads the signed text of the entry. Fails for a missing file, a file that is not a
        ZIP archive, an archive without the entry and an entry too large or unreadable. */
    juce::Result read (const juce::File& file, juce::String& signedText);

    /** The state text of a signed text: all but its last 20 characters (empty when it has
        20 or fewer). */
    juce::String withoutSignature (const juce::String& signedText);

    /** Checks that a state text can replace the open project: an XML element holding the
        project model as JSON text in "data", 8 pages of 64 boxes. Says what is wrong. */
    juce::Result checkState (const juce::String& stateText);

    /** Reads a state text that checkState accepts: its tree and its project model. Fails as
        checkState does, leaving `tree` and `model` untouched. */
    juce::Result readState (const juce::String& stateText, juce::ValueTree& tree, juce::var& model);
}
