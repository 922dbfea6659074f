/*
 * Shows one loop box in the editor panel and turns changes of its controls into box values, play
 * times and calls to the sample and loop players. Two tempos run through the code: sourceBpm, the
 * tempo of the file itself, and bpm, the tempo it plays at; their quotient is the ratio handed to
 * the sound settings. init reads the box and fills the controls while `initialised` is false,
 * which keeps the tempo and group handlers from writing back. Typed and automatic tempos both pass
 * through onBpmEditorUpdate, and checkTimes then compares the file's length with the bars it
 * should fill.
 */
#include "ui/boxes/LoopBoxEditor.h"

#include "app/PluginProcessor.h"
#include "engine/SlotBufferInfo.h"
#include "samples/DecodeLimits.h"
#include "samples/SampleSettings.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/boxes/BoxPanelParts.h"
#include "ui/main/GridServices.h"
#include "ui/main/LoopTempoConverter.h"
#include "ui/resources/IconIds.h"

#include <cmath>

LoopBoxEditor::LoopBoxEditor (ZBAudioProcessor& p, GridLoader& l) : SoundBoxPanel (p, l, true)
{
    initFirstControls ({ "Load loop file(s)", "Load loops from folder", "Convert loop to single-shot sample",
                         (int) kv::Icon::sample, [this] { convertClicked(); }, "Play loop", [this] { playClicked(); },
                         "Stop loop", [this] { stopClicked(); } });
    initAutoBpmBtn();
    initIconPicker();
    initColourPicker();
    initOutCombo();
    initDurationCombo();
    initVolKnob();
    initPanKnob();
    initLoopCheckbox();
    initFilePathField();
    initBpmTextEditor();
    initGroupCombo();
    initSoundSection ("BPM", 120, "Loop info test", "Test all metas");
}

LoopBoxEditor::~LoopBoxEditor() = default;

//==============================================================================
void LoopBoxEditor::initAutoBpmBtn()
{
    autoBpmBtn.setText ("Auto A");
    autoBpmBtn.setTooltip (tooltipOf (lengthMethod));
    autoBpmBtn.setIcon (kv::Icon::metronome);
    autoBpmBtn.onClick = [this] { autoBpmClicked(); };
    add (autoBpmBtn);
}

void LoopBoxEditor::initDurationCombo()
{
    durationCombo.setTooltip ("Loop duration");
    durationCombo.maxPopupWidth = 160.0f;

    // The item's value is the bar count itself, so durationChosen receives bars and not a list
    // position.
    for (const auto bars : durations)
        durationCombo.addItem (juce::String (bars), bars);

    durationCombo.selectItem (length, false);
    durationCombo.onChange = [this] (int bars, const juce::String&) { durationChosen (bars); };
    add (durationCombo);
}

void LoopBoxEditor::initLoopCheckbox()
{
    initCheckbox (loopCheckbox, "Loop", "Sample looping");
    loopCheckbox.onClick = [this] { loopClicked(); };
}

void LoopBoxEditor::initBpmTextEditor()
{
    bpmField.editor.setInputRestrictions (3, "0123456789");
    // checkTimes runs here as well because onBpmEditorUpdate returns early on text that is no
    // usable tempo.
    bpmField.onTextChange = [this] (const juce::String&) { onBpmEditorUpdate(); checkTimes(); };
    bpmField.onFocusLost = [this] { onBpmEditorUpdate(); checkTimes(); };
    add (bpmField);
}

void LoopBoxEditor::initGroupCombo()
{
    groupCombo.setTooltip ("Sample group number");

    for (int g = 1; g <= 8; ++g)
        groupCombo.addItem (juce::String (g), g);

    groupCombo.selectItem (1, false);
    groupCombo.onChange = [this] (int g, const juce::String&) { groupChosen (g); };
    add (groupCombo);
}

