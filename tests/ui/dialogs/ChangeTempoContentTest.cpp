/*
 * Opens the tempo dialog through the processor's hook over a real host, then works its field, step
 * buttons and Convert directly. The starting tempo comes from the id_bpm setting, so each test
 * goes through open() before it touches the form. Convert writes id_tmp and only then posts the
 * edit message; a tempo outside 40 to 200 stops it.
 */
#include "ui/dialogs/DialogTestSupport.h"

#include "state/Ids.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{

struct TempoRig : DialogRig
{
    ChangeTempoContent& form() { return host->changeTempoContent; }

    // A void bpm removes the property, so the dialog has to fall back on the settings default. The
    // setting is written before the hook runs because the form takes its text from it on opening.
    void open (juce::var bpm)
    {
        if (bpm.isVoid())
            processor.context.settings.removeProperty (id_bpm, nullptr);
        else
            processor.context.settings.setProperty (id_bpm, bpm, nullptr);

        processor.modals.openChangeTempoDialog();
    }
};

} // namespace

TEST (ChangeTempoContent, OpensWithTheProjectTempoAndChecksTheRange)
{
    struct Row
    {
        const char* what;
        juce::var bpm;
        const char* text;
        bool convertEnabled;
    };

    const std::vector<Row> rows {
        { "120 is in range", 120, "120", true },
        { "a missing tempo reads the settings default 100", {}, "100", true },
        { "40 and 200 are both allowed", 40, "40", true },
        { "200", 200, "200", true },
        { "a tempo from a host outside the range shows unchanged", 250, "250", false },
        { "39", 39, "39", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        TempoRig t;
        t.open (row.bpm);

        EXPECT_EQ (t.form().tempoField.editor.getText(), row.text);
        EXPECT_EQ (! t.form().convertBtn.disabled, row.convertEnabled);
        EXPECT_EQ (t.form().tempoField.editor.getTooltip(), row.convertEnabled ? juce::String() : "Allowed range: 40 - 200");
    }
}

TEST (ChangeTempoContent, EmptyingTheFieldDisablesConvert)
{
    TempoRig t;
    t.open (120);
    type (t.form().tempoField, "");

    EXPECT_EQ (t.form().tempo, 0);
    EXPECT_TRUE (t.form().convertBtn.disabled);
    EXPECT_EQ (t.form().tempoField.editor.getTextToShowWhenEmpty(), "Target BPM");
}

TEST (ChangeTempoContent, StepsClampToTheRange)
{
    struct Row
    {
        const char* start;
        int delta;
        const char* expected;
    };

    // The step comes first and the clamp after it: 5 + 1 = 6 becomes 40, and 999 - 1 = 998 becomes
    // 200. An empty field counts as 0, so a step up from it also lands on 40.
    const std::vector<Row> rows {
        { "120", 1, "121" }, { "120", -1, "119" }, { "5", 1, "40" }, { "5", -1, "40" }, { "999", 1, "200" },
        { "999", -1, "200" }, { "200", 1, "200" }, { "40", -1, "40" }, { "", 1, "40" },
    };

    TempoRig t;
    t.open (120);
    auto& f = t.form();

    for (const auto& row : rows)
    {
        type (f.tempoField, row.start);
        (row.delta > 0 ? f.increaseBtn : f.decreaseBtn).onClick();
        EXPECT_EQ (f.tempoField.editor.getText(), row.expected) << row.start << " " << row.delta;
        const int expected = juce::String (row.expected).getIntValue();
        // The button changes the text at once, but f.tempo follows through the editor's later
        // change message, so the message loop has to run before it can be compared.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return f.tempo == expected; }, 30000)) << "the step notifies the field's change";
        EXPECT_FALSE (f.convertBtn.disabled);
    }

    for (auto* b : { &f.increaseBtn, &f.decreaseBtn })
    {
        EXPECT_TRUE (b->fireOnMouseDown);
        EXPECT_TRUE (b->autoRepeat);
        EXPECT_EQ (b->repeatDelayMs, 500);
        EXPECT_EQ (b->repeatIntervalMs, 100);
    }
}

TEST (ChangeTempoContent, ConvertStoresTheTempoThenPostsTheEditMessageThenCloses)
{
    TempoRig t;
    juce::StringArray seen;
    // Reads id_tmp inside the callback, so the text records what was stored at the moment the edit
    // message went out. A store made after the post would not show 150 here.
    const int id = t.processor.context.modalEvents.subscribe ([&] (ModalTypes type, juce::var payload)
    {
        if (type == ModalTypes::editCommand)
            seen.add ("edit " + payload[id_msg].toString() + " tmp " + t.processor.context.settings[id_tmp].toString());
    });

    t.open (120);
    type (t.form().tempoField, "150");
    t.form().convertBtn.onClick();
    t.processor.context.modalEvents.unsubscribe (id);

    EXPECT_EQ (seen.joinIntoString (","), "edit 10 tmp 150");
    EXPECT_EQ (t.host->getShownContent(), nullptr);

    // open() writes id_bpm and leaves id_tmp alone, so the 150 from the first Convert must still
    // be there after 300 is refused.
    t.open (120);
    type (t.form().tempoField, "300");
    t.form().convertBtn.onClick();
    EXPECT_EQ ((int) t.processor.context.settings[id_tmp], 150) << "out of range: nothing stored";
    EXPECT_EQ (t.host->getShownContent(), &t.form()) << "and the dialog stays";
}
