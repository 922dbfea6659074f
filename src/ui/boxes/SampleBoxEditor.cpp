/*
 * Fills the form for a sample box from the project and writes the user's changes back. init() runs
 * for each box shown: it reads the keys, copies them into the "lastSample" settings, makes sure
 * the sample is loaded and only then lets the handlers write. Switches take effect through the
 * voice parameters, whereas changed sound settings wait behind a dirty flag until a reload applies
 * them. The choke list is stored when its field loses focus or the box is left.
 */
#include "ui/boxes/SampleBoxEditor.h"

#include "app/PluginProcessor.h"
#include "state/Ids.h"
#include "state/SafeJson.h"
#include "ui/boxes/BoxPanelParts.h"
#include "ui/main/GridServices.h"
#include "ui/resources/IconIds.h"

SampleBoxEditor::SampleBoxEditor (ZBAudioProcessor& p, GridLoader& l) : SoundBoxPanel (p, l, false)
{
    initFirstControls ({ "Load sample file(s)", "Load all samples from folder", "Convert to loop", (int) kv::Icon::loop,
                         [this] { convertClicked(); }, "Play sample", [this] { playClicked(); },
                         "Stop sample", [this] { stopClicked(); } });
    initIconPicker();
    initColourPicker();
    initOutCombo();
    initVolKnob();
    initPanKnob();
    initOffBoxesEditor();
    initFilePathField();
    initCheckbox (offCheckbox, "Stop on Note Off", "Play full sample or only while key is pressed");
    offCheckbox.onClick = [this] { offClicked(); };
    initCheckbox (velocityCheckbox, "Enable Velocity", "Enable velocity sensitivity");
    velocityCheckbox.onClick = [this] { velocityClicked(); };
    velocityCheckbox.setOn (enableVel);
    initSoundSection ("%", 100, "Empty", "Empty");
}

SampleBoxEditor::~SampleBoxEditor() = default;

// Typing only marks the list as edited, because a half-typed id such as the "1" of "12" would
// otherwise be stored. The `initialised` test keeps a focus change during init() from writing old
// text into the new box.
void SampleBoxEditor::initOffBoxesEditor()
{
    chokeField.editor.setInputRestrictions (100, "0123456789,");
    chokeField.onTextChange = [this] (const juce::String&) { chokeListEdited = true; };
    chokeField.onFocusLost = [this] { if (initialised) parseOffBoxes(); };
    add (chokeField);
}

// The knob shows speed in percent, the inverse of the ratio: 2.0 gives 50 and 0.5 gives 200. The
// fraction is cut off, so 1.5 gives 66, and takeTempoKnob would turn that into about 1.515.
int SampleBoxEditor::tempoKnobValue (double ratio) const
{
    return (int) (100.0 / ratio);
}

//==============================================================================
void SampleBoxEditor::init (const juce::var& box, int padIndex)
{
    // Stays false until the controls match the new box, which holds back the handlers that test
    // it.
    initialised = false;
    auto& settings = context.settings;

    boxNo = padIndex;
    boxObject = box;
    lastObject = settings.getProperty (id_lastSample);
    // Clamped before it is used as an index, so a stored page number out of range picks the
    // nearest valid page.
    pageNo = juce::jlimit (0, ProgramData::numPages - 1, SafeJson::toInt (settings.getProperty (id_pageNo, 0)));
    currentPage = context.data[id_pages][pageNo];
    boxId = BoxObjects::boxId (pageNo, boxNo);

    readCommonKeys();
    const bool exists = readFilePath();
    reloadThumb();

    juce::StringArray choke;

    for (const auto id : BoxObjects::getChokeIds (boxObject))
        choke.add (juce::String (id));

    chokeField.editor.setText (choke.joinIntoString (","), false);
    chokeListEdited = false;
    enableVel = BoxObjects::getFlag (boxObject, id_enableVel);
    velocityCheckbox.setOn (enableVel);
    off = BoxObjects::getFlag (boxObject, id_off);
    offCheckbox.setOn (off);

    readSoundKeys();

    juce::Array<juce::var> chokeIds;

    for (const auto id : BoxObjects::getChokeIds (boxObject))
        chokeIds.add (id);

    // The settings receive the resolved full path here, not the path as the box stores it.
    for (const auto& [key, value] : std::initializer_list<std::pair<juce::Identifier, juce::var>> {
             { id_name, boxObject[id_name].toString() }, { id_pan, pan }, { id_vol, vol }, { id_icon, icon },
             { id_color, colour }, { id_out, out }, { id_enableVel, enableVel }, { id_off, off },
             { id_choke, chokeIds }, { id_filePath, fullPath } })
        writeLast (key, value);

    if (fullPath.isNotEmpty())
    {
        loadIfMissing();
        // Asked after loadIfMissing, so a sample loaded there is counted; without a voice the
        // length is 0.
        const auto voice = processor.samplePlayer.voiceInfo (boxId);
        numSamples = voice.exists ? voice.length : 0;
        waveform.markDirty();
        repaint();
    }
    else
    {
        // A box without a path is marked as faulty in the project itself, not just in this panel.
        writeBox (id_error, true);
        numSamples = 0;
    }

    takeSoundSettings (exists);
    initialised = true;
    startPlayback();
}

