#include "ui/theme/StyleMap.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace kv::ThemeThreadCheck
{

namespace
{
    void assertOffMessageThread()
    {
        // A theme is read and filled on the message thread only.
        jassertfalse;
    }

    std::atomic<Handler> handler { assertOffMessageThread };
}

void check() noexcept
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        handler.load()();
}

Handler setHandler (Handler newHandler) noexcept
{
    return handler.exchange (newHandler != nullptr ? newHandler : assertOffMessageThread);
}

} // namespace kv::ThemeThreadCheck
