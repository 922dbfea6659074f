/*
 * Builds the controls shared by the sample and loop panels, fills them from the box's stored keys
 * and carries the user's changes back. Name, colour, volume and similar settings are written as
 * soon as they change, while filters, tempo and transpose collect in dsp, marked by dspDirty,
 * until they are applied, cancelled or the box is left. appliedDsp holds the state that Cancel
 * returns to. The handlers act only while initialised is set, which leaveBox clears together with
 * boxObject. Most changes go both to the box and to lastObject.
 */
#include "ui/boxes/SoundBoxPanel.h"

#include "analysis/Instruments.h"
#include "analysis/KeyScale.h"
#include "app/PluginProcessor.h"
#include "samples/DecodeLimits.h"
#include "samples/MetadataWriter.h"
#include "samples/SampleTools.h"
#include "state/Ids.h"
#include "ui/boxes/BoxPanelParts.h"
#include "ui/main/GridServices.h"
#include "ui/main/PadFileDrop.h"
#include "ui/resources/GridColors.h"
#include "ui/resources/IconIds.h"

#include <cmath>

namespace
{
// Indices into GridColors::colors, in the order the picker gets them. The index itself is the
// item's value, so reordering this list does not change the value of a colour, but each entry must
// be a valid index.
const int colourChoices[] { 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 22, 16, 17, 19 };
}

SoundBoxPanel::SoundBoxPanel (ZBAudioProcessor& p, GridLoader& l, bool loopPanel)
    : filtersChart (p),
      processor (p),
      context (p.context),
      loader (l),
      isLoop (loopPanel)
{
    // An opaque component must paint its whole area, since JUCE does not draw the parent behind
    // it.
    setOpaque (true);
    setWantsKeyboardFocus (true);

    // The desktop's opener is started directly: no shell ever sees the path.
    startProcess = [this] (const juce::StringArray& command)
    {
        // The previous opener is reaped when it has ended; it is never killed.
        if (externalApp != nullptr)
            externalApp->isRunning();

        externalApp = std::make_unique<juce::ChildProcess>();
        // Stream flags 0 ask for neither the output nor the error stream of the opener, as nothing
        // here reads them.
        return externalApp->start (command, 0);
    };

    wirePlayback();
}

SoundBoxPanel::~SoundBoxPanel()
{
    // No timer callback may run once the members start to go.
    stopTimer();
}

//==============================================================================
void SoundBoxPanel::add (juce::Component& child, bool visible)
{
    // addChildComponent leaves visibility alone, so the flag set here decides. The stop button is
    // added hidden, as it shares its place with the play button.
    child.setVisible (visible);
    addChildComponent (child);
}

void SoundBoxPanel::initSoundPanel()
{
    add (soundPanel);
}

void SoundBoxPanel::initNameField()
{
    nameField.onTextChange = [this] (const juce::String&) { nameTyped(); };
    add (nameField);
}

void SoundBoxPanel::initFilePathField()
{
    filePathField.editor.setReadOnly (true);
    add (filePathField);
}

void SoundBoxPanel::initOpenFileBtn (const juce::String& tooltip)
{
    openFileBtn.setTooltip (tooltip);
    openFileBtn.setIcon (kv::Icon::openFile);
    // The button stays wired while no box is shown, so the click itself checks that there is one
    // to act on.
    openFileBtn.onClick = [this] { if (initialised) handleOpenBtn (false); };
    add (openFileBtn);
}

void SoundBoxPanel::initOpenFolderBtn (const juce::String& tooltip)
{
    openFolderBtn.setTooltip (tooltip);
    openFolderBtn.setIcon (kv::Icon::openFolder);
    openFolderBtn.onClick = [this] { if (initialised) handleOpenBtn (true); };
    add (openFolderBtn);
}

void SoundBoxPanel::initConvertBtn (const juce::String& tooltip, int iconId, std::function<void()> action)
{
    convertBtn.setTooltip (tooltip);
    convertBtn.setIcon (iconId);
    // The action is called without a test for emptiness, unlike in initDbgBtn, so callers must
    // pass a callable one.
    convertBtn.onClick = [this, action = std::move (action)] { if (initialised) action(); };
    add (convertBtn);
}

void SoundBoxPanel::initOpenExternalEditorBtn()
{
    openExternalBtn.setTooltip ("Open in external app (system default)");
    openExternalBtn.setIcon (kv::Icon::openInExternalEditor);
    openExternalBtn.setIconSize (12.0f);
    openExternalBtn.onClick = [this] { openExternalClicked(); };
    add (openExternalBtn);
}

void SoundBoxPanel::initSaveMetaBtn()
{
    saveMetaBtn.setTooltip ("Save metadata to audio file");
    saveMetaBtn.setIcon (kv::Icon::saveMetadata);
    saveMetaBtn.onClick = [this] { saveMetaClicked(); };
    add (saveMetaBtn);
}

