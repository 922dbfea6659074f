#pragma once

#include <juce_core/juce_core.h>

/**
    The sizes of a file's tags, looked at before TagLib reads them. TagLib takes a tag's sizes on
    trust and builds objects for each ID3 frame and Vorbis comment (some fifty allocations for a
    frame of 13 bytes), so it is handed only files whose tags are within
    DecodeLimits::maxTagBytes, as JUCE's readers are handed only the chunks AudioFileView checked.
*/
namespace TagSizes
{
    enum class Fit
    {
        within,     // TagLib may read and rewrite the tags
        beyond,     // a tag is beyond the limit
        notFound    // the form or stream does not begin where TagLib looks first
    };

    /** Whether TagLib may read and rewrite the tags of `file`, whose kind its extension names as
        for the tag reader and writer: each ID3 chunk of an AIFF form (".aif", ".aiff"), and the
        tag it declares; a FLAC stream's metadata blocks together with the ID3 tag it may begin
        with (".flac"); an Ogg stream's first two packets, identification and comments (".ogg");
        each within the limit. A form or stream that does not begin where TagLib looks first is
        not handed to it either: TagLib would search the whole file for one. Other extensions,
        whose tags TagLib does not read, are `within`. */
    Fit fitTagLib (const juce::File& file);
}
