#pragma once

#include <juce_core/juce_core.h>

namespace velmor::test
{

/** A folder under the temporary directory, created with a unique name in one atomic step
    (mkdtemp), so test processes running in parallel never share one. Deleted with everything in
    it, read-only entries included, when the object goes. */
class ScopedTempFolder
{
public:
    explicit ScopedTempFolder (const juce::String& prefix = "velmor-test");
    ~ScopedTempFolder();

    const juce::File& getFolder() const noexcept { return folder; }
    const juce::File& get() const noexcept { return folder; }
    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempFolder)
};

using TempFolder = ScopedTempFolder;

/** Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for its lifetime, then restores the
    previous values and deletes the folder. The test main holds one for the whole run, so no test
    ever touches the real home; a test that needs an untouched home makes its own. */
class ScopedTempHome
{
public:
    ScopedTempHome();
    ~ScopedTempHome();

    const juce::File& getHome() const noexcept { return folder.getFolder(); }
    juce::File getConfigDir() const { return getHome().getChildFile (".config"); }

private:
    ScopedTempFolder folder { "velmor-test-home" };
    juce::String previousHome, previousConfig;
    bool hadHome = false, hadConfig = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempHome)
};

} // namespace velmor::test
