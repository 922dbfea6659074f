/*
 * Runs the dialog that stores a beat as a preset in the settings list id_defaultBeats. open()
 * takes the beat, lays out the panel, picks the beat's collection and has checkCurrentVar propose
 * a variant. Later edits of the fields or the collection go through validateForm, which decides
 * whether Save is enabled. action() writes the form's texts into the beat, appends a copy to the
 * list and closes. The initialising flag keeps selection changes made during set-up from replacing
 * the proposal.
 */
#include "ui/boxes/SaveBeatModal.h"

#include "app/PluginProcessor.h"
#include "beats/BeatFormat.h"
#include "state/Ids.h"
#include "ui/resources/Mui.h"

#include <limits>

using namespace BeatFormat;

namespace
{
    /** A variant name split into its text and its trailing number. */
    struct Variant
    {
        // Walks back over the trailing digits: "Verse 09" gives the prefix "Verse ", width 2 and
        // number 9, while "Verse" keeps number 0 and width 0.
        explicit Variant (const juce::String& variant)
        {
            auto end = variant.length();

            while (end > 0 && juce::CharacterFunctions::isDigit (variant[end - 1]))
                --end;

            prefix = variant.substring (0, end);
            width = variant.length() - end;

            // Saturates: a number past the 64-bit range stays at its largest value.
            for (auto p = variant.getCharPointer() + end; ! p.isEmpty(); ++p)
                number = number > (std::numeric_limits<juce::int64>::max() - 9) / 10 ? std::numeric_limits<juce::int64>::max()
                                                                                        : number * 10 + (*p - '0');

            hadDigits = width > 0;
        }

        /** The next candidate: the number counted up, written at least as wide as before. */
        bool next (juce::String& candidate)
        {
            // A saturated number cannot be counted up without overflow, so there is no further
            // candidate.
            if (number == std::numeric_limits<juce::int64>::max())
                return false;

            const auto digits = juce::String (++number);
            width = juce::jmax (width, digits.length());
            // Zeros fill up to the old width: "Verse 09" becomes "Verse 10" and "Take007" becomes
            // "Take008". A name without digits gets a space first, so "Verse" becomes "Verse 1",
            // then "Verse 2". At most ten zeros are written, however many the name had.
            candidate = prefix + (hadDigits ? "" : " ") + juce::String::repeatedString ("0", juce::jmin (10, width - digits.length())) + digits;
            return true;
        }

        juce::String prefix;
        int width = 0;
        juce::int64 number = 0;
        bool hadDigits = false;
    };
}

SaveBeatModal::SaveBeatModal (ZBAudioProcessor& p)
    : processor (p),
      addButton (old.iconButton, kv::Mui::_add, {}, 0, 0, 25),
      searchButton (old.iconButton, kv::Mui::_search, {}, 0, 0, 25)
{
    title = "SAVE Beat";
    actionLabel = "Save";
    hasAction = true;
    closeLabel = "Close";
    panelWidth = 1000;
    panelHeight = 550;

    styleJsonView (jsonView);
    jsonView.setReadOnly (true);

    for (auto* field : { &nameField, &variantField })
    {
        field->setLookAndFeel (&textLook);
        field->setFont (textLook.textEditorTheme.font.withHeight (textLook.textEditorTheme.fontSize));
        field->setColour (juce::TextEditor::textColourId, textLook.textEditorTheme.normal.text);
        field->onTextChange = [this] { validateForm(); };
        // The field keeps Return; Escape closes the dialog as Close does.
        field->onEscapeKey = [this] { close(); };
    }

    for (auto* child : std::initializer_list<juce::Component*> { &collectionCombo, &addButton, &searchButton, &nameField,
                                                                 &variantField, &jsonView })
        addAndMakeVisible (child);

    // The choice is stored even during set-up; only the new proposal and the check wait until
    // initialising is cleared.
    collectionCombo.onChange = [this] (int value)
    {
        processor.beats.saveCurrentCollection (value);
        collectionIndex = value;

        if (! initialising)
        {
            checkCurrentVar();
            validateForm();
        }
    };

    initialising = false;
}

SaveBeatModal::~SaveBeatModal()
{
    // textLook is declared after the fields and so destroyed before them; they must let go of it
    // first.
    nameField.setLookAndFeel (nullptr);
    variantField.setLookAndFeel (nullptr);
}

void SaveBeatModal::init()
{
    initialising = true;

    // The positions below are offsets from panelX and panelY, so the panel is centred before
    // anything is placed.
    coverParentAndCentrePanel();
    initAction();
    initCollectionsCombo();

    addButton.place (panelX + 207, panelY + 5, 25);
    nameField.setBounds (panelX + 5, panelY + 35, 200, 25);
    searchButton.place (panelX + 207, panelY + 35, 25);
    variantField.setBounds (panelX + 5, panelY + 65, 200, 25);
    resized();
    initialising = false;
}

