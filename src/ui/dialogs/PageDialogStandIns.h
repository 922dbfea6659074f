#pragma once

#include "ui/widgets/Button.h"

#include <functional>

/** Stand-ins for the page editor's dialogs, "Convert Loop Tempo" and "Edit Box Content", until
    the page editor brings them: a note and a "Close" button. Message thread. */
class PageDialogStandIn : public juce::Component
{
public:
    explicit PageDialogStandIn (juce::String note);
    ~PageDialogStandIn() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onClose;
    juce::String note;
    kv::Button closeBtn { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageDialogStandIn)
};

struct ChangeTempoContent : PageDialogStandIn
{
    ChangeTempoContent() : PageDialogStandIn ("Converting loops to a tempo comes with the page editor.") {}
};

struct EditBoxContent : PageDialogStandIn
{
    EditBoxContent() : PageDialogStandIn ("Editing the selected boxes comes with the page editor.") {}
};
