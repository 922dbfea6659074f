#pragma once

#include "ui/legacy/LegacyLookAndFeels.h"
#include "ui/legacy/MyCombos.h"
#include "ui/legacy/MyModal.h"

#include <juce_gui_extra/juce_gui_extra.h>

class ZBAudioProcessor;

/**
    The save-beat dialog: stores the beat of the edited beat box as a new preset of the beat
    library, in a chosen collection, under a preset name and a variant name. It proposes a
    variant name that no preset of that name and collection has, and keeps Save disabled while
    the entered name and variant are taken. The beat is shown as JSON beside the fields.

    It lives in the older modal layer, which opens it on ModalTypes::saveBeatShow with open(); it
    posts ModalTypes::beatModalClosed when it closes. Message thread only.
*/
class SaveBeatModal : public MyModal
{
public:
    explicit SaveBeatModal (ZBAudioProcessor& processor);
    ~SaveBeatModal() override;

    /** Opens the dialog for a beat in its export form: fills the fields, proposes a variant,
        validates and shows it. */
    void open (const juce::var& beatToSave);

    void show() override;
    void hide() override;
    void close() override { hide(); }
    void action() override;
    void paint (juce::Graphics& g) override { paintModal (g); }
    void resized() override;

    /** Lays the dialog out over its parent and fills the collection choice. */
    void init();
    void initCollectionsCombo();

    /** Fills the name field and proposes a variant name that does not clash in the chosen
        collection. */
    void checkCurrentVar();

    /** Enables Save unless the variant is empty or taken for the name in the collection (or
        there is no beat to save). */
    void validateForm();

    /** Renames checkCurrentVar makes at most before it proposes the last candidate. */
    static constexpr int maxRenames = 1000;

    juce::var beat;
    bool initialising = true;
    int collectionIndex = 0;
    ZBAudioProcessor& processor;
    MyScrollableCombo collectionCombo { old.scrollableCombo, 0 };
    MyIconButton addButton, searchButton;
    juce::TextEditor nameField, variantField;
    juce::CodeDocument jsonDocument;
    juce::CPlusPlusCodeTokeniser tokeniser;
    juce::CodeEditorComponent jsonView { jsonDocument, &tokeniser };
    MyLookAndFeel textLook;

private:
    /** True when a preset of `name` and `variant` is in the collection with this id. */
    bool isTaken (const juce::String& name, const juce::String& collectionId, const juce::String& variant) const;
    juce::String selectedCollectionId() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveBeatModal)
};