void SoundBoxPanel::initInstrumentTypeCombo()
{
    instrumentCombo.setTooltip ("Instrument type");
    instrumentCombo.maxPopupWidth = 200.0f;

    for (const auto& instrument : instrumentNames)
        instrumentCombo.addItem (instrument.name, instrument.code);

    instrumentCombo.selectItem (0, false);
    // The handler is attached after the first selection, so setting up the combo cannot write an
    // instrument.
    instrumentCombo.onChange = [this] (int code, const juce::String&) { instrumentChosen (code); };
    add (instrumentCombo);
}

void SoundBoxPanel::initKeyScaleCombo()
{
    keyCombo.setTooltip ("Key / Scale");
    keyCombo.maxPopupWidth = 260.0f;
    // Value 0 stands for no key; keyChosen removes the stored key for it instead of writing 0.
    keyCombo.addItem ("-", 0);

    for (const auto& key : keyScaleNames)
        keyCombo.addItem (key.text, (int) key.value);

    keyCombo.selectItem (0, false);
    keyCombo.onChange = [this] (int key, const juce::String&) { keyChosen (key); };
    add (keyCombo);
}

void SoundBoxPanel::initClearBoxBtn()
{
    clearBoxBtn.setTooltip ("Clear box");
    clearBoxBtn.setIcon (kv::Icon::deleteIcon);
    clearBoxBtn.onClick = [this] { clearBoxClicked(); };
    add (clearBoxBtn);
}

void SoundBoxPanel::initPlayBtn (const juce::String& tooltip, std::function<void()> action)
{
    playBtn.setTooltip (tooltip);
    playBtn.setText ({});
    playBtn.setIcon (kv::Icon::play);
    playBtn.onClick = [this, action = std::move (action)] { if (initialised) action(); };
    add (playBtn);
}

void SoundBoxPanel::initStopBtn (const juce::String& tooltip, std::function<void()> action)
{
    stopBtn.setTooltip (tooltip);
    stopBtn.setText ({});
    stopBtn.setIcon (kv::Icon::stop);
    stopBtn.onClick = [this, action = std::move (action)] { if (initialised) action(); };
    add (stopBtn, false);
}

void SoundBoxPanel::initIconPicker()
{
    iconPicker.setTooltip ("Icon picker");

    for (const auto id : context.boxIcons)
        iconPicker.popup.addItem (id);

    iconPicker.select (0, false);
    iconPicker.onChange = [this] (int value, juce::Path, juce::String) { iconChosen (value); };
    add (iconPicker);
}

void SoundBoxPanel::initColourPicker()
{
    colourPicker.setTooltip ("Colour picker");

    for (const auto index : colourChoices)
    {
        const auto& entry = kv::GridColors::colors[(size_t) index];
        colourPicker.grid.addItem (index, entry.argb, entry.name);
    }

    colourPicker.onChange = [this] (int value, juce::Colour, juce::String) { colourChosen (value); };
    add (colourPicker);
}

void SoundBoxPanel::initOutCombo()
{
    outCombo.setTooltip ("Audio output channels");
    outCombo.maxPopupWidth = 160.0f;
    // Filling the list also clears the selection, so the first pair is selected afterwards.
    updateOutCombo();
    outCombo.selectItem (0, false);
    outCombo.onChange = [this] (int pair, const juce::String&) { outputChosen (pair); };
    add (outCombo);
}

void SoundBoxPanel::initVolKnob()
{
    volKnob.label = "Vol";
    volKnob.setUpVolume ("Volume");
    volKnob.setValue (vol);
    volKnob.onChange = [this] (int v) { volumeChanged (v); };
    add (volKnob);
}

void SoundBoxPanel::initPanKnob()
{
    panKnob.label = "Pan";
    panKnob.setTooltip ("Pan");
    panKnob.suffix = "%";
    panKnob.minValue = -100;
    panKnob.maxValue = 100;
    panKnob.defaultValue = 0;
    panKnob.centredArc = true;
    panKnob.calcSizes();
    panKnob.setValue (pan);
    panKnob.onChange = [this] (int v) { panChanged (v); };
    add (panKnob);
}

namespace
{
// Sets up a 20 to 20000 Hz knob. resetValue is what the knob returns to, value is what it shows
// first. It starts switched off, because a filter counts as on only when the box has its key,
// which readSoundKeys finds out.
void setUpFilterKnob (kv::Knob& knob, const juce::String& label, const juce::String& tooltip, int resetValue, int value)
{
    knob.label = label;
    knob.setTooltip (tooltip);
    knob.suffix = "Hz";
    knob.logarithmic = true;
    knob.kiloFormat = true;
    knob.hasSwitch = true;
    knob.minValue = 20;
    knob.maxValue = 20000;
    knob.defaultValue = resetValue;
    knob.calcSizes();
    knob.setValue (value);
    knob.setOff (true);
}

// Covers plus and minus range around 0. The fine knob gets no switch of its own; its off state
// follows the pitch knob in transposeSwitched.
void setUpTransposeKnob (kv::Knob& knob, const juce::String& label, const juce::String& tooltip, int range, bool withSwitch)
{
    knob.label = label;
    knob.setTooltip (tooltip);
    knob.showPlus = true;
    knob.hasSwitch = withSwitch;
    knob.minValue = -range;
    knob.maxValue = range;
    knob.defaultValue = 0;
    knob.calcSizes();
    knob.setValue (0);
    knob.setOff (true);
}
}

