#pragma once

#include <juce_core/juce_core.h>

#include <taglib/tbytevector.h>

/**
    An ID3v2 tag edited as bytes, so that a rewrite keeps everything the tag holds: the user text
    frames of one description are replaced, and every other byte is kept as it is (frames that
    TagLib would convert, drop, or not read at all, padding, and whatever follows the tag in its
    chunk). A tag whose form keeps its frames from being told apart safely is refused, untouched.
*/
namespace Id3Edit
{
    struct Edited
    {
        TagLib::ByteVector bytes;   // the tag, then what followed it
        juce::String refusal;       // the form that keeps the tag from being edited ("an unsynchronised
                                    // ID3 tag"); empty when it was edited
    };

    /** `chunk`, an ID3v2 tag and what follows it (as an AIFF file's ID3 chunk holds them), with
        the plain user text frames of `description` taken out and one holding `text` put first,
        where every reader of the tag reads it. Its size takes the form the tag's other frames use
        (a plain number in a version 2.4 tag whose frames are so), or the other where only that
        one reads back as its own. The result is of even length. An empty chunk gives a new tag
        of version 2.4. A flag the tag's version does not define, or an extended header that
        does not hold what its flags name, is refused. */
    Edited withUserText (const TagLib::ByteVector& chunk, const juce::String& description, const juce::String& text);
}
