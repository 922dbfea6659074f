// What the loop and sample editors do until they are wired to their timer, waveform panel,
// spectrum and file import: each function leaves this file for its own when it is. The stand-ins
// keep the panels usable: Apply stores and reloads, the buttons follow the voice, the panel
// draws its background and labels.

#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "ui/boxes/LoopBoxEditor.h"
#include "ui/boxes/SampleBoxEditor.h"
#include "ui/main/GridServices.h"

namespace
{
// Draws what both editors share at fixed pixel positions. It has to run first in paint: fillAll
// covers the whole panel and would wipe out labels drawn before it.
void paintBackground (juce::Graphics& g, const juce::Component& panel, int boxId)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();
    const auto w = (float) panel.getWidth(), h = (float) panel.getHeight();

    g.fillAll (theme.panelBackgroundColour);
    g.setColour (theme.sectionFillColour);
    // The half-pixel offsets put the one-pixel border on pixel centres, which keeps it sharp. For
    // a height of 600 the fill runs from y 30.5 to 586.5 and the border ends at 586.
    g.fillRoundedRectangle (0.5f, 30.5f, w - 1.0f, h - 44.0f, 6.0f);
    g.setColour (theme.sectionBorderColour);
    g.drawRoundedRectangle (0.5f, 30.5f, w - 1.5f, h - 44.5f, 6.0f, 1.0f);
    g.setColour (theme.textColour);
    g.setFont (theme.fontRegular.withHeight (13.6f));
    g.drawText ("Box ID: " + juce::String (boxId), 10, 584, panel.getWidth(), 30, juce::Justification::centredLeft, true);

    g.setColour (theme.waveformBackgroundColour);
    g.fillRect (15, 69, panel.getWidth() - 30, 136);
    g.setColour (theme.waveformColour);
    g.drawText ("No File Loaded", 15, 69, panel.getWidth() - 30, 136, juce::Justification::centred, false);
}

void paintLabels (juce::Graphics& g, std::initializer_list<std::tuple<int, int, int, const char*>> labels)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();
    g.setColour (theme.textColour);
    g.setFont (theme.fontRegular.withHeight (13.6f));

    // A row number stands for a y position: row 0 is at 235, row 3 at 235 + 3 * 28 = 319. Boxes 25
    // pixels high leave 3 pixels free between rows.
    for (const auto& [x, row, width, text] : labels)
        g.drawText (text, x, 235 + row * 28, width, 25, juce::Justification::centredLeft, true);
}

void paintHeading (juce::Graphics& g)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();
    g.setColour (theme.hintTextColour);
    g.setFont (theme.fontBold.withHeight (16.0f));
    g.drawText ("D S P", 200, 480, 60, 25, juce::Justification::centred, false);
}

void followVoice (SoundBoxPanel& panel, ZBAudioProcessor& processor, int boxId)
{
    const bool sounding = processor.samplePlayer.voiceInfo (boxId).sounding;

    // isPlaying remembers what the buttons show, so the timers can call this at each tick while
    // visibility is touched only when the voice starts or stops. Both buttons switch together, so
    // Play and Stop swap places.
    if (sounding != panel.isPlaying)
    {
        panel.isPlaying = sounding;
        panel.playBtn.setVisible (! sounding);
        panel.stopBtn.setVisible (sounding);
    }
}
}

//==============================================================================
void SoundBoxPanel::applyFilters (bool)
{
    const auto& s = dsp;
    // A control that is switched off is written as an empty var instead of its knob value, so
    // "off" stays distinct from a number such as 0.
    writeBoth (id_hpf, s.hpfOn ? juce::var (s.hpf) : juce::var());
    writeBoth (id_lpf, s.lpfOn ? juce::var (s.lpf) : juce::var());
    writeBoth (id_tempoRatio, s.tempoOn ? juce::var (s.tempoRatio) : juce::var());
    writeBoth (id_transpose, s.transposeOn ? juce::var ((double) s.transpose) : juce::var());

    // The settings just written become the reference copy, and nothing counts as unapplied until
    // dspDirty is set again.
    appliedDsp = dsp;
    dspDirty = false;
    disableDSPButtons();
    // The reload comes last, after the new values are written. Its result arms reloadPending,
    // which the editors' timers clear once the loader is idle.
    reloadPending = loader.reloadBox (boxObject, false);
}

void LoopBoxEditor::applyFilters (bool reload)
{
    // Written before the base class call, because that call ends by asking for the reload. With
    // tempo off the box gets the source's own bpm.
    writeBoth (id_bpm, kv::roundHalfAway (dsp.tempoOn ? bpm : sourceBpm));
    SoundBoxPanel::applyFilters (reload);
}

void SoundBoxPanel::setDspEnabled (bool enabled)
{
    // stopBtn is left out, so disabling the panel does not take away the means to stop a voice.
    for (auto* knob : { &hiPassKnob, &loPassKnob, &tempoKnob, &transposeKnob, &transposeFineKnob })
        knob->setEnabled (enabled);

    playBtn.setEnabled (enabled);
}

void SoundBoxPanel::updateFrequencyChart() {}

void SoundBoxPanel::handleOpenBtn (bool) {}

void SoundBoxPanel::reloadThumb() {}

//==============================================================================
void LoopBoxEditor::handlePlayBtn()
{
    // With unapplied DSP edits a click stores them and asks for a reload; playSample is reached
    // only when dspDirty is clear.
    if (dspDirty)
    {
        playAfterReload = true;
        applyFilters (true);
        return;
    }

    processor.samplePlayer.playSample (boxId, 127, 0, 0, 0, loop);
}

void LoopBoxEditor::timerCallback()
{
    followVoice (*this, processor, boxId);

    if (reloadPending && ! loader.isBusy())
        reloadPending = false;
}

void LoopBoxEditor::paint (juce::Graphics& g)
{
    paintBackground (g, *this, boxId);
    paintLabels (g, { { 15, 0, 100, "Name:" }, { 15, 1, 100, "Icon:" }, { 15, 2, 100, "Color:" },
                      { 15, 3, 100, "Outputs:" }, { 15, 4, 100, "Instr. type:" }, { 15, 5, 120, "Original Tempo:" },
                      { 272, 3, 110, "Key:" }, { 272, 4, 110, "Group No:" }, { 272, 5, 110, "Duration [bars]:" } });
}

void LoopBoxEditor::paintOverChildren (juce::Graphics& g)
{
    // Runs after the children are painted, so the heading stays on top of a child that overlaps
    // it.
    paintHeading (g);
}

void LoopBoxEditor::mouseDown (const juce::MouseEvent&) {}

void SampleBoxEditor::timerCallback()
{
    followVoice (*this, processor, boxId);

    if (reloadPending && ! loader.isBusy())
    {
        reloadPending = false;

        // Starting waits until the loader is idle. The exchange clears the flag before playClicked
        // runs, so one request gives one start, and a request made during that call is kept for a
        // later tick.
        if (std::exchange (playAfterReload, false))
            playClicked();
    }
}

void SampleBoxEditor::paint (juce::Graphics& g)
{
    paintBackground (g, *this, boxId);
    paintLabels (g, { { 15, 0, 70, "Name: " }, { 15, 1, 100, "Icon:" }, { 15, 2, 100, "Color:" },
                      { 15, 3, 100, "Outputs:" }, { 15, 4, 100, "Instr. type:" }, { 15, 5, 90, "Choke samples:" },
                      { 272, 3, 110, "Key:" } });
}

void SampleBoxEditor::paintOverChildren (juce::Graphics& g)
{
    paintHeading (g);
}

void SampleBoxEditor::mouseDown (const juce::MouseEvent&) {}