void SoundBoxPanel::initHiPassKnob()
{
    // The reset value 640 is also the cutoff readSoundKeys falls back to for a box without a high
    // pass key; keep the two in step.
    setUpFilterKnob (hiPassKnob, "Hi Pass", "High pass filter", 640, dsp.hpf);
    hiPassKnob.onChange = [this] (int v) { filterChanged (true, v); };
    hiPassKnob.onSwitch = [this] { filterSwitched (true); };
    add (hiPassKnob);
}

void SoundBoxPanel::initLoPassKnob (int resetValue)
{
    setUpFilterKnob (loPassKnob, "Lo Pass", "Low pass filter", resetValue, dsp.lpf);
    loPassKnob.onChange = [this] (int v) { filterChanged (false, v); };
    loPassKnob.onSwitch = [this] { filterSwitched (false); };
    add (loPassKnob);
}

// The knob holds a plain number from 50 to 200 whose meaning depends on the panel: tempoKnobValue
// turns a ratio into it and takeTempoKnob takes it back.
void SoundBoxPanel::initTempoChangeKnob (const juce::String& unit, int resetValue)
{
    tempoKnob.label = "Tempo";
    tempoKnob.setTooltip ("Tempo change");
    tempoKnob.suffix = unit;
    tempoKnob.hasSwitch = true;
    tempoKnob.minValue = 50;
    tempoKnob.maxValue = 200;
    tempoKnob.defaultValue = resetValue;
    tempoKnob.calcSizes();
    tempoKnob.setValue (resetValue);
    tempoKnob.setOff (true);
    tempoKnob.onChange = [this] (int v) { tempoChanged (v); };
    tempoKnob.onSwitch = [this] { tempoSwitched(); };
    add (tempoKnob);
}

void SoundBoxPanel::initTransposeKnob()
{
    setUpTransposeKnob (transposeKnob, "Pitch", "Transpose in semitones", 12, true);
    // The passed value is ignored because transposeChanged adds up both the pitch and the fine
    // knob.
    transposeKnob.onChange = [this] (int) { transposeChanged(); };
    transposeKnob.onSwitch = [this] { transposeSwitched(); };
    add (transposeKnob);
}

void SoundBoxPanel::initTransposeFineKnob()
{
    setUpTransposeKnob (transposeFineKnob, "Fine Tune", "Fine tune transpose", 50, false);
    transposeFineKnob.onChange = [this] (int) { transposeChanged(); };
    add (transposeFineKnob);
}

void SoundBoxPanel::initFiltersChart()
{
    add (filtersChart);
}

void SoundBoxPanel::initApplyFiltersBtn()
{
    applyFiltersBtn.setTooltip ("Apply filters");
    applyFiltersBtn.setText ("Apply");
    applyFiltersBtn.setDisabled (true);
    applyFiltersBtn.onClick = [this]
    {
        if (! initialised)
            return;

        // Settings are applied before the loop panel's frequency chart is updated, so the chart
        // comes after the change.
        applyFilters (true);

        if (isLoop)
            updateFrequencyChart();
    };
    add (applyFiltersBtn);
}

void SoundBoxPanel::initCancelFiltersBtn()
{
    cancelFiltersBtn.setTooltip ("Revert changes");
    cancelFiltersBtn.setText ("Cancel");
    cancelFiltersBtn.setDisabled (true);
    cancelFiltersBtn.onClick = [this] { if (initialised) cancelFilters(); };
    add (cancelFiltersBtn);
}

// Takes the struct by value so that its callbacks can be moved into the buttons. The sound panel
// has to be added first: later children lie in front of it, and resized places the filter buttons
// and knobs over its area.
void SoundBoxPanel::initFirstControls (FirstControls c)
{
    initSoundPanel();
    initNameField();
    initOpenFileBtn (c.openFileTip);
    initOpenFolderBtn (c.openFolderTip);
    initConvertBtn (c.convertTip, c.convertIcon, std::move (c.convert));
    initOpenExternalEditorBtn();
    initSaveMetaBtn();
    initInstrumentTypeCombo();
    initKeyScaleCombo();
    initClearBoxBtn();
    initPlayBtn (c.playTip, std::move (c.play));
    initStopBtn (c.stopTip, std::move (c.stop));
}

void SoundBoxPanel::initSoundSection (const juce::String& tempoUnit, int tempoReset, const juce::String& debug1Tip,
                                      const juce::String& debug3Tip)
{
    initHiPassKnob();
    initLoPassKnob (20000);
    initTempoChangeKnob (tempoUnit, tempoReset);
    initTransposeKnob();
    initTransposeFineKnob();
    initFiltersChart();
    initApplyFiltersBtn();
    initCancelFiltersBtn();
    // The developer row: the name analyser's and the tag readers' tests show nothing, so the
    // first and third buttons do nothing here.
    initDbgBtn (dbg1Btn, debug1Tip, (int) kv::Icon::debug, {});
    // boxId is read at the click, not here, so the button follows the box shown at that time.
    initDbgBtn (dbg2Btn, "Sample debug", (int) kv::Icon::debug, [this] { processor.samplePlayer.debugSample (boxId); });
    initDbgBtn (dbg3Btn, debug3Tip, (int) kv::Icon::debug, {});
    initDbgBtn (dbg4Btn, "Debug box", (int) kv::Icon::exportIcon, [this] { BoxPanelParts::showAsJson (context, boxObject); });
}