void SaveBeatModal::initCollectionsCombo()
{
    collectionCombo.setSize (panelX + 5, panelY + 5, 200, 200);
    collectionCombo.list.list.clear();

    const auto names = processor.beats.getColNames();

    // The item's value is the index of the collection, which selectedCollectionId turns back into
    // an id.
    for (int i = 0; i < names.size(); ++i)
        collectionCombo.list.addItem (names[i], i);

    collectionIndex = processor.beats.getCurrentColIdx();
    collectionCombo.select (collectionIndex, false);
}

void SaveBeatModal::resized()
{
    jsonView.setBounds (panelX + 500, panelY + 5, panelWidth - 505, panelHeight - 10);
}

void SaveBeatModal::open (const juce::var& beatToSave)
{
    // A juce::var shares its object, so the texts action() sets later also reach the caller's
    // beat.
    beat = beatToSave;
    init();

    if (beat.isObject())
    {
        jsonDocument.replaceAllContent (juce::JSON::toString (beat, false));
        const auto index = processor.beats.getColIdxById (readText (beat, id_c, "1"));

        // With index -1 the current collection and the texts of both fields stay as they are.
        if (index != -1)
        {
            collectionIndex = index;
            collectionCombo.select (index, false);
            checkCurrentVar();
        }
    }

    validateForm();
    setVisible (true);
}

void SaveBeatModal::show()
{
    init();
    setVisible (true);
}

void SaveBeatModal::hide()
{
    // Both close() and action() end here, so the closed event is posted whether or not a beat was
    // saved.
    setVisible (false);
    processor.context.modalEvents.next (ModalTypes::beatModalClosed, {});
}

//==============================================================================
bool SaveBeatModal::isTaken (const juce::String& name, const juce::String& collectionId, const juce::String& variant) const
{
    // The fallback texts must match those in checkCurrentVar, or the proposal and this check would
    // compare different names.
    if (const auto* presets = processor.settings.getProperty (id_defaultBeats).getArray())
        for (const auto& preset : *presets)
            if (readText (preset, id_y, "New Beat") == name && readText (preset, id_c, "1") == collectionId
                && readText (preset, id_b, "Verse") == variant)
                return true;

    return false;
}

juce::String SaveBeatModal::selectedCollectionId() const
{
    const auto& list = collectionCombo.list.list;
    const auto value = juce::isPositiveAndBelow (list.selectedIndex, (int) list.items.size())
                           ? list.items[(size_t) list.selectedIndex].value
                           : -1;
    return processor.beats.getColIdByIdx (value);
}

void SaveBeatModal::checkCurrentVar()
{
    const auto name = readText (beat, id_y, "New Beat");
    nameField.setText (name, false);

    const auto collectionId = processor.beats.getColIdByIdx (collectionIndex);
    const auto variant = readText (beat, id_b, "Verse");
    Variant parts (variant);
    auto candidate = variant;
    int renames = 0;

    // A new candidate may match a preset already passed, so the list is walked until a pass
    // renames nothing. With presets "Verse 1", "Verse" and a beat "Verse", the first pass gives
    // "Verse 1", the second "Verse 2", and the third ends the loop.
    for (bool changed = true; changed;)
    {
        changed = false;

        if (const auto* presets = processor.settings.getProperty (id_defaultBeats).getArray())
        {
            for (const auto& preset : *presets)
            {
                if (readText (preset, id_y, "New Beat") != name || readText (preset, id_c, "1") != collectionId
                    || readText (preset, id_b, "Verse") != candidate)
                    continue;

                // At the limit changed stays false and the loop ends; the candidate may then still
                // be taken, and validateForm keeps Save disabled.
                if (renames >= maxRenames || ! parts.next (candidate))
                    continue;

                ++renames;
                changed = true;
            }
        }
    }

    variantField.setText (candidate, false);
}

void SaveBeatModal::validateForm()
{
    const auto variant = variantField.getText();
    const auto allowed = beat.isObject() && variant.isNotEmpty()
                         && ! isTaken (nameField.getText(), selectedCollectionId(), variant);

    actionButton.setDisabled (! allowed);
}

void SaveBeatModal::action()
{
    auto* object = beat.getDynamicObject();

    if (object == nullptr)
        return;

    object->setProperty (id_c, selectedCollectionId());
    object->setProperty (id_y, nameField.getText());
    object->setProperty (id_b, variantField.getText());

    auto presets = processor.settings.getProperty (id_defaultBeats);

    // The local var shares its array with the settings, so add() changes the stored list in place.
    // The clone keeps the preset apart from later changes to beat.
    if (auto* list = presets.getArray())
        list->add (beat.clone());
    else
        processor.settings.setProperty (id_defaultBeats, juce::Array<juce::var> { beat.clone() }, nullptr);

    processor.beats.initBeats();
    hide();
}
