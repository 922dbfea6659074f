#pragma once

#include <juce_core/juce_core.h>

/** Constant facts of the application. */
namespace AppInfo
{
    inline const juce::String name ("Velmor");
    inline const juce::String versionText ("1.2.0");
    constexpr int versionNumber = 1; // the major version, compared by the update check

    /** The maker's web site, used when the settings property "makerSite" is not set. */
    inline const juce::String defaultMakerSite ("https://velmor.app");

    /** The project file extension, with its dot. */
    inline const juce::String projectExtension (".vlm");
}