void SoundBoxPanel::initDbgBtn (kv::Button& button, const juce::String& tooltip, int iconId, std::function<void()> action)
{
    button.setTooltip (tooltip);
    button.setIcon (iconId);
    // An empty action is allowed and makes the button do nothing.
    button.onClick = [this, action = std::move (action)] { if (initialised && action) action(); };
    add (button);
}

// Sets only the looks of the checkbox. The click handler is left to the caller, which can pass the
// button to toggleSetting.
void SoundBoxPanel::initCheckbox (kv::Button& box, const juce::String& label, const juce::String& tooltip)
{
    box.setText (label);
    box.setTooltip (tooltip);
    box.setOnIcon (kv::Icon::checkboxOn);
    box.setOffIcon (kv::Icon::checkboxOff);
    add (box);
}

//==============================================================================
int SoundBoxPanel::availablePairs() const
{
    // Integer division drops an unpaired last channel: 5 channels give 2 pairs.
    return processor.samplePlayer.outputChannels / 2;
}

// Lists all numOutputPairs pairs and marks those the device lacks with "!". With 2 output
// channels, value 0 reads "1 / 2" and value 1 reads "3 / 4 !". The selection is lost here, so the
// caller must select again.
void SoundBoxPanel::updateOutCombo()
{
    outCombo.clearItems();
    outCombo.clearSelection();
    const int available = availablePairs();

    for (int i = 0; i < numOutputPairs; ++i)
        outCombo.addItem (juce::String (2 * i + 1) + " / " + juce::String (2 * i + 2) + (i >= available ? " !" : ""), i);
}

std::pair<int, int> SoundBoxPanel::transposeKnobValues (float transpose)
{
    const int semitones = kv::roundHalfAway (transpose);
    return { semitones, kv::roundHalfAway ((transpose - (float) semitones) * 100.0f) };
}

float SoundBoxPanel::fineTranspose (int cents)
{
    if (cents == 50)
        return 0.499f;

    if (cents == -50)
        return -0.499f;

    return (float) cents / 100.0f;
}

// Swaps the old key's text in a name for the new one. If the texts were "Am" and "C", "Pad Am"
// would become "Pad C". Should the new key have no text, a single space takes the place of the old
// text and is trimmed at the end, leaving "Pad". A name that does not contain the old text is
// returned unchanged, and a changed one is cut to maxNameLength.
juce::String SoundBoxPanel::renameForKey (const juce::String& name, int oldKey, int newKey)
{
    const auto oldText = KeyScaleToString ((KeyScale) oldKey);

    // Without an old key text the search would be a lone space and eat every space.
    if (oldKey == 0 || oldKey == newKey || oldText.isEmpty())
        return name;

    const auto search = " " + oldText;

    if (! name.contains (search))
        return name;

    const auto newText = KeyScaleToString ((KeyScale) newKey);
    return name.replace (search, newText.isNotEmpty() ? " " + newText : juce::String (" ")).trimEnd().substring (0, maxNameLength);
}

// Builds the opener's command, or an empty list when there is nothing to open. The path must be
// absolute before a juce::File is made from it, must look like audio and must name a regular file.
// Program and path are separate entries, so spaces in the path need no quoting.
juce::StringArray SoundBoxPanel::externalAppCommand (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! PadFileDrop::isAudioPath (path))
        return {};

    const juce::File file (path);

    if (! DecodeLimits::isRegularFile (file))
        return {};

    return { "xdg-open", file.getFullPathName() };
}

//==============================================================================
void SoundBoxPanel::writeBox (const juce::Identifier& key, const juce::var& value)
{
    // A void value removes the key rather than storing an empty one. This matters for the sound
    // keys, whose mere presence means "on" to readSoundKeys.
    BoxPanelParts::changeBox (context, boxObject, [&] (const juce::var& b)
    {
        if (value.isVoid())
            b.getDynamicObject()->removeProperty (key);
        else
            b.getDynamicObject()->setProperty (key, value);
    });
}

// Mirrors a setting into lastObject with the same rule that void removes the key. Without such an
// object the call does nothing.
void SoundBoxPanel::writeLast (const juce::Identifier& key, const juce::var& value)
{
    if (auto* last = lastObject.getDynamicObject())
    {
        if (value.isVoid())
            last->removeProperty (key);
        else
            last->setProperty (key, value);
    }
}

void SoundBoxPanel::writeBoth (const juce::Identifier& key, const juce::var& value)
{
    writeBox (key, value);
    writeLast (key, value);
}

void SoundBoxPanel::reparsePage()
{
    if (currentPage.isArray())
        context.launchpadData.parsePageAndUpdateGrid (&currentPage);
}

