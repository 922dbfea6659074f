/*
 * Lets the user pick a render format and, for MP3 alone, a bit rate. refresh() loads both from the
 * settings and replaces unknown values with the defaults; after that the combos' callbacks keep
 * format and bitrate current. Render stores the two and passes them to onRender, while Cancel only
 * calls onClose. The bit rate combo and its label both depend on format, so they appear and vanish
 * together.
 */
#include "ui/dialogs/RenderContent.h"

#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/dialogs/DialogContent.h"

#include <algorithm>

RenderContent::RenderContent (ZBAudioProcessor& p)
    : processor (p), settings (p.settings), themes (kv::Themes::getInstance())
{
    // The rate itself is the item's value, so the combo's callback delivers kbit/s with no lookup.
    for (auto rate : bitrates)
        bitrateCombo.addItem (juce::String (rate) + " kbps", rate);

    bitrateCombo.selectItem (bitrate, false);
    cancelBtn.setText ("Cancel");
    renderBtn.setText ("Render");

    initFormatCombo();
    initBitrateCombo();
    initActionButtons();

    for (auto* child : std::initializer_list<juce::Component*> { &formatCombo, &bitrateCombo, &cancelBtn, &renderBtn })
        addAndMakeVisible (child);
}

RenderContent::~RenderContent() = default;

juce::String RenderContent::formatText (int formatNumber)
{
    return formatNumber == 1 ? "WAV" : formatNumber == 2 ? "AIF" : "MP3";
}

void RenderContent::initFormatCombo()
{
    formatCombo.onChange = [this] (int value, juce::String) { showFormat (value); };
}

void RenderContent::initBitrateCombo()
{
    bitrateCombo.onChange = [this] (int value, juce::String) { bitrate = value; };
}

void RenderContent::initActionButtons()
{
    cancelBtn.onClick = [this] {
        if (onClose)
            onClose();
    };

    renderBtn.onClick = [this] {
        // Stored before onRender runs, so the choices are kept whatever the callback does, and the
        // next refresh() starts from them.
        settings.setProperty (id_renderFormat, format, nullptr);
        settings.setProperty (id_renderBitrate, bitrate, nullptr);

        // The bit rate is passed for WAV and AIF too, although the dialog shows it only for MP3.
        if (onRender)
            onRender (formatText (format), bitrate);
    };
}

void RenderContent::showFormat (int formatNumber)
{
    format = formatNumber;
    bitrateCombo.setVisible (format == 3);
    repaint();
}

void RenderContent::refresh()
{
    formatCombo.clearItems();
    formatCombo.clearSelection();

    for (int number = 1; number <= 3; ++number)
        formatCombo.addItem (formatText (number), number);

    // A stored value the dialog does not offer would render something the user cannot see.
    const int storedFormat = SafeJson::toInt (settings.getProperty (id_renderFormat, defaultFormat));
    const int storedBitrate = SafeJson::toInt (settings.getProperty (id_renderBitrate, defaultBitrate));
    const bool knownBitrate = std::find (std::begin (bitrates), std::end (bitrates), storedBitrate) != std::end (bitrates);

    // Subtracting 1 maps the formats 1 to 3 onto 0 to 2: a stored 3 gives 2 and is kept, while 0
    // gives -1 and 4 gives 3, and both fall back to WAV.
    formatCombo.selectItem (juce::isPositiveAndNotGreaterThan (storedFormat - 1, 2) ? storedFormat : defaultFormat, false);
    bitrate = knownBitrate ? storedBitrate : defaultBitrate;
    bitrateCombo.selectItem (bitrate, false);
    // Brings format and the bit rate combo's visibility in line with the selection just made.
    showFormat (formatCombo.selectedValue);

    const auto rate = processor.samplePlayer.sampleLoader.outputSampleRate.load();
    // 44100 becomes "44.1 kHz" and 48000 becomes "48.0 kHz". The text is made only here, so a rate
    // that changes while the dialog is open shows at the next refresh().
    sampleRateText = juce::String (rate / 1000.0, 1) + " kHz";
    repaint();
}

void RenderContent::paint (juce::Graphics& g)
{
    DialogContent::paintBackground (g, getLocalBounds());
    DialogContent::drawLabel (g, "Sample Rate:", { 15, 15, 100, 25 });
    DialogContent::drawLabel (g, sampleRateText, { 120, 15, 120, 25 });
    DialogContent::drawLabel (g, "Format:", { 15, 50, 100, 25 });

    if (format == 3)
        DialogContent::drawLabel (g, "Bitrate:", { 15, 85, 100, 25 });
}

void RenderContent::resized()
{
    formatCombo.setBounds (120, 50, 120, DialogContent::selectHeight (formatCombo));
    bitrateCombo.setBounds (120, 85, 120, DialogContent::selectHeight (bitrateCombo));

    const int h = DialogContent::buttonHeight (cancelBtn);
    const int y = getHeight() - h - 8;
    // Placed from the right edge: at a width of 265, Cancel spans 80 to 160 and Render 170 to 250.
    cancelBtn.setBounds (getWidth() - 185, y, 80, h);
    renderBtn.setBounds (getWidth() - 95, y, 80, h);
}