//==============================================================================
juce::String LoopBoxEditor::letterOf (int method)
{
    static const char* letters[] { "L", "A", "D", "P", "I" };
    return letters[juce::jlimit (0, 4, method)];
}

juce::String LoopBoxEditor::tooltipOf (int method)
{
    // The order follows BpmMethod, as do the letters above; a new method needs an entry in both
    // tables and a wider limit.
    static const char* tips[] { "Set BPM based on sample length", "Set BPM based on acidized metadata",
                                "Automatic Set BPM using default algorithm", "Set BPM to project BPM",
                                "Set BPM to initial loaded value" };
    return tips[juce::jlimit (0, 4, method)];
}

void LoopBoxEditor::setBpmMethod (int method)
{
    bpmMethod = juce::jlimit (0, 4, method);
    autoBpmBtn.setText ("Auto " + letterOf (bpmMethod));
    autoBpmBtn.setTooltip (tooltipOf (bpmMethod));
    autoBpmBtn.repaint();
}

// Inverse of takeTempoKnob: a 120 BPM loop at ratio 1.2 puts the knob at 100.
int LoopBoxEditor::tempoKnobValue (double ratio) const
{
    return kv::roundHalfAway (sourceBpm / ratio);
}

// Doubles the assumed beat count and keeps the tempo nearest to 120. A file of 7 s gives 17.1,
// 34.3, 68.6, 137.1 and so on, so 137 is returned. The comparison is strict, so a tie keeps the
// slower tempo: 6 s offers 80 and 160 and yields 80. At half a second or less even two beats make
// 240 or more, no nearer to 120 than the starting 0, and the result is 0.
int LoopBoxEditor::lengthMethodBpm (double seconds)
{
    if (! (seconds > 0.0) || ! std::isfinite (seconds))
        return 0;

    const double beat = 60.0 / seconds;
    const double target = 120.0;
    double best = 0.0;

    for (int beats = 2; beats <= 512; beats *= 2)
        if (std::abs (beats * beat - target) < std::abs (best - target))
            best = beats * beat;

    // Rounding to two decimals first keeps a tempo such as 119.998 from being cut to 119; 119.99
    // still becomes 119.
    return (int) (std::round (best * 100.0) / 100.0);
}

double LoopBoxEditor::bpmOfMethod (int method)
{
    const int acid = SlotBufferInfo::of (context, boxId).acidTempo;

    switch (method)
    {
        case lengthMethod:  return lengthMethodBpm (readSeconds);
        case acidMethod:    return acid;
        case defaultMethod: return nameTools.getBpm (filePathField.editor.getText(), readSeconds, acid, 100);
        case projectMethod: return projectBpm;
        case initialMethod: return initialBpm;
        default:            return 0.0;
    }
}