void SoundBoxPanel::publishRedraw()
{
    BoxPanelParts::publishRedraw (context);
}

bool SoundBoxPanel::fileExists() const
{
    // The absolute check comes before the juce::File is built, since that constructor expects a
    // full path.
    return fullPath.isNotEmpty() && juce::File::isAbsolutePath (fullPath) && juce::File (fullPath).existsAsFile();
}

int SoundBoxPanel::sliderSide (const kv::Knob& knob) const
{
    // The margin counts on both sides of the knob. The knob's props must be set before this is
    // called.
    return kv::roundHalfAway (knob.props->size + 2.0f * knob.margin);
}

//==============================================================================
void SoundBoxPanel::readCommonKeys()
{
    // Each key is read with a fallback, so a box that lacks some of them still gives the controls
    // a defined state.
    colour = BoxObjects::getInt (boxObject, id_color, 0);
    colourPicker.select (colour, false);
    out = BoxObjects::getOut (boxObject);
    // The pairs are listed again for each box so that the "!" marks match the present device. This
    // clears the selection, so it has to come before selectItem.
    updateOutCombo();
    outCombo.selectItem (out, false);

    nameField.editor.setText (boxObject[id_name].toString(), false);
    icon = BoxObjects::getInt (boxObject, id_icon, 0);
    iconPicker.popup.resetFilter (false);
    iconPicker.select (icon, false);
    vol = BoxObjects::getVolume (boxObject);
    volKnob.setValue (vol);
    pan = BoxObjects::getPan (boxObject);
    panKnob.setValue (pan);
    instrumentCombo.selectItem (BoxObjects::getInt (boxObject, id_instrument, 0), false);
    keyCombo.selectItem (BoxObjects::getInt (boxObject, id_key, 0), false);
}

// Resolves the stored path through the loader and keeps the result in fullPath, which the external
// opener and the metadata writer use later. An empty stored path stays empty and counts as no
// file.
bool SoundBoxPanel::readFilePath()
{
    const auto stored = boxObject[id_filePath].toString();
    fullPath = stored.isNotEmpty() ? loader.resolve (stored).getFullPathName() : juce::String();
    const bool exists = fileExists();

    enableFileButtons (exists);
    filePathField.editor.setText (fullPath, false);
    return exists;
}

void SoundBoxPanel::enableFileButtons (bool exists)
{
    convertBtn.setDisabled (! exists);
    openExternalBtn.setDisabled (! exists);
    // Whether metadata can be written is asked only for a file that exists.
    saveMetaBtn.setDisabled (! (exists && MetadataWriter::canWriteMetadata (fullPath)));
}

// Brings the controls in line with a file that has appeared or gone. File details are read only
// when it is there; without it the file buttons and sound controls are just switched off.
void SoundBoxPanel::followFile (bool exists)
{
    if (! initialised)
        return;

    if (exists)
        readOwnFileDetails();

    enableFileButtons (exists);
    setDspEnabled (exists);
}

// Reads filters, tempo and transpose into dsp. A key's presence is the "on" state and its value
// the setting: a box without a high pass key gets hpfOn false and a cutoff of 640, ready for when
// the knob is switched on.
void SoundBoxPanel::readSoundKeys()
{
    dsp.hpfOn = BoxObjects::hasKey (boxObject, id_hpf);
    dsp.hpf = BoxObjects::getFilter (boxObject, id_hpf, 640);
    dsp.lpfOn = BoxObjects::hasKey (boxObject, id_lpf);
    dsp.lpf = BoxObjects::getFilter (boxObject, id_lpf, 20000);
    dsp.tempoOn = BoxObjects::hasKey (boxObject, id_tempoRatio);
    dsp.tempoRatio = BoxObjects::getTempoRatio (boxObject);
    dsp.transposeOn = BoxObjects::hasKey (boxObject, id_transpose);
    dsp.transpose = (float) BoxObjects::getTranspose (boxObject);

    // A damaged ratio would divide by zero on the tempo knob.
    if (! std::isfinite (dsp.tempoRatio) || dsp.tempoRatio <= 0.0)
        dsp.tempoRatio = 1.0;

    // A transpose that is not finite could not be rounded to knob values, so it counts as none.
    if (! std::isfinite (dsp.transpose))
        dsp.transpose = 0.0f;

    showSoundSettings (dsp);

    // The last object gets the same on and off states: a setting that is off loses its key there,
    // so a value from an earlier box cannot linger.
    writeLast (id_hpf, dsp.hpfOn ? juce::var (dsp.hpf) : juce::var());
    writeLast (id_lpf, dsp.lpfOn ? juce::var (dsp.lpf) : juce::var());
    writeLast (id_tempoRatio, dsp.tempoOn ? juce::var (dsp.tempoRatio) : juce::var());
    writeLast (id_transpose, dsp.transposeOn ? juce::var ((double) dsp.transpose) : juce::var());
}

