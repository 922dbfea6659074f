#pragma once

#include "ui/widgets/KvGraphics.h"

namespace kv
{

/** A background surface: a rounded face inside a rounded rim, from a PanelProps record. */
class Panel : public juce::Component, public KvGraphics
{
public:
    explicit Panel (Theme::PanelVariant variant);

    /** Takes the record again when the theme changed since the last refresh. */
    void updateThemeIfNeeded();

    /** Uses the record of another variant from now on. */
    void setVariant (Theme::PanelVariant newVariant);

    void paint (juce::Graphics&) override;
    void resized() override {}

    juce::int32 lastThemeId = 0;
    Themes* themes;
    Theme::PanelVariant variant;
    const Theme::PanelProps* props;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace kv