// A pending choke list is stored before the base class lets go of the box, since writing it needs
// that box.
void SampleBoxEditor::leaveBox()
{
    if (initialised && chokeListEdited)
        parseOffBoxes();

    SoundBoxPanel::leaveBox();
}

//==============================================================================
juce::Array<int> SampleBoxEditor::parseChokeList (const juce::String& text)
{
    // "12,,007,1234" yields 12 and 7, provided isBoxId accepts them: the empty token is skipped,
    // the zeros are trimmed and four digits are too many. The length limit also keeps the number
    // well inside an int. Order and duplicates are kept.
    juce::StringArray tokens;
    tokens.addTokens (text, ",", "\"");
    juce::Array<int> ids;

    for (const auto& token : tokens)
    {
        if (token.isEmpty() || ! token.containsOnly ("0123456789"))
            continue;

        // Leading zeros do not count; more than three digits is no box id.
        const auto digits = token.trimCharactersAtStart ("0");

        if (digits.length() > 3)
            continue;

        const int id = digits.getIntValue();

        if (BoxObjects::isBoxId (id))
            ids.add (id);
    }

    return ids;
}

void SampleBoxEditor::parseOffBoxes()
{
    const auto ids = parseChokeList (chokeField.editor.getText());
    juce::StringArray texts;
    juce::Array<juce::var> values;

    for (const auto id : ids)
    {
        texts.add (juce::String (id));
        values.add (id);
    }

    // The cleaned list goes back into the field, so the user sees exactly what is stored.
    chokeField.editor.setText (texts.joinIntoString (","), false);
    writeBox (id_choke, values);
    chokeListEdited = false;
}

//==============================================================================
void SampleBoxEditor::convertClicked()
{
    // A conversion drops pending sound settings: the box is loaded anew as a loop.
    dspDirty = false;

    if (onConvertToLoop)
        onConvertToLoop();
}

void SampleBoxEditor::offClicked()
{
    // The voice is updated only when toggleSetting reports true.
    if (toggleSetting (offCheckbox, off, id_off))
        pushVoiceParams();
}

void SampleBoxEditor::velocityClicked()
{
    if (toggleSetting (velocityCheckbox, enableVel, id_enableVel))
        pushVoiceParams();
}

void SampleBoxEditor::takeTempoKnob (int value)
{
    dsp.tempoRatio = 100.0 / value;
}

void SampleBoxEditor::playClicked()
{
    // Does nothing when the box's output pair is not available or its voice is already sounding.
    if (out >= availablePairs() || processor.samplePlayer.voiceInfo (boxId).sounding)
        return;

    // Changed sound settings are applied first; the sample starts once the reload is done.
    if (dspDirty)
    {
        // Both playback fields are set before applyFilters, so the reload it starts finds them:
        // play when done, from the beginning.
        playback->playAfterReload = true;
        playback->resumePosition = 0.0;
        applyFilters (true);
        return;
    }

    playBtn.setVisible (false);
    stopBtn.setVisible (true);
    processor.samplePlayer.playSample (boxId, 127, 0, 0, 0, false);
    isPlaying = true;
}

void SampleBoxEditor::stopClicked()
{
    // The player is asked rather than the local flag, because a sample can end by itself. While it
    // sounds, only the stop is requested and the Stop button stays; otherwise the buttons switch
    // back at once.
    isPlaying = processor.samplePlayer.voiceInfo (boxId).sounding;

    if (isPlaying)
    {
        processor.samplePlayer.stopSample (boxId);
        return;
    }

    playBtn.setVisible (true);
    stopBtn.setVisible (false);
}

//==============================================================================
void SampleBoxEditor::resized()
{
    SoundBoxPanel::resized();

    const int row0 = formTop + 2;
    // Heights come from the theme, so the two checkboxes are stacked by measure: with a velocity
    // height of 20, the second starts 31 px below the top of row 6, leaving a gap of 4.
    const int fieldH = kv::roundHalfAway (chokeField.props->height);
    const int velocityH = kv::roundHalfAway (velocityCheckbox.props->height + 2.0f * velocityCheckbox.props->marginY);
    const int offH = kv::roundHalfAway (offCheckbox.props->height + 2.0f * offCheckbox.props->marginY);

    chokeField.setBounds (110, row0 + 5 * rowStep, 150, fieldH);
    velocityCheckbox.setBounds (110, formTop + 6 * rowStep + 7, 110, velocityH);
    offCheckbox.setBounds (110, formTop + 6 * rowStep + 11 + velocityH, 130, offH);
}