void SoundBoxPanel::takeSoundSettings (bool fileExists)
{
    // Makes the settings just read the state Cancel returns to, so dsp must already be filled by
    // readSoundKeys.
    appliedDsp = dsp;
    dspDirty = false;
    disableDSPButtons();
    // Only the cache files written while this box is shown are stale when it is left.
    loader.forgetWrittenCacheFiles();
    updateFrequencyChart();
    setDspEnabled (fileExists);
}

// Shows a set of sound settings on the knobs and the chart without changing dsp itself. Both
// loading a box and cancelling use it, so a new sound setting needs its control updated here.
void SoundBoxPanel::showSoundSettings (const SoundSettings& s)
{
    hiPassKnob.setValue (s.hpf);
    hiPassKnob.setOff (! s.hpfOn);
    filtersChart.setHighPass (s.hpf, s.hpfOn);
    loPassKnob.setValue (s.lpf);
    loPassKnob.setOff (! s.lpfOn);
    filtersChart.setLowPass (s.lpf, s.lpfOn);
    tempoKnob.setValue (tempoKnobValue (s.tempoRatio));
    tempoKnob.setOff (! s.tempoOn);

    // Both knobs share one transpose and one on state: 2.75 shows as 3 and -25.
    const auto [semitones, cents] = transposeKnobValues (s.transpose);
    transposeKnob.setValue (semitones);
    transposeKnob.setOff (! s.transposeOn);
    transposeFineKnob.setValue (cents);
    transposeFineKnob.setOff (! s.transposeOn);
}

// Makes sure the slot boxId has a voice. If it already has one, nothing is loaded and the box's
// error key is left untouched.
void SoundBoxPanel::loadIfMissing()
{
    if (processor.samplePlayer.voiceInfo (boxId).exists)
        return;

    // Loaded with its own sound settings, into the slot this panel plays.
    auto copy = boxObject.clone();

    // The slot number goes into the clone only, so the id stored in the box stays as it was.
    if (auto* object = copy.getDynamicObject())
        object->setProperty (id_id, boxId);

    loader.loadBox (copy);
    // The slot is asked again after the load: a voice clears the error key, a missing one sets it
    // to true.
    writeBox (id_error, processor.samplePlayer.voiceInfo (boxId).exists ? juce::var() : juce::var (true));
}

// Lets go of the shown box. Unapplied sound changes are applied, not dropped, and this has to
// happen while boxObject and initialised still hold. Calling it again does no harm, as the flags
// are cleared by then.
void SoundBoxPanel::leaveBox()
{
    if (initialised && dspDirty)
    {
        applyFilters (false);
        dspDirty = false;

        const auto transport = processor.loopPlayer.getTransport();

        // Only playback started locally is stopped; when the host is playing, its transport is
        // left running.
        if (transport.running && ! transport.hostPlaying)
            processor.loopPlayer.stopLocalPlay();
    }

    // A start armed for the next bar is called off.
    playback->disarm();
    playBtn.setAlpha (1.0f);

    initialised = false;
    playback->initialised = false;
    boxObject = juce::var();

    // The timer goes on while work is pending, as stopping it would leave that work unfinished.
    if (! hasWorkPending())
        stopTimer();
}

//==============================================================================
void SoundBoxPanel::setName (const juce::String& newName)
{
    // The field is set as well as the box, so a name that was cut or renamed is also shown that
    // way. The page is parsed only after the write, so that the grid gets the new name.
    nameField.editor.setText (newName, false);
    writeBoth (id_name, newName);
    reparsePage();
}

void SoundBoxPanel::nameTyped()
{
    if (initialised)
        setName (nameField.editor.getText().substring (0, maxNameLength));
}

void SoundBoxPanel::colourChosen (int value)
{
    if (keepSetting (colour, id_color, value))
        publishRedraw();
}

void SoundBoxPanel::iconChosen (int value)
{
    if (keepSetting (icon, id_icon, value))
        publishRedraw();
}

// Flips the checkbox and stores its new state, in this order because keepSetting is given box.on.
// False tells the caller that nothing was kept, for instance because no box is shown.
bool SoundBoxPanel::toggleSetting (kv::Button& box, bool& member, const juce::Identifier& key)
{
    if (! initialised)
        return false;

    box.toggle();
    return keepSetting (member, key, box.on);
}

// Sends volume, pan and output together to the voice of this slot. If sound changes are pending,
// Apply and Cancel are enabled again.
void SoundBoxPanel::pushVoiceParams()
{
    loader.updateParams (boxId, vol, pan, out);

    if (dspDirty)
        enableDSPButtons();
}

void SoundBoxPanel::volumeChanged (int value)
{
    // Volume and pan reach the voice at once and do not wait for Apply.
    if (keepSetting (vol, id_vol, value))
    {
        pushVoiceParams();
        repaint();
    }
}

void SoundBoxPanel::panChanged (int value)
{
    if (keepSetting (pan, id_pan, value))
    {
        pushVoiceParams();
        repaint();
    }
}

void SoundBoxPanel::outputChosen (int pair)
{
    if (! initialised)
        return;

    // A pair the device lacks: the voice is silenced at once, the choice is kept.
    if (pair >= availablePairs())
        processor.samplePlayer.stopNow (boxId);

    out = pair;
    writeBoth (id_out, pair);
    publishRedraw();
    pushVoiceParams();
}