//==============================================================================
void LoopBoxEditor::init (const juce::var& box, int padIndex)
{
    // From here until the end of init the guarded handlers ignore calls. fileSeconds is cleared
    // too, so the previous loop's audio length cannot enter the new loop's times.
    initialised = false;
    fileSeconds = 0.0;
    setBpmMethod (lengthMethod);

    auto& settings = context.settings;
    settings.setProperty (id_lastBoxNo, padIndex, nullptr);

    boxNo = padIndex;
    boxObject = box;
    lastObject = settings.getProperty (id_lastLoop);
    loop = BoxObjects::getFlag (boxObject, id_loop);
    loopCheckbox.setOn (loop);
    pageNo = juce::jlimit (0, ProgramData::numPages - 1, SafeJson::toInt (settings.getProperty (id_pageNo, 0)));
    currentPage = context.data[id_pages][pageNo];
    // A box without a playback tempo takes 100, and one without an own tempo takes the playback
    // tempo. With bpm 90 and obpm 120 the loop plays at 90 and both sourceBpm and initialBpm are
    // 120.
    bpm = boxObject.hasProperty (id_bpm) ? (double) boxObject[id_bpm] : 100.0;
    sourceBpm = boxObject.hasProperty (id_obpm) ? (double) boxObject[id_obpm] : bpm;
    initialBpm = sourceBpm;
    resumeAfterLoad = false;

    // A loop without a valid id plays in its pad's slot, never in slot 0: the box learns it.
    boxId = BoxObjects::getInt (boxObject, id_id, 0);

    if (! BoxObjects::isBoxId (boxId))
    {
        boxId = BoxObjects::boxId (pageNo, boxNo);
        writeBox (id_id, boxId);
    }

    readCommonKeys();
    const bool exists = readFilePath();

    name = boxObject[id_name].toString();
    // A loop without a length is one bar long, as the arrangement and the tags take it.
    length = BoxObjects::getInt (boxObject, id_length, 1);
    group = BoxObjects::getInt (boxObject, id_group, 1);
    groupCombo.selectItem (group, false);
    timeSigNumerator = SafeJson::toInt (settings.getProperty (id_timeSigNumerator, 4));
    bpmField.editor.setText (juce::String::formatted ("%g", sourceBpm), false);

    // The values go out with their defaults filled in, so a key the box lacks is still passed on.
    // The playback tempo is rounded to a whole number; the file's own tempo keeps its decimals.
    for (const auto& [key, value] : std::initializer_list<std::pair<juce::Identifier, juce::var>> {
             { id_name, name }, { id_pan, pan }, { id_vol, vol }, { id_icon, icon }, { id_color, colour },
             { id_out, out }, { id_loop, loop }, { id_length, length }, { id_group, group },
             { id_instrument, BoxObjects::getInt (boxObject, id_instrument, 0) },
             { id_key, BoxObjects::getInt (boxObject, id_key, 0) }, { id_filePath, boxObject[id_filePath] },
             { id_bpm, kv::roundHalfAway (bpm) }, { id_obpm, sourceBpm } })
        writeLast (key, value);

    readSoundKeys();

    if (exists)
    {
        readOwnFileDetails();
        loadIfMissing();

        // The slot is looked up after the load request. If it holds no audio yet, fileSeconds
        // stays 0 and checkTimes below returns without touching the play times.
        const auto voice = SlotBufferInfo::of (context, boxId);

        if (voice.exists && voice.length > 0)
        {
            numSamples = voice.length;
            fileSeconds = voice.seconds;
        }
    }
    else if (fullPath.isEmpty())
    {
        // An empty path marks the box as faulty and gives it no play time. A path whose file is
        // not found takes neither branch.
        writeBox (id_error, true);
        playDuration = 0.0;
    }

    durationCombo.selectItem (length, false);
    reloadThumb();

    takeSoundSettings (exists);
    checkTimes();
    // Set once the controls and times agree with the box, and before playback is started.
    initialised = true;
    startPlayback();
}

// Divides the sample count by the rate: 176400 samples at 44100 Hz make 4 s. A file that can't be
// opened leaves 0, for which the length method finds no tempo.
void LoopBoxEditor::readOwnFileDetails()
{
    // The file's own length, which tells whether the loop fills its bars.
    readSeconds = 0.0;

    if (auto reader = DecodeLimits::openReader (processor.samplePlayer.sampleLoader.formatManager, juce::File (fullPath)))
        if (reader->sampleRate > 0.0)
            readSeconds = (double) reader->lengthInSamples / reader->sampleRate;
}

