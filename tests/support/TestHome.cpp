#include "support/TestHome.h"

#include <cstdlib>

namespace velmor::test
{

namespace
{
    bool readVariable (const char* name, juce::String& value)
    {
        if (const char* v = std::getenv (name))
        {
            value = juce::String::fromUTF8 (v);
            return true;
        }

        return false;
    }

    void restoreVariable (const char* name, bool had, const juce::String& value)
    {
        if (had)
            ::setenv (name, value.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }
}

ScopedTempHome::ScopedTempHome()
{
    hadHome = readVariable ("HOME", previousHome);
    hadConfig = readVariable ("XDG_CONFIG_HOME", previousConfig);

    home = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("velmor-test-home", {}, false);
    home.createDirectory();
    getConfigDir().createDirectory();

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", getConfigDir().getFullPathName().toRawUTF8(), 1);
}

ScopedTempHome::~ScopedTempHome()
{
    restoreVariable ("HOME", hadHome, previousHome);
    restoreVariable ("XDG_CONFIG_HOME", hadConfig, previousConfig);

    // A test may have left a read-only folder behind: give write access back before deleting.
    for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories))
        entry.getFile().setReadOnly (false, false);

    home.setReadOnly (false, true);
    home.deleteRecursively();
}

} // namespace velmor::test