void SoundBoxPanel::instrumentChosen (int code)
{
    if (initialised)
        writeBoth (id_instrument, code);
}

void SoundBoxPanel::keyChosen (int key)
{
    if (! initialised)
        return;

    // The old key must be read before the write below replaces it, since renameForKey needs both.
    const int oldKey = boxObject[id_key].isVoid() ? 0 : BoxObjects::getInt (boxObject, id_key, 0);
    writeBoth (id_key, key != 0 ? juce::var (key) : juce::var());

    const auto name = boxObject[id_name].toString();
    const auto renamed = renameForKey (name, oldKey, key);

    // The name is stored and the redraw published only if the key change altered it. setName does
    // not publish a redraw, so that is done here.
    if (renamed != name)
    {
        setName (renamed);
        publishRedraw();
    }
}

//==============================================================================
void SoundBoxPanel::soundChanged()
{
    // Marks the settings as pending and offers Apply and Cancel. The box's sound keys are not
    // written here.
    dspDirty = true;
    enableDSPButtons();
    pushVoiceParams();
}

void SoundBoxPanel::filterChanged (bool highPass, int value)
{
    if (! initialised)
        return;

    (highPass ? dsp.hpf : dsp.lpf) = value;

    if (highPass)
        filtersChart.setHighPass (value, true);
    else
        filtersChart.setLowPass (value, true);

    soundChanged();
}

void SoundBoxPanel::filterSwitched (bool highPass)
{
    if (! initialised)
        return;

    const auto& knob = highPass ? hiPassKnob : loPassKnob;
    auto& on = highPass ? dsp.hpfOn : dsp.lpfOn;
    auto& cutoff = highPass ? dsp.hpf : dsp.lpf;
    // The knob already holds its new switch state when this runs, so it is read here, not toggled.
    on = ! knob.off;

    if (on)
        cutoff = knob.value;

    // Switched off, the chart keeps its cutoff and only hides the filter.
    if (highPass)
        filtersChart.setHighPass (on ? cutoff : filtersChart.hpf, on);
    else
        filtersChart.setLowPass (on ? cutoff : filtersChart.lpf, on);

    soundChanged();
}

void SoundBoxPanel::tempoChanged (int value)
{
    // Zero lies outside the knob's range of 50 to 200 and is not turned into a ratio;
    // tempoSwitched skips it too.
    if (! initialised || value == 0)
        return;

    takeTempoKnob (value);
    soundChanged();
}

void SoundBoxPanel::tempoSwitched()
{
    if (! initialised)
        return;

    dsp.tempoOn = ! tempoKnob.off;

    // Switching off is left to tempoSwitchedOff, while switching on takes over the number the knob
    // shows.
    if (! dsp.tempoOn)
        tempoSwitchedOff();
    else if (tempoKnob.value != 0)
        takeTempoKnob (tempoKnob.value);

    soundChanged();
}

void SoundBoxPanel::transposeChanged()
{
    if (! initialised)
        return;

    // Semitones and cents add up: 3 and -25 make 2.75, which transposeKnobValues splits into the
    // same two numbers.
    dsp.transpose = (float) transposeKnob.value + fineTranspose (transposeFineKnob.value);
    soundChanged();
}

void SoundBoxPanel::transposeSwitched()
{
    if (! initialised)
        return;

    dsp.transposeOn = ! transposeKnob.off;
    // The fine knob has no switch, so it is greyed or lit here together with the pitch knob.
    transposeFineKnob.setOff (transposeKnob.off);

    if (dsp.transposeOn)
        dsp.transpose = (float) transposeKnob.value + fineTranspose (transposeFineKnob.value);

    soundChanged();
}

// Goes back to appliedDsp and shows it. With dspDirty cleared, leaving the box afterwards applies
// nothing.
void SoundBoxPanel::cancelFilters()
{
    dspDirty = false;
    dsp = appliedDsp;
    showSoundSettings (dsp);
    disableDSPButtons();
}

void SoundBoxPanel::enableDSPButtons()
{
    // Handlers call this on every knob move, so buttons that are already enabled are skipped.
    for (auto* button : { &applyFiltersBtn, &cancelFiltersBtn })
        if (button->disabled)
            button->setDisabled (false);
}

void SoundBoxPanel::disableDSPButtons()
{
    for (auto* button : { &applyFiltersBtn, &cancelFiltersBtn })
        button->setDisabled (true);
}

//==============================================================================
void SoundBoxPanel::clearBoxClicked()
{
    if (! initialised)
        return;

    const juce::String kind = isLoop ? "loop" : "sample";
    processor.askToConfirm (isLoop ? "Clear Loop Box" : "Clear Sample Box",
                            "Are you sure you want to clear this " + kind + " box?", "OK",
                            [safe = juce::Component::SafePointer<SoundBoxPanel> (this)] (bool yes)
                            {
                                // The answer may come after the panel is gone, so the safe pointer
                                // is tested before onClearBox is looked up through it.
                                if (! yes || safe == nullptr || ! safe->onClearBox)
                                    return;

                                // The box is emptied: its pending sound settings go with it.
                                safe->dspDirty = false;
                                safe->onClearBox();
                            });
}