// Derives the play time from metre, bars and playback tempo: 2 bars of 4 beats at 120 BPM last 4
// s. With 8 s of loaded audio durationFraction is then 0.5, and durationSamples is half of the
// slot's samples. Without a path or loaded audio the former values stay, which also avoids
// dividing by a zero length.
void LoopBoxEditor::checkTimes()
{
    if (fullPath.isEmpty() || ! (fileSeconds > 0.0))
        return;

    projectBpm = SafeJson::clampToInt ((double) context.settings.getProperty (id_bpm, 120.0));
    timeSigNumerator = SafeJson::toInt (context.settings.getProperty (id_timeSigNumerator, 4));

    const double beat = 60.0 / bpm;
    playDuration = timeSigNumerator * length * beat;
    // The tolerance is relative: for bars lasting 4 s the file may differ by less than 0.4 ms.
    // readSeconds is the length read from the file, not that of the loaded slot.
    lengthMatches = std::abs (1.0 - readSeconds / (beat * timeSigNumerator * length)) < 0.0001;
    durationFraction = playDuration / fileSeconds;
    durationSamples = numSamples * durationFraction;

    const bool warning = boxObject.hasProperty (id_warning) && (bool) boxObject[id_warning];

    // The two flags should be opposites. Equal values mean the stored warning is out of date, and
    // limiting the reparse to that case spares the page the work on other calls.
    if (warning == lengthMatches)
        reparsePage();
}

//==============================================================================
void LoopBoxEditor::onBpmEditorUpdate()
{
    if (! initialised || boxObject.getDynamicObject() == nullptr)
        return;

    const int typed = bpmField.editor.getText().getIntValue();

    // The field reports while typing, so on the way to 120 the texts "1" and "12" arrive first and
    // are dropped here. An empty field reads as 0 and is dropped too.
    if (! LoopTempoConverter::isTempoInRange (typed))
        return;

    sourceBpm = typed;
    writeBoth (id_obpm, sourceBpm);

    // Without audio there is no length to derive: the stored length stays.
    if (fileSeconds > 0.0)
    {
        SampleSettings metre;
        metre.timeSigNumerator = timeSigNumerator;
        const int bars = processor.samplePlayer.sampleLoader.getBarsNo (sourceBpm, fileSeconds, metre);

        // A computed length that the combo doesn't offer, such as 13 bars, leaves the present
        // length alone.
        if (bars != length && std::find (durations.begin(), durations.end(), bars) != durations.end())
            durationCombo.selectItem (bars, true);
    }

    if (dsp.tempoOn)
    {
        // With the tempo change on, the knob's tempo stays and the ratio absorbs the new source
        // tempo: source 120 with the knob at 100 gives 1.2. Otherwise the playback tempo simply
        // follows the source.
        bpm = tempoKnob.value;
        dsp.tempoRatio = sourceBpm / bpm;
        dspDirty = true;
        enableDSPButtons();
    }
    else
    {
        bpm = sourceBpm;
        writeBoth (id_bpm, (int) bpm);
    }

    checkTimes();
    waveform.markDirty();
    reparsePage();
    repaint();
}

void LoopBoxEditor::autoBpmClicked()
{
    if (! initialised)
        return;

    const double tempo = bpmOfMethod (bpmMethod);

    // A method that finds no tempo gives 0 and leaves the field as it is, yet the button still
    // moves on to the next method.
    if (tempo > 0.0)
    {
        bpm = tempo;
        const auto text = juce::String ((int) tempo);

        // The text is replaced without a notification and onBpmEditorUpdate is called directly, so
        // the tempo is applied even when the field already showed it.
        if (bpmField.editor.getText() != text)
            bpmField.editor.setText (text, false);

        onBpmEditorUpdate();
    }

    setBpmMethod ((bpmMethod + 1) % 5);
}

void LoopBoxEditor::groupChosen (int newGroup)
{
    if (! initialised)
        return;

    auto& loops = processor.loopPlayer;
    const bool running = loops.getTransport().running;
    const bool wasPlaying = processor.samplePlayer.voiceInfo (boxId).sounding;
    // Read before the new group is written, as the old group's playback has to be stopped under
    // its old number.
    const int oldGroup = BoxObjects::getInt (boxObject, id_group, 1);

    if (wasPlaying)
        processor.samplePlayer.stopSample (boxId);

    if (oldGroup >= 1 && oldGroup <= 8 && running)
    {
        const auto current = loops.getCurrentAction (oldGroup);

        // The old group is stopped just when this box is what it is playing; another loop of the
        // same group carries on.
        if (current.state == GroupAction::play && current.slotId == boxId)
            loops.stopGroupNow (oldGroup);
    }

    group = newGroup;
    writeBoth (id_group, newGroup);

    // Restarts the loop in its new group if it was sounding and the transport ran. With the
    // transport stopped, the change of group leaves the loop silent.
    if (wasPlaying && running)
        loops.playSync (boxId, length, newGroup, 0, loop);

    reparsePage();
    publishRedraw();
}

