/*
 * Redirects the process's home folders to a temporary one and undoes it on destruction.
 * Environment variables are shared by the whole process, so nested homes must end in the reverse
 * order of their creation for each to restore what it found.
 */
#include "support/TestHome.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace velmor::test
{

namespace
{
    // Reports presence apart from the value, so restoreVariable can tell a variable set to empty
    // text from one that was unset.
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

    juce::File makeUniqueFolder (const juce::String& prefix)
    {
        // Not juce::File::getSpecialLocation: it may be called before JUCE is initialised.
        const char* tmp = std::getenv ("TMPDIR");
        // A relative or empty TMPDIR falls back to /tmp.
        juce::String base = (tmp != nullptr && *tmp == '/') ? juce::String::fromUTF8 (tmp) : juce::String ("/tmp");

        // mkdtemp overwrites the six X characters in place, which is why the pattern is a mutable
        // std::string.
        auto pattern = (base.trimCharactersAtEnd ("/") + "/" + prefix + ".XXXXXX").toStdString();

        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary folder under " + base.toStdString());

        return juce::File (juce::String::fromUTF8 (pattern.c_str()));
    }
}

ScopedTempFolder::ScopedTempFolder (const juce::String& prefix)
    : folder (makeUniqueFolder (prefix))
{
}

ScopedTempFolder::~ScopedTempFolder()
{
    // A test may have left a read-only folder behind: give write access back before deleting.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        entry.getFile().setReadOnly (false, false);

    // The iteration above yields the contents but not the folder itself.
    folder.setReadOnly (false, true);
    folder.deleteRecursively();
}

ScopedTempHome::ScopedTempHome()
{
    // Read before setenv below replaces them.
    hadHome = readVariable ("HOME", previousHome);
    hadConfig = readVariable ("XDG_CONFIG_HOME", previousConfig);

    getConfigDir().createDirectory();

    ::setenv ("HOME", getHome().getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", getConfigDir().getFullPathName().toRawUTF8(), 1);
}

ScopedTempHome::~ScopedTempHome()
{
    // Runs before the folder member is destroyed, so the variables stop naming the folder before
    // it is deleted.
    restoreVariable ("HOME", hadHome, previousHome);
    restoreVariable ("XDG_CONFIG_HOME", hadConfig, previousConfig);
}

} // namespace velmor::test
