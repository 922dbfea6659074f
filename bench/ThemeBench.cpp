#include "ui/theme/ThemeDark.h"
#include "ui/theme/ThemeLight.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{

// What start-up pays: the registry builds the dark and then the light theme, once.
void BM_buildBothThemes (benchmark::State& state)
{
    // Themes live on the message thread; this thread becomes it for the run. A static would be
    // torn down after JUCE's own statics at exit.
    const juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        kv::ThemeDark dark;
        kv::ThemeLight light;
        benchmark::DoNotOptimize (&dark);
        benchmark::DoNotOptimize (&light);
    }
}

// What a themed button pays at every paint and mouse event.
void BM_buttonLookup (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    kv::ThemeLight theme;
    int variant = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (&theme.buttons[variant][variant % 5]);
        variant = (variant + 7) % 29;
    }
}

} // namespace

BENCHMARK (BM_buildBothThemes)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_buttonLookup);