void LoopBoxEditor::durationChosen (int bars)
{
    // Proceeds only when the choice is accepted, and the timing and voice updates come after it
    // because they depend on the stored length.
    if (! keepSetting (length, id_length, bars))
        return;

    publishRedraw();
    checkTimes();
    pushVoiceParams();
    showWaveform (true);
}

void LoopBoxEditor::loopClicked()
{
    if (toggleSetting (loopCheckbox, loop, id_loop))
    {
        reparsePage();
        publishRedraw();
    }
}

// The value is a tempo and must not be zero, since it divides the source tempo: source 120 at 150
// gives a ratio of 0.8.
void LoopBoxEditor::takeTempoKnob (int value)
{
    bpm = value;
    dsp.tempoRatio = sourceBpm / value;
}

void LoopBoxEditor::tempoSwitchedOff()
{
    bpm = sourceBpm;
}

void LoopBoxEditor::playClicked()
{
    // A second press while the start waits for the next bar calls it off.
    if (playback->waitingForBar)
        playback->disarm();
    else
        handlePlayBtn();
}

// A start still waiting for its bar is called off and the method ends there, without stopping the
// group or the voice.
void LoopBoxEditor::stopClicked()
{
    if (playback->waitingForBar)
    {
        playback->disarm();
        showPlaying (false);
        return;
    }

    auto& loops = processor.loopPlayer;

    // The loop player is asked only while it runs and only for groups 1 to 8. The voice itself is
    // stopped below in either case.
    if (loops.getTransport().running && group >= 1 && group <= 8)
    {
        loops.queueGroupStop (group);

        if (loops.getCurrentAction (group).state == GroupAction::play)
            loops.closeSample (boxId);
    }

    processor.samplePlayer.stopSample (boxId);
}

void LoopBoxEditor::convertClicked()
{
    // The pending sound change is dropped before the host takes over. Without a host callback the
    // click does nothing more.
    dspDirty = false;

    if (onConvertToSample)
        onConvertToSample();
}

//==============================================================================
void LoopBoxEditor::resized()
{
    // Set ahead of the base class's layout; the loop's own controls are then placed on the rows of
    // the shared form.
    panelTop = 470;
    SoundBoxPanel::resized();

    const int row0 = formTop + 2;
    const int fieldH = kv::roundHalfAway (bpmField.props->height);
    const int selectH = kv::roundHalfAway (groupCombo.getComponentHeight());
    const int buttonH = kv::roundHalfAway (autoBpmBtn.props->height + 2.0f * autoBpmBtn.props->marginY);
    const int checkW = kv::roundHalfAway (loopCheckbox.getComponentWidth());
    const int checkH = kv::roundHalfAway (loopCheckbox.props->height + 2.0f * loopCheckbox.props->marginY);

    bpmField.setBounds (110, row0 + 5 * rowStep, 60, fieldH);
    // Centres the button on the BPM field. Its height includes both margins, so the offset may be
    // negative: a 36 pixel button beside a 30 pixel field starts 3 pixels higher.
    autoBpmBtn.setBounds (176, row0 + 5 * rowStep + (fieldH - buttonH) / 2, 85, buttonH);
    loopCheckbox.setBounds (110, row0 + 6 * rowStep, checkW, checkH);
    groupCombo.setBounds (rightColumnX, row0 + 4 * rowStep, 60, selectH);
    durationCombo.setBounds (rightColumnX, row0 + 5 * rowStep, 60, selectH);
}