void SoundBoxPanel::openExternalClicked()
{
    if (! initialised)
        return;

    const auto command = externalAppCommand (fullPath);

    // An empty command means the path was refused, and nothing is started.
    if (! command.isEmpty() && startProcess)
        startProcess (command);
}

void SoundBoxPanel::saveMetaClicked()
{
    if (! initialised || fullPath.isEmpty())
        return;

    // The writer returns a message on failure and an empty text on success. After a success the
    // file on disk has changed, so playback is told to look at it again.
    const auto failure = MetadataWriter::writeMetadata (fullPath, boxObject, isLoop);

    if (failure.isNotEmpty())
        processor.showAlert ("Save Metadata", failure);
    else
        playback->lookAtFileSoon();
}

//==============================================================================
void SoundBoxPanel::resized()
{
    const int w = getWidth();
    // Keeps 15 pixels free on each side; the width stops at 0 when the panel is narrower than 30.
    waveform.setBounds (15, 69, std::max (0, w - 30), WaveformPanel::panelHeight + WaveformPanel::footHeight);
    const int buttonW = kv::roundHalfAway (openFileBtn.getComponentWidth());
    const int buttonH = kv::roundHalfAway (openFileBtn.props->height + 2.0f * openFileBtn.props->marginY);
    const auto natural = [] (kv::Button& b)
    {
        return std::pair { kv::roundHalfAway (b.getComponentWidth()),
                           kv::roundHalfAway (b.props->height + 2.0f * b.props->marginY) };
    };
    const auto fieldHeight = [] (const kv::TextField& f) { return kv::roundHalfAway (f.props->height); };

    int x = 0;

    // The five buttons share the size of the first and stand 28 pixels apart, at 0, 28, 56, 84 and
    // 112.
    for (auto* b : { &openFileBtn, &openFolderBtn, &convertBtn, &openExternalBtn, &saveMetaBtn })
    {
        b->setBounds (x, 0, buttonW, buttonH);
        x += 28;
    }

    // 140 is five steps of 28, so this row ends at the right edge and moves with the panel's
    // width. Another button here needs 28 more.
    x = w - 140;

    for (auto* b : { &dbg1Btn, &dbg2Btn, &dbg3Btn, &dbg4Btn, &clearBoxBtn })
    {
        b->setBounds (x, 0, buttonW, buttonH);
        x += 28;
    }

    // Play and stop lie on the same spot, so only one of them should be visible at a time.
    for (auto* b : { &playBtn, &stopBtn })
    {
        const auto [bw, bh] = natural (*b);
        b->setBounds (10, 40, bw, bh);
    }

    const int row0 = formTop + 2;
    const int selectH = kv::roundHalfAway (outCombo.getComponentHeight());
    const int searchH = kv::roundHalfAway (instrumentCombo.getComponentHeight());
    // A picker without props gets height 0 instead of a null access.
    const int iconH = iconPicker.props != nullptr ? kv::roundHalfAway (iconPicker.props->height) : 0;
    const int colourH = colourPicker.props != nullptr ? kv::roundHalfAway (colourPicker.props->height) : 0;

    filePathField.setBounds (40, 40, 415, fieldHeight (filePathField));
    nameField.setBounds (110, row0, 150, fieldHeight (nameField));
    iconPicker.setBounds (110, row0 + rowStep, 150, iconH);
    colourPicker.setBounds (110, row0 + 2 * rowStep, 150, colourH);
    outCombo.setBounds (110, row0 + 3 * rowStep, 150, selectH);
    instrumentCombo.setBounds (110, row0 + 4 * rowStep, 150, searchH);
    keyCombo.setBounds (rightColumnX, row0 + 3 * rowStep, 60, selectH);

    volKnob.setBounds (290, 234, sliderSide (volKnob), sliderSide (volKnob));
    panKnob.setBounds (360, 234, sliderSide (panKnob), sliderSide (panKnob));

    soundPanel.setBounds (25, panelTop, 412, 110);
    cancelFiltersBtn.setBounds (320, panelTop + 10, 50, natural (cancelFiltersBtn).second);
    applyFiltersBtn.setBounds (375, panelTop + 10, 50, natural (applyFiltersBtn).second);

    // The knobs stand 80 pixels apart, at 40, 120, 200, 280 and 360, inside the sound panel, which
    // spans 25 to 437.
    int knobX = 40;

    for (auto* knob : { &loPassKnob, &hiPassKnob, &tempoKnob, &transposeKnob, &transposeFineKnob })
    {
        knob->setBounds (knobX, panelTop + 40, sliderSide (*knob), sliderSide (*knob));
        knobX += 80;
    }

    // An empty filterChartBounds means no place was chosen, and the chart goes to the small strip
    // at the top left of the sound panel.
    filtersChart.setBounds (filterChartBounds.getWidth() > 0 && filterChartBounds.getHeight() > 0
                                ? filterChartBounds
                                : juce::Rectangle<int> (36, panelTop + 11, 149, 20));
}
