#pragma once

#include "ui/widgets/Button.h"
#include "ui/widgets/TextField.h"

#include <functional>

class ZBAudioProcessor;

/** The "About" dialog: name, version, build date and the credits of the icons the program
    draws. The text is built anew at every opening (refresh). Message thread. */
class AboutContent : public juce::Component
{
public:
    explicit AboutContent (ZBAudioProcessor&);
    ~AboutContent() override;

    /** Rebuilds aboutText. */
    void refresh();

    /** The about text for a version, the sandbox flag and a build date and time as the compiler
        gives them ("Apr  6 2026", "14:25:20"). */
    static juce::String makeAboutText (const juce::String& version, bool sandboxed,
                                       const juce::String& buildDate, const juce::String& buildTime);

    void paint (juce::Graphics&) override;
    void resized() override;

    ZBAudioProcessor& processor;
    std::function<void()> onClose;
    kv::Themes& themes;
    kv::Button closeBtn { 0 };
    juce::String version;
    juce::String aboutText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutContent)
};

/** A read-only text with a "Close" button, in a dialog whose title and size the caller gives
    (the report of files that failed to load). Message thread. */
class GenericTextContent : public juce::Component
{
public:
    GenericTextContent();
    ~GenericTextContent() override;

    /** Takes the title, the text and the dialog size of an opening. */
    void show (const juce::String& newTitle, const juce::String& text, int width, int height);

    void resized() override;

    juce::String title { "Info" };
    std::function<void()> onClose;
    kv::Themes& themes;
    kv::Button closeBtn { 0 };
    kv::TextField textField { 2 };
    float dialogWidth = 500.0f, dialogHeight = 400.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericTextContent)
};

/** A fixed example text in the colours of the theme that was current when it was built; the
    model of a dialog content. Message thread. */
class ExampleDialogContent : public juce::Component
{
public:
    ExampleDialogContent();
    ~ExampleDialogContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onClose;
    kv::Themes& themes;
    kv::Theme* theme;
    kv::Button closeBtn { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExampleDialogContent)
};
