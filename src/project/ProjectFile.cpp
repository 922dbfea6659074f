/*
 * Packs a state text into a signed, zipped project file, and unpacks and checks such a file. On
 * the way out, write() signs the text, zips it in memory, puts it into a temporary file and runs
 * read() on that before the rename. On the way in, a caller runs read(), checks the signature over
 * the whole text, cuts it off with withoutSignature() and passes the rest to checkState() or
 * readState(). Failures come back as a juce::Result whose message says why.
 */
#include "project/ProjectFile.h"

#include "state/Encryption.h"
#include "state/Ids.h"
#include "state/ProgramData.h"
#include "state/SafeJson.h"
#include "state/SafeXml.h"
#include "state/WholeFileWrite.h"

#include <memory>

namespace
{
juce::Result fail (const juce::String& message)
{
    return juce::Result::fail (message);
}

// The framework's ZIP writer puts the seconds into the DOS time field without halving
// them, so anything past 31 s spills into the minutes. Handing it half the seconds gives
// the field it should hold (DOS time counts in steps of two seconds).
juce::Time forDosTime (juce::Time t)
{
    // For 45 seconds this subtracts 45 - 22 = 23 and leaves 22, which DOS time reads as 44. The
    // result stays within the same minute, and an odd second is lost.
    return t - juce::RelativeTime::seconds ((double) (t.getSeconds() - t.getSeconds() / 2));
}
} // namespace

juce::String ProjectFile::withCrLf (const juce::String& text)
{
    // Existing CR LF pairs are reduced to LF first; replacing LF directly would turn them into CR
    // CR LF. Running it twice gives the same text as once.
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
}

juce::Result ProjectFile::write (const juce::File& target, const juce::String& stateText, const Encryption& signer,
                                 juce::Time savedAt)
{
    if (target == juce::File())
        return fail ("No file was named.");

    if (target.isDirectory())
        return fail ("'" + target.getFullPathName() + "' is a folder.");

    if (! target.getParentDirectory().isDirectory())
        return fail ("The folder '" + target.getParentDirectory().getFullPathName() + "' does not exist.");

    auto text = withCrLf (stateText);
    // The signature covers the text with its final line ends, so nothing may change the text after
    // this line.
    text += signer.getHashFromStr (text);

    juce::MemoryOutputStream archive;
    {
        const auto utf8 = text.toUTF8();
        juce::ZipFile::Builder builder;
        // sizeInBytes() counts the terminating zero, which must stay out of the entry. The stream
        // keeps its own copy of the bytes, and the builder owns the stream.
        builder.addEntry (new juce::MemoryInputStream (utf8.getAddress(), utf8.sizeInBytes() - 1, true),
                          compressionLevel, entryName, forDosTime (savedAt));

        if (! builder.writeToStream (archive, nullptr))
            return fail ("The project could not be compressed.");
    }

    // Written beside the target, read back, and only then renamed over it: the old file
    // survives any failure, a disk that fills part-way included.
    WholeFileWrite file (target);

    // `out` lives only as long as this if statement, so the stream is closed before finish() below
    // reports on it.
    if (auto out = file.createStream (outputBufferSize))
        out->write (archive.getData(), archive.getDataSize());
    else
        return fail ("The folder '" + target.getParentDirectory().getFullPathName() + "' cannot be written to: "
                     + file.finish().getErrorMessage());

    if (const auto written = file.finish(); written.failed())
        return fail ("Writing the file failed: " + written.getErrorMessage());

    // Going through read() also applies its size limit, so a project too large to be opened again
    // is refused here, while the old file still exists.
    if (juce::String back; read (file.getTemporaryFile(), back).failed() || back != text)
        return fail ("The written file did not read back as the project.");

    if (const auto moved = file.moveOverTarget(); moved.failed())
        return fail ("The file '" + target.getFileName() + "' could not be replaced: " + moved.getErrorMessage());

    return juce::Result::ok();
}

juce::Result ProjectFile::read (const juce::File& file, juce::String& signedText)
{
    signedText.clear();

    if (! file.existsAsFile())
        return fail ("The file does not exist.");

    // A file that is no ZIP archive yields no entries, so the loop does not run and the last
    // message of this method is returned.
    juce::ZipFile zip (file);

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr || entry->filename != entryName)
            continue;

        if (entry->uncompressedSize > maxEntryBytes)
            return fail ("The project in the file is too large.");

        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));

        if (stream == nullptr)
            return fail ("The project in the file cannot be read.");

        // The sizes in the archive can lie, so the read itself is bounded too.
        juce::MemoryOutputStream bytes;

        // One byte more than allowed is requested so that an oversized entry shows: exactly
        // maxEntryBytes passes, one more fails. It also keeps the size below within an int.
        if (bytes.writeFromInputStream (*stream, maxEntryBytes + 1) > maxEntryBytes)
            return fail ("The project in the file is too large.");

        signedText = juce::String::createStringFromData (bytes.getData(), (int) bytes.getDataSize());
        return juce::Result::ok();
    }

    return fail ("The file is not a project file.");
}

juce::String ProjectFile::withoutSignature (const juce::String& signedText)
{
    const auto length = signedText.length();
    // Lengths count characters, not bytes: 1020 characters give the first 1000. The empty result
    // for a short text is then refused by readState.
    return length > Encryption::signatureLength ? signedText.substring (0, length - Encryption::signatureLength)
                                                : juce::String();
}

juce::Result ProjectFile::checkState (const juce::String& stateText)
{
    juce::ValueTree tree;
    juce::var model;
    // Runs the full parse into objects that are thrown away, so the check and the real load cannot
    // come to differ in what they accept.
    return readState (stateText, tree, model);
}

juce::Result ProjectFile::readState (const juce::String& stateText, juce::ValueTree& tree, juce::var& model)
{
    constexpr int maxElementDepth = 64;

    // JUCE's parser can recurse too deep or loop for ever on what the program never writes.
    if (const auto verdict = SafeXml::check (stateText, maxElementDepth); verdict == SafeXml::Verdict::tooDeep)
        return fail ("The project data is nested too deeply.");
    else if (verdict != SafeXml::Verdict::ok)
        return fail ("The project data is not readable: " + SafeXml::describe (verdict) + ".");

    juce::XmlDocument document (stateText);
    const auto xml = document.getDocumentElement();

    if (xml == nullptr)
        return fail ("The project data is not readable: " + document.getLastParseError());

    if (! xml->hasAttribute (id_data.toString()))
        return fail ("The file holds no project data.");

    juce::var parsedModel;

    if (const auto parsed = SafeJson::parse (xml->getStringAttribute (id_data.toString()), parsedModel); parsed.failed())
        return fail ("The project data is damaged: " + parsed.getErrorMessage());

    if (! ProgramData::isProjectModel (parsedModel))
        return fail ("The project does not hold 8 pages of 64 boxes.");

    // The outputs are set only here, after the last check that can fail; a new check belongs above
    // this line.
    tree = juce::ValueTree::fromXml (*xml);
    model = std::move (parsedModel);
    return juce::Result::ok();
}
