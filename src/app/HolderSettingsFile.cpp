/*
 * Saves a JUCE properties file by building its XML text in memory and handing it to WholeFileWrite
 * in one piece. A change reaches propertyChanged(), which starts the delay, writes at once (delay
 * 0) or just leaves the change marked (negative delay); the timer and the destructor both end in
 * writeIfChanged(). The base class's needs-saving flag ties these together: only a write that
 * succeeded clears it.
 */
#include "app/HolderSettingsFile.h"

#include "state/WholeFileWrite.h"

namespace
{
juce::PropertiesFile::Options withoutOwnSaves (juce::PropertiesFile::Options options)
{
    // The base destructor saves too; with this set, its save returns without touching the file.
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
}

void logFailure (const juce::File& file, const juce::Result& result)
{
    if (result.failed())
        juce::Logger::writeToLog ("The settings could not be saved to " + file.getFullPathName() + ": "
                                  + result.getErrorMessage());
}
} // namespace

HolderSettingsFile::HolderSettingsFile (const juce::File& settingsFile, const Options& settingsOptions)
    : juce::PropertiesFile (settingsFile, withoutOwnSaves (settingsOptions)),
      millisecondsBeforeSaving (settingsOptions.millisecondsBeforeSaving)
{
}

HolderSettingsFile::~HolderSettingsFile()
{
    delay.stopTimer();
    logFailure (getFile(), writeIfChanged());
}

juce::String HolderSettingsFile::createText()
{
    // JUCE's XML form: a value that reads as XML is kept as an element, any other as text.
    juce::XmlElement document ("PROPERTIES");
    const juce::ScopedLock sl (getLock());
    const auto& values = getAllProperties();

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement ("VALUE");
        element->setAttribute ("name", values.getAllKeys()[i]);

        if (auto xml = juce::parseXML (values.getAllValues()[i]))
            element->addChildElement (xml.release());
        else
            element->setAttribute ("val", values.getAllValues()[i]);
    }

    return document.toString();
}

juce::Result HolderSettingsFile::write()
{
    // The lock is re-entrant, so createText() can take it again while it is held here.
    const juce::ScopedLock sl (getLock());
    delay.stopTimer();

    const auto& target = getFile();

    if (target == juce::File() || target.isDirectory())
        return juce::Result::fail ("No settings file can be written at '" + target.getFullPathName() + "'.");

    if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
        return made;

    const auto text = createText();
    const auto utf8 = text.toUTF8();
    // sizeInBytes() counts the closing zero, which must stay out of the file: "abc" gives 4, and 3
    // bytes are written.
    const auto written = WholeFileWrite (target).writeAndCommit (utf8.getAddress(), utf8.sizeInBytes() - 1);

    if (written.wasOk())
        setNeedsToBeSaved (false);

    return written;
}

juce::Result HolderSettingsFile::writeIfChanged()
{
    return needsToBeSaved() ? write() : juce::Result::ok();
}

void HolderSettingsFile::propertyChanged()
{
    juce::PropertiesFile::propertyChanged();

    // Each change restarts the countdown: with 2000 ms, changes at 0 and 1500 ms give one write at
    // 3500 ms.
    if (millisecondsBeforeSaving > 0)
        delay.startTimer (millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        logFailure (getFile(), writeIfChanged());
}

void HolderSettingsFile::Delay::timerCallback()
{
    // JUCE timers repeat until stopped.
    stopTimer();
    logFailure (owner.getFile(), owner.writeIfChanged());
}
