#pragma once

#include <juce_core/juce_core.h>

namespace velmor::test
{

/** Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for its lifetime, then restores the
    previous values and deletes the folder. The test main holds one for the whole run, so no test
    ever touches the real home; a test that needs an untouched home makes its own. */
class ScopedTempHome
{
public:
    ScopedTempHome();
    ~ScopedTempHome();

    const juce::File& getHome() const noexcept { return home; }
    juce::File getConfigDir() const { return home.getChildFile (".config"); }

private:
    juce::File home;
    juce::String previousHome, previousConfig;
    bool hadHome = false, hadConfig = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempHome)
};

} // namespace velmor::test
