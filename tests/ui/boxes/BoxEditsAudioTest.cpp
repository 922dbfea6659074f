#include "../../samples/SampleFixtures.h"

#include "app/PluginProcessor.h"
#include "engine/SlotAudio.h"
#include "samples/SampleTools.h"
#include "state/BoxObjects.h"
#include "state/Ids.h"
#include "support/FileTimes.h"
#include "support/ProjectFixture.h"
#include "ui/boxes/BoxEditor.h"
#include "ui/dialogs/DialogTestSupport.h"
#include "ui/main/GridTestRig.h"

#include <gtest/gtest.h>

#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Whatever edits a box, whenever a load for it lands, its pad plays what the box asks for
// once the loader is idle: its file at its sound settings, at its volume, pan and output.

namespace box_edits_audio_test
{
using namespace velmor::test;

constexpr double rate = 44100.0;

/** A processor with the box editor open over page 0 and the dialog layer, the real loader and
    the loop conversion of file drops; project tempo 100 with the tempo conversion on. Box 1 on
    pad 0 is the sample "drums 120bpm.wav", one bar at 120 beats per minute, not loaded. */
struct EditsRig
{
    EditsRig()
    {
        context.config.cacheFolder = cache.get();
        loader.outputSampleRate = rate;
        loader.audioReady = true;
        settings.setProperty (id_bpm, 100, nullptr);
        settings.setProperty (id_autoConvertTempo, true, nullptr);
        settings.setProperty (id_boxEdited, true, nullptr);
        settings.setProperty (id_pageNo, 0, nullptr);

        host.setBounds (0, 0, 464, 677);
        host.subscribeEvents();
        dialogs.area.setSize (800, 600);

        // The reports of failed loads the processor shows, kept as the title and the text.
        processor.modals.openGenericTextDialog = [this, show = processor.modals.openGenericTextDialog]
            (juce::String title, juce::String text, int width, int height)
        {
            reports.add (title + "\n" + text);

            if (show)
                show (title, text, width, height);
        };

        drums = writeAudio (files / "drums 120bpm.wav", 1, rate, 88200, sine (220.0, rate));
        a = writeAudio (files / "a.wav", 1, rate, 48000, sine (330.0, rate));
        b = writeAudio (files / "b.wav", 1, rate, 30000, sine (440.0, rate));
        c = writeAudio (files / "c.wav", 1, rate, 20000, sine (550.0, rate));
        put (drums, BoxType::sample);
    }

    /** A new box 1 on `file`, of `type` with `extra` keys. */
    static juce::var boxOn (const juce::File& file, BoxType type, BoxProperties extra = {})
    {
        auto* object = new juce::DynamicObject();
        object->setProperty (id_type, (int) type);
        object->setProperty (id_id, 1);
        object->setProperty (id_name, file.getFileNameWithoutExtension());
        object->setProperty (id_filePath, file.getFullPathName());

        for (const auto& [key, value] : extra)
            object->setProperty (key, value);

        return juce::var (object);
    }

    /** Box 1 on `file`, as a box of `type` with `extra` keys, a new object as after a load. */
    void put (const juce::File& file, BoxType type, BoxProperties extra = {})
    {
        context.data[id_pages][0].getArray()->set (0, boxOn (file, type, extra));
    }

    juce::var box() const { return BoxObjects::getBoxById (context.data, 1); }

    /** Box 1 the drum loop of one bar at 120, converted to 100 and loaded. */
    void putConvertedLoop()
    {
        put (drums, BoxType::loop, { { id_obpm, 120 }, { id_bpm, 100 }, { id_length, 1 }, { id_tempoRatio, 1.2 } });
        load();
    }

    /** Loads box 1 as the start-up load does. */
    void load() { ASSERT_TRUE (loader.loadBox (box())); }

    /** A press on pad 0 of the grid: the box editor shows box 1. */
    void press()
    {
        context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::padPress, 0, 127, 0 });
        host.tick();
    }

    /** A reload of box 1 after a change of its sound settings, as the loader's task. */
    void reloadWith (BoxProperties changes)
    {
        context.changeBox (box(), [&] (juce::DynamicObject& object)
        {
            for (const auto& [key, value] : changes)
                object.setProperty (key, value);
        });

        ASSERT_TRUE (loader.reloadBox (box(), false));
    }

    /** Edit Box Content over pad 0: `change` made in the form, then Apply. */
    void editBoxContent (const std::function<void (EditBoxContent&)>& change)
    {
        selectCells (context, 0, 0, 0, 0);
        processor.modals.openEditBoxDialog();
        change (dialogs.host->editBoxContent);
        dialogs.host->editBoxContent.onApply();
    }

    /** `action` while `pause` holds a load, then the load goes on to its end; false when no
        load was held or the loader never came to rest. */
    bool whileHeld (PauseAtFirstVoiceStop& pause, const std::function<void()>& action)
    {
        return pause.during (action) && idle();
    }

    /** Every load, conversion, box change and retry is over, and stays so for longer than an
        editor's retry takes to come round. */
    bool idle()
    {
        auto quiet = [this]
        {
            return ! loader.busy.load() && ! loader.isThreadRunning() && ! loader.boxEdits.hasPending()
                && ! loader.slotSync.hasPending() && ! tools.running.load();
        };

        for (;;)
        {
            if (! pumpUntil (quiet))
                return false;

            const auto since = juce::Time::getMillisecondCounter();

            if (pumpUntil ([&] { return ! quiet() || juce::Time::getMillisecondCounter() - since > 400; }) && quiet())
                return true;
        }
    }

    DialogRig dialogs;
    ZBAudioProcessor& processor = dialogs.processor;
    Context& context = processor.context;
    juce::ValueTree& settings = context.settings;
    SampleLoader& loader = processor.samplePlayer.sampleLoader;
    TempFolder files, cache;
    BoxEditor host { processor };
    SampleTools tools { context, processor.samplePlayer };
    juce::File drums, a, b, c;
    juce::StringArray reports;
};

SampleBoxEditor& samplePanel (EditsRig& rig) { return rig.host.sampleBoxEditor; }

/** The import of `file` in the shown sample editor, to its end. */
void importInSampleEditor (EditsRig& rig, const juce::File& file)
{
    auto& panel = samplePanel (rig);
    panel.fileImport->filesChosen (panel.boxId, { file });
    ASSERT_TRUE (pumpUntil ([&]
    {
        panel.timerCallback();
        return ! panel.fileImport->loadingFile;
    }));
}

/** The shown sample editor's high-pass switched on at `hz` and applied. */
void applyHighPass (EditsRig& rig, int hz)
{
    auto& panel = samplePanel (rig);
    panel.hiPassKnob.setValue (hz);
    panel.hiPassKnob.setOff (false);
    panel.filterSwitched (true);
    panel.applyFiltersBtn.onClick();
}

/** Box `templateKey` of the settings, the template New takes, on `file`. */
void setTemplate (EditsRig& rig, const juce::Identifier& templateKey, const juce::File& file)
{
    auto* templ = new juce::DynamicObject();
    templ->setProperty (id_filePath, file.getFullPathName());
    templ->setProperty (id_name, "new");
    templ->setProperty (id_vol, 70);
    rig.settings.setProperty (templateKey, juce::var (templ), nullptr);
}

/** Box 1 on a.wav, shown in the box editor, reloads at ratio 1.2; meanwhile the editor's Clear,
    then its New of `type` from a template on c.wav. */
void clearThenNewDuringAReload (EditsRig& rig, BoxType type, const juce::Identifier& templateKey)
{
    rig.put (rig.a, BoxType::sample);
    rig.press();
    setTemplate (rig, templateKey, rig.c);
    PauseAtFirstVoiceStop pause (rig.loader);
    rig.reloadWith ({ { id_tempoRatio, 1.2 } });
    ASSERT_TRUE (rig.whileHeld (pause, [&]
    {
        rig.host.clearBox();
        rig.host.newBox (type);
    }));
}

TEST (BoxEditsAudio, APadPlaysWhatItsBoxAsksForAfterEveryEditDuringALoad)
{
    struct Case
    {
        const char* shows;
        std::function<void (EditsRig&)> steps;
        const char* file;   // the file box 1 names at the end
    };

    const Case cases[] {
        { "b.wav imported in the sample editor while the loop conversion of box 1 reads it",
          [] (EditsRig& rig)
          {
              rig.press();
              PauseAtFirstVoiceStop pause (rig.loader);
              rig.tools.autoConvertToLoopsAsync ({ 1 }, {});
              ASSERT_TRUE (rig.whileHeld (pause, [&] { importInSampleEditor (rig, rig.b); }));
          },
          "b.wav" },

        { "a 700 Hz high-pass applied in the sample editor while the conversion loads box 1 as a loop at 100 bpm",
          [] (EditsRig& rig)
          {
              rig.press();
              PauseAtFirstVoiceStop pause (rig.loader, 1);
              rig.tools.autoConvertToLoopsAsync ({ 1 }, {});
              ASSERT_TRUE (rig.whileHeld (pause, [&] { applyHighPass (rig, 700); }));
              EXPECT_TRUE (BoxObjects::isType (rig.box(), BoxType::loop)) << "the conversion made it a loop";
              EXPECT_EQ ((int) rig.box()[id_hpf], 700) << "with the high-pass";
          },
          "drums 120bpm.wav" },

        { "Clear, then New loop in the box editor while box 1 reloads at ratio 1.2",
          [] (EditsRig& rig) { clearThenNewDuringAReload (rig, BoxType::loop, id_lastLoop); },
          "c.wav" },

        { "Clear, then New sample in the box editor while box 1 reloads at ratio 1.2",
          [] (EditsRig& rig) { clearThenNewDuringAReload (rig, BoxType::sample, id_lastSample); },
          "c.wav" },

        { "volume 50 and pan 30 applied in Edit Box Content while box 1 reloads with a high-pass",
          [] (EditsRig& rig)
          {
              rig.put (rig.a, BoxType::sample);
              rig.load();
              PauseAtFirstVoiceStop pause (rig.loader);
              rig.reloadWith ({ { id_hpf, 700 } });
              ASSERT_TRUE (rig.whileHeld (pause, [&]
              {
                  rig.editBoxContent ([] (EditBoxContent& form)
                  {
                      form.volumeKnob.onChange (50);
                      form.panKnob.onChange (30);
                  });
              }));
          },
          "a.wav" },

        { "a converted loop's duration applied in Edit Box Content while it loads",
          [] (EditsRig& rig)
          {
              rig.putConvertedLoop();
              PauseAtFirstVoiceStop pause (rig.loader);
              ASSERT_TRUE (rig.loader.reloadBox (rig.box(), true));
              ASSERT_TRUE (rig.whileHeld (pause, [&] { rig.editBoxContent ([] (EditBoxContent& form) { form.durationSelect.selectItem (2, true); }); }));
              EXPECT_EQ ((int) rig.box()[id_length], 2);
          },
          "drums 120bpm.wav" },

        { "a converted loop's duration applied in Edit Box Content, no load in flight",
          [] (EditsRig& rig)
          {
              rig.putConvertedLoop();
              rig.editBoxContent ([] (EditBoxContent& form) { form.durationSelect.selectItem (2, true); });
          },
          "drums 120bpm.wav" },

        { "the sample editor's volume knob turned to 40 while its high-pass switched on reloads the box",
          [] (EditsRig& rig)
          {
              rig.put (rig.a, BoxType::sample);
              rig.press();
              PauseAtFirstVoiceStop pause (rig.loader);
              applyHighPass (rig, 700);
              ASSERT_TRUE (rig.whileHeld (pause, [&] { samplePanel (rig).volumeChanged (40); }));
          },
          "a.wav" },

        { "a box without \"vol\" shown in the sample editor, then its pan turned",
          [] (EditsRig& rig)
          {
              rig.press();
              EXPECT_EQ (samplePanel (rig).volKnob.value, 100) << "the box plays at full volume";
              samplePanel (rig).panChanged (-20);
              EXPECT_EQ ((int) rig.settings.getProperty (id_lastSample)[id_vol], 100) << "the next new sample box too";
          },
          "drums 120bpm.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        EditsRig rig;

        c.steps (rig);
        ASSERT_TRUE (rig.idle());

        const auto box = rig.box();
        const auto described = juce::JSON::toString (box, true);
        EXPECT_EQ (juce::File (box[id_filePath].toString()).getFileName(), c.file) << described;
        EXPECT_TRUE (rig.loader.playsAudioOf (1, box)) << "the pad plays other audio than " << described;

        const auto gains = BoxObjects::getGains (box);
        const auto voice = [&]
        {
            const juce::ScopedLock sl (rig.context.sampleLock);
            return rig.context.getSample (1);
        }();

        EXPECT_FLOAT_EQ (voice.gainLeft, gains.left) << described;
        EXPECT_FLOAT_EQ (voice.gainRight, gains.right) << described;
        EXPECT_EQ (voice.outputPair, BoxObjects::getOut (box)) << described;
    }
}

TEST (BoxEditsAudio, ABoxWhoseLoadFailedLoadsItsFileOnceItIsBack)
{
    struct Case
    {
        const char* shows;
        bool cutShort;   // the file was cut short at the load and is written whole again; else moved away and back
        bool newBox;     // then a box on the same file is put at the id; else Edit Box Content's volume
    };

    const Case cases[] {
        { "the file moved back with its old time, then Edit Box Content's volume", false, false },
        { "the file written whole again, then Edit Box Content's volume", true, false },
        { "the file moved back with its old time, then a box on it put at the id", false, true },
        { "the file written whole again, then a box on it put at the id", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        EditsRig rig;
        rig.put (rig.a, BoxType::sample);

        juce::MemoryBlock whole;
        ASSERT_TRUE (rig.a.loadFileAsData (whole));
        const auto away = rig.files / "away.wav";

        if (c.cutShort)
            ASSERT_TRUE (rig.a.replaceWithData (whole.getData(), 20));
        else
            ASSERT_TRUE (rig.a.moveFileTo (away));

        // The project's load fails.
        EXPECT_FALSE (rig.loader.loadBox (rig.box()));
        ASSERT_TRUE (rig.idle());
        ASSERT_TRUE (BoxObjects::getFlag (rig.box(), id_error));

        if (c.cutShort)
            ASSERT_TRUE (rig.a.replaceWithData (whole.getData(), whole.getSize()));
        else
            ASSERT_TRUE (away.moveFileTo (rig.a));

        if (c.newBox)
            ASSERT_TRUE (rig.context.setBox (1, EditsRig::boxOn (rig.a, BoxType::sample)));
        else
            rig.editBoxContent ([] (EditBoxContent& form) { form.volumeKnob.onChange (50); });

        ASSERT_TRUE (rig.idle());
        EXPECT_TRUE (rig.loader.playsAudioOf (1, rig.box())) << "the pad is silent";
        EXPECT_FALSE (BoxObjects::getFlag (rig.box(), id_error));
    }
}

/** Writes `size` bytes of `data` over `file` in place, as an editor saving over it does: the
    same file, cut to nothing first. */
bool writeInPlace (const juce::File& file, const void* data, size_t size)
{
    juce::FileOutputStream out (file);
    return out.openedOk() && out.setPosition (0) && out.truncate().wasOk() && out.write (data, size)
        && (out.flush(), out.getStatus().wasOk());
}

/** The frames that box 1's voice plays. */
int framesOfBox1 (EditsRig& rig)
{
    const juce::ScopedLock sl (rig.context.sampleLock);
    return rig.context.getSample (1).end;
}

/** The shown editor's timer, until its file watch has looked at the file once. */
void letTheWatchLook (EditsRig& rig)
{
    for (int i = 0; i < BoxEditorPlayback::fileWatchPeriod; ++i)
        samplePanel (rig).timerCallback();
}

/** A press on pad 0 while no box is edited, from the mouse (message thread) or from the
    controller (another thread, as the audio callback). */
void pressPad (EditsRig& rig, bool fromController)
{
    rig.settings.setProperty (id_boxEdited, false, nullptr);
    const LaunchpadEvent press { LaunchpadEvent::padPress, 0, 127, 0 };

    if (fromController)
        std::thread ([&] { rig.context.launchpadInEvents.publish (press); }).join();
    else
        rig.context.launchpadInEvents.publish (press);

    rig.context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::padRelease, 0, 0, 0 });
}

/** The boxes' lines of `text`, a report or the loader's error log. */
int boxLinesOf (const juce::String& text)
{
    int lines = 0;

    for (const auto& line : juce::StringArray::fromLines (text))
        lines += line.startsWith ("Page: ") ? 1 : 0;

    return lines;
}

/** Failed loads since this was last asked: lines of the loader's error log, and of the reports
    shown, which take theirs from the log. */
int failedLoadLines (EditsRig& rig)
{
    int lines = boxLinesOf (rig.loader.takeErrorLog());

    for (const auto& report : rig.reports)
        lines += boxLinesOf (report);

    rig.reports.clear();
    return lines;
}

// A press on a pad whose box's last load failed loads it once its file is no longer as it was at
// the failure; a file that fails again fails once more, and nothing loads again by itself.
TEST (BoxEditsAudio, APressOnAMarkedPadLoadsItsFileOnceItIsBack)
{
    for (const bool fromController : { false, true })
    {
        SCOPED_TRACE (fromController ? "pressed on the controller" : "clicked");
        EditsRig rig;
        rig.put (rig.a, BoxType::sample);
        rig.processor.controllerPanel.redrawLaunchpad();

        juce::MemoryBlock whole;
        ASSERT_TRUE (rig.a.loadFileAsData (whole));
        const auto away = rig.files / "away.wav";
        ASSERT_TRUE (rig.a.moveFileTo (away));

        // The project's load fails: the pad is marked and a press is silent.
        EXPECT_FALSE (rig.loader.loadBox (rig.box()));
        ASSERT_TRUE (rig.idle());
        ASSERT_TRUE (BoxObjects::getFlag (rig.box(), id_error));
        rig.loader.takeErrorLog();

        pressPad (rig, fromController);
        ASSERT_TRUE (rig.idle());
        EXPECT_EQ (failedLoadLines (rig), 0) << "the file is as it was at the failure: nothing is tried";

        // Back, but broken in another way: one more failure, and no more.
        ASSERT_TRUE (rig.a.replaceWithData (whole.getData(), 30));
        pressPad (rig, fromController);
        ASSERT_TRUE (rig.idle());
        EXPECT_EQ (failedLoadLines (rig), 1) << "tried once";
        EXPECT_TRUE (BoxObjects::getFlag (rig.box(), id_error));

        pressPad (rig, fromController);
        ASSERT_TRUE (rig.idle());
        EXPECT_EQ (failedLoadLines (rig), 0) << "not again while the file stays as it failed";

        // Whole again, moved back with its old time: the press loads it and the mark goes.
        ASSERT_TRUE (rig.a.deleteFile());
        ASSERT_TRUE (away.moveFileTo (rig.a));
        pressPad (rig, fromController);
        ASSERT_TRUE (rig.idle());
        EXPECT_EQ (failedLoadLines (rig), 0);
        EXPECT_TRUE (rig.loader.playsAudioOf (1, rig.box())) << "the pad is silent";
        EXPECT_EQ (framesOfBox1 (rig), 48000);
        EXPECT_FALSE (BoxObjects::getFlag (rig.box(), id_error));
        EXPECT_FALSE (rig.context.launchpadData.getBox (0).error) << "the pad still shows the mark";
    }
}

// A press on a marked pad whose file came back broken shows the failure once, as a project's load
// shows its failures; another press on the file as it is shows nothing more.
TEST (BoxEditsAudio, APressWhoseLoadFailsAgainIsReportedOnce)
{
    for (const bool fromController : { false, true })
    {
        SCOPED_TRACE (fromController ? "pressed on the controller" : "clicked");
        EditsRig rig;
        rig.put (rig.a, BoxType::sample);
        rig.processor.controllerPanel.redrawLaunchpad();
        ASSERT_TRUE (rig.a.deleteFile());

        // The project's load fails; its report is shown and done with.
        EXPECT_FALSE (rig.loader.loadBox (rig.box()));
        ASSERT_TRUE (rig.idle());
        ASSERT_TRUE (BoxObjects::getFlag (rig.box(), id_error));
        rig.processor.checkLoadingErrors();
        ASSERT_EQ (rig.reports.size(), 1);
        rig.reports.clear();

        // A text file in its place.
        ASSERT_TRUE (rig.a.replaceWithText ("not audio\n"));
        pressPad (rig, fromController);
        ASSERT_TRUE (rig.idle());
        ASSERT_EQ (rig.reports.size(), 1) << "the failure was not shown";
        EXPECT_TRUE (rig.reports[0].startsWith ("Error loading files\n")) << rig.reports[0];
        EXPECT_TRUE (rig.reports[0].contains ("Page: 1, box: 1, file: " + rig.a.getFullPathName() + "\n")) << rig.reports[0];
        EXPECT_EQ (boxLinesOf (rig.reports[0]), 1) << rig.reports[0];
        EXPECT_TRUE (BoxObjects::getFlag (rig.box(), id_error));

        pressPad (rig, fromController);
        ASSERT_TRUE (rig.idle());
        EXPECT_EQ (rig.reports.size(), 1) << "shown again for the same file";
        EXPECT_EQ (boxLinesOf (rig.loader.takeErrorLog()), 0) << "loaded again";
    }
}

// However many presses a marked pad gets from the controller while the message thread is busy,
// its box waits for one look, and a side button pressed after them still changes the page.
TEST (BoxEditsAudio, AFloodOfPressesOnAMarkedPadKeepsTheSideButtonAndLooksAtTheBoxOnce)
{
    EditsRig rig;
    rig.put (rig.a, BoxType::sample);
    rig.processor.controllerPanel.redrawLaunchpad();

    juce::MemoryBlock whole;
    ASSERT_TRUE (rig.a.loadFileAsData (whole));
    ASSERT_TRUE (rig.a.deleteFile());
    EXPECT_FALSE (rig.loader.loadBox (rig.box()));
    ASSERT_TRUE (rig.idle());
    ASSERT_TRUE (BoxObjects::getFlag (rig.box(), id_error));
    rig.loader.takeErrorLog();

    // Back, but broken in another way: the look loads it, and it fails.
    ASSERT_TRUE (rig.a.replaceWithData (whole.getData(), 30));
    rig.settings.setProperty (id_boxEdited, false, nullptr);
    const int page = 3;

    std::thread controller ([&]
    {
        for (int i = 0; i < 1000; ++i)
        {
            rig.context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::padPress, 0, 127, i % 512 });
            rig.context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::padRelease, 0, 0, 0 });
        }

        rig.context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::sidePress, page, 127, 0 });
    });
    controller.join();

    ASSERT_TRUE (rig.idle());
    EXPECT_EQ ((int) rig.settings[id_pageNo], page) << "the side button was lost";
    EXPECT_EQ (rig.processor.controllerPanel.currentPage.load(), page);
    EXPECT_EQ (failedLoadLines (rig), 1) << "the box was not loaded once";
    EXPECT_TRUE (BoxObjects::getFlag (rig.box(), id_error));
}

/** Box 1 loaded before its file is there, as before a copy of it begins: its pad is marked. */
void loadBeforeTheCopy (EditsRig& rig)
{
    rig.processor.controllerPanel.redrawLaunchpad();
    EXPECT_FALSE (rig.loader.loadBox (rig.box()));
    ASSERT_TRUE (rig.idle());
    ASSERT_TRUE (BoxObjects::getFlag (rig.box(), id_error));
    rig.loader.takeErrorLog();
}

// A box's file read while it is being copied (the first half of its bytes there, with a header
// that claims the whole, the rest written as the read ends) is read again once the copy has
// stayed as it is, whatever loaded it: the pad ends with the whole file.
TEST (BoxEditsAudio, AFileReadWhileItIsCopiedEndsWhole)
{
    enum class Load { press, project, boxPut };

    struct Case
    {
        const char* shows;
        Load load;
        bool sameTime; // the copy's second step leaves the time of its first, as on a FAT stick
    };

    const Case cases[] {
        { "a controller press on the marked pad, the second step within the first's time", Load::press, true },
        { "a controller press on the marked pad", Load::press, false },
        { "the project's load", Load::project, false },
        { "a box on the file put at the id", Load::boxPut, false },
    };

    constexpr int frames = 40000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        EditsRig rig;
        juce::MemoryBlock whole;
        ASSERT_TRUE (writeAudio (rig.files / "source.wav", 1, rate, frames, sine (330.0, rate), {}, 16).loadFileAsData (whole));
        const auto copied = rig.files / "copied.wav";
        const auto half = whole.getSize() / 2;

        if (c.load == Load::boxPut)
        {
            rig.put (rig.b, BoxType::sample);
            rig.load();
        }
        else
        {
            rig.put (copied, BoxType::sample);
        }

        if (c.load == Load::press)
        {
            ASSERT_NO_FATAL_FAILURE (loadBeforeTheCopy (rig));
        }

        ASSERT_TRUE (copied.replaceWithData (whole.getData(), half));
        const auto firstStep = modifiedAt (copied);

        auto secondStep = std::make_shared<std::atomic<bool>> (false);
        rig.loader.afterBoxFileRead = [&c, &whole, copied, half, firstStep, secondStep] (const juce::String& path)
        {
            if (path != copied.getFullPathName() || secondStep->exchange (true))
                return;

            {
                juce::FileOutputStream out (copied); // at its end
                out.write (static_cast<const char*> (whole.getData()) + half, whole.getSize() - half);
            }

            if (c.sameTime)
                setModified (copied, firstStep);
        };

        switch (c.load)
        {
            case Load::press:   pressPad (rig, true); break;
            case Load::project: rig.loader.loadAllBoxes(); break;
            case Load::boxPut:  ASSERT_TRUE (rig.context.setBox (1, EditsRig::boxOn (copied, BoxType::sample))); break;
        }

        ASSERT_TRUE (rig.idle());
        ASSERT_TRUE (secondStep->load()) << "the file was never read";
        ASSERT_EQ (copied.getSize(), (juce::int64) whole.getSize());
        EXPECT_EQ (framesOfBox1 (rig), frames) << "the pad keeps a part of the file";
        EXPECT_TRUE (rig.loader.playsAudioOf (1, rig.box())) << "the pad is silent";
        EXPECT_FALSE (BoxObjects::getFlag (rig.box(), id_error));
        EXPECT_EQ (failedLoadLines (rig), 0);

        if (c.load == Load::press)
        {
            EXPECT_FALSE (rig.context.launchpadData.getBox (0).error) << "the pad still shows the mark";
        }
    }
}

/** The frames that the decode of `file` as `box` asks for gives. */
int framesOfLoad (EditsRig& rig, const juce::File& file, const juce::var& box)
{
    SampleBuffer buffer;
    return rig.loader.decodeFile (file.getFullPathName(), box, false, buffer) ? buffer.length : -1;
}

int cacheFiles (EditsRig& rig)
{
    return rig.cache.get().getNumberOfChildFiles (juce::File::findFiles);
}

// A press on a marked pad whose file is being copied, the whole of its read between the copy's
// two steps: the first half of the bytes is there, with a header that claims the whole. The pad
// plays what the file holds and loses its mark; once the second step has come and the file has
// stayed as it is, the box is read once more and ends with the whole file. A file that stays
// cut keeps what it holds, read once, and is no longer looked at once the settling time passed.
TEST (BoxEditsAudio, APressBetweenTheTwoStepsOfACopyEndsWithTheWholeFile)
{
    enum class Rest { later, sameTime, never };

    struct Case
    {
        const char* shows;
        Rest rest;
        BoxType type;
    };

    const Case cases[] {
        { "the rest written after the load, the file's time moved on", Rest::later, BoxType::sample },
        { "the rest written after the load, the file's time set back to the first step's", Rest::sameTime, BoxType::sample },
        { "a converted loop, the rest written with the first step's time", Rest::sameTime, BoxType::loop },
        { "the file stays cut", Rest::never, BoxType::sample },
        { "a converted loop whose file stays cut", Rest::never, BoxType::loop },
    };

    constexpr int frames = 40000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        juce::uint32 now = 1000; // the settling's clock, driven below
        EditsRig rig;
        rig.loader.slotSync.millisecondCounter = [&now] { return now; };
        const auto source = writeAudio (rig.files / "source.wav", 1, rate, frames, sine (330.0, rate), {}, 16);
        juce::MemoryBlock whole;
        ASSERT_TRUE (source.loadFileAsData (whole));
        const auto copied = rig.files / "copied.wav";
        const auto half = whole.getSize() / 2;
        const auto firstHalf = rig.files / "first half.wav";
        ASSERT_TRUE (firstHalf.replaceWithData (whole.getData(), half));

        const BoxProperties loop { { id_obpm, 120 }, { id_bpm, 100 }, { id_length, 1 }, { id_tempoRatio, 1.2 } };
        rig.put (copied, c.type, c.type == BoxType::loop ? loop : BoxProperties {});
        const int wholeFrames = framesOfLoad (rig, source, rig.box());
        const int heldFrames = framesOfLoad (rig, firstHalf, rig.box());
        ASSERT_GT (heldFrames, 0);
        ASSERT_LT (heldFrames, wholeFrames * 6 / 10);
        const int cachedBefore = cacheFiles (rig);

        ASSERT_NO_FATAL_FAILURE (loadBeforeTheCopy (rig));

        ASSERT_TRUE (copied.replaceWithData (whole.getData(), half));
        const auto firstStep = modifiedAt (copied);

        auto reads = std::make_shared<std::atomic<int>> (0);
        rig.loader.afterBoxFileRead = [reads, copied] (const juce::String& path)
        {
            if (path == copied.getFullPathName())
                ++*reads;
        };

        pressPad (rig, true);
        ASSERT_TRUE (pumpUntil ([&]
        {
            return reads->load() == 1 && ! rig.loader.busy.load() && ! rig.loader.isThreadRunning()
                && ! rig.loader.boxEdits.hasPending();
        }));

        // The looks that the load's own box edits asked for are over before the rest comes.
        rig.loader.slotSync.syncNow();

        EXPECT_EQ (framesOfBox1 (rig), heldFrames) << "the pad plays what the first step wrote";
        EXPECT_TRUE (rig.loader.playsAudioOf (1, rig.box()));
        EXPECT_FALSE (BoxObjects::getFlag (rig.box(), id_error));
        EXPECT_EQ (cacheFiles (rig), cachedBefore) << "a cut file's conversion is kept for no later load";
        EXPECT_TRUE (rig.loader.slotSync.hasPending()) << "the file is looked at again";

        if (c.rest != Rest::never)
        {
            {
                juce::FileOutputStream out (copied); // at its end
                out.write (static_cast<const char*> (whole.getData()) + half, whole.getSize() - half);
            }

            ASSERT_TRUE (setModified (copied, c.rest == Rest::sameTime ? firstStep : timespec { firstStep.tv_sec + 1, firstStep.tv_nsec }));
            ASSERT_EQ (copied.getSize(), (juce::int64) whole.getSize());
        }

        // The file stays as it now is for the settling time.
        rig.loader.slotSync.syncNow();
        now += SlotSync::settleMs - 1;
        rig.loader.slotSync.syncNow();
        EXPECT_TRUE (rig.loader.slotSync.hasPending());
        EXPECT_EQ (reads->load(), 1) << "read again before the file settled";
        now += 1;
        rig.loader.slotSync.syncNow();
        ASSERT_TRUE (rig.idle());

        EXPECT_FALSE (rig.loader.slotSync.hasPending()) << "the file is still looked at";
        EXPECT_EQ (reads->load(), c.rest == Rest::never ? 1 : 2);
        EXPECT_EQ (framesOfBox1 (rig), c.rest == Rest::never ? heldFrames : wholeFrames);
        EXPECT_TRUE (rig.loader.playsAudioOf (1, rig.box())) << "the pad is silent";
        EXPECT_FALSE (BoxObjects::getFlag (rig.box(), id_error));
        EXPECT_FALSE (rig.context.launchpadData.getBox (0).error) << "the pad still shows the mark";
        EXPECT_EQ (failedLoadLines (rig), 0);

        if (c.type == BoxType::loop)
        {
            EXPECT_EQ (cacheFiles (rig), cachedBefore + (c.rest == Rest::never ? 0 : 1));
        }

        rig.loader.afterBoxFileRead = nullptr;
    }
}

// A pad shows its box's mark as the model holds it, whatever set or cleared it: here the box
// editor's reload of a file that came back, and the editor opened after the file came back.
TEST (BoxEditsAudio, APadLosesItsMarkOnceItsBoxPlays)
{
    for (const bool openedAfter : { false, true })
    {
        SCOPED_TRACE (openedAfter ? "the editor opened after the file came back" : "the editor open as the file comes back");
        EditsRig rig;
        rig.put (rig.a, BoxType::sample);
        const auto away = rig.files / "away.wav";
        ASSERT_TRUE (rig.a.moveFileTo (away));
        EXPECT_FALSE (rig.loader.loadBox (rig.box()));
        ASSERT_TRUE (rig.idle());
        rig.processor.controllerPanel.redrawLaunchpad();
        ASSERT_TRUE (rig.context.launchpadData.getBox (0).error);

        if (! openedAfter)
            rig.press();

        ASSERT_TRUE (away.moveFileTo (rig.a));

        if (openedAfter)
            rig.press();
        else
            letTheWatchLook (rig);

        ASSERT_TRUE (rig.idle());
        EXPECT_EQ (framesOfBox1 (rig), 48000);
        EXPECT_FALSE (BoxObjects::getFlag (rig.box(), id_error));
        EXPECT_FALSE (rig.context.launchpadData.getBox (0).error) << "the pad still shows the mark";
    }
}

// The box editor's file watch reloads the box whenever its file differs from what was loaded,
// in any way stat tells: a file back with its old time, a save seen half-way that ends within
// the same second.
TEST (BoxEditsAudio, TheEditorsFileWatchSeesEveryChangeOfTheFile)
{
    struct Case
    {
        const char* shows;
        bool missingFirst;   // the file is moved away while shown, and the watch looks
        bool halfWay;        // it comes back as b.wav, saved in two halves within one second; else moved back
    };

    const Case cases[] {
        { "moved away, a high-pass applied (its reload fails), moved back with its old time", true, false },
        { "saved over with another take, seen half-way, the save ending in the same second", false, true },
        { "missing, copied back half-way, the copy ending in the same second", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        EditsRig rig;
        rig.put (rig.a, BoxType::sample);
        rig.load();
        rig.press();
        ASSERT_EQ (framesOfBox1 (rig), 48000);

        const auto away = rig.files / "away.wav";

        if (c.missingFirst)
        {
            ASSERT_TRUE (rig.a.moveFileTo (away));
            letTheWatchLook (rig);

            if (! c.halfWay)
            {
                applyHighPass (rig, 700);
                ASSERT_TRUE (rig.idle());
                ASSERT_TRUE (BoxObjects::getFlag (rig.box(), id_error)) << "the reload of the missing file failed";
            }
        }

        int expected = 48000;

        if (c.halfWay)
        {
            // The save: the file cut to nothing, half of the new take, a look, then the rest.
            juce::MemoryBlock take;
            ASSERT_TRUE (rig.b.loadFileAsData (take));
            ASSERT_TRUE (writeInPlace (rig.a, take.getData(), take.getSize() / 2));
            const auto halfSaved = modifiedAt (rig.a);
            letTheWatchLook (rig);
            ASSERT_TRUE (rig.idle());
            ASSERT_LT (framesOfBox1 (rig), 30000) << "the watch saw the save half-way";

            ASSERT_TRUE (writeInPlace (rig.a, take.getData(), take.getSize()));
            ASSERT_TRUE (setModified (rig.a, laterInTheSameSecond (halfSaved, 1)));
            expected = 30000;
        }
        else
        {
            ASSERT_TRUE (away.moveFileTo (rig.a));
        }

        letTheWatchLook (rig);
        ASSERT_TRUE (rig.idle());
        EXPECT_EQ (framesOfBox1 (rig), expected) << "the pad plays what the file held before";
        EXPECT_TRUE (rig.loader.playsAudioOf (1, rig.box()));
        EXPECT_FALSE (BoxObjects::getFlag (rig.box(), id_error));
    }
}

// A failure is remembered with its file as stat tells it, so that the next change of the box
// (here its volume, changed in place) loads a file that has come good in any way.
TEST (BoxEditsAudio, AFailedFileThatComesGoodInAnyWayLoadsAtTheNextChange)
{
    struct Case
    {
        const char* shows;
        std::function<bool (const juce::File&)> spoil;
        std::function<bool (const juce::File&, const juce::MemoryBlock& whole, timespec spoiled)> mend;
        bool needsUnprivilegedUser;
    };

    auto zeroHeader = [] (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        bytes.fillWith (0);
        return writeInPlace (file, bytes.getData(), bytes.getSize());
    };

    const Case cases[] {
        { "unreadable (mode 000), made readable",
          [] (const juce::File& f) { return ::chmod (f.getFullPathName().toRawUTF8(), 0) == 0; },
          [] (const juce::File& f, const juce::MemoryBlock&, timespec) { return ::chmod (f.getFullPathName().toRawUTF8(), 0644) == 0; },
          true },
        { "zeroed, written whole again within the same second",
          zeroHeader,
          [] (const juce::File& f, const juce::MemoryBlock& whole, timespec spoiled)
          {
              return writeInPlace (f, whole.getData(), whole.getSize()) && setModified (f, laterInTheSameSecond (spoiled, 1));
          },
          false },
        { "zeroed, written whole again with its old time set back",
          zeroHeader,
          [] (const juce::File& f, const juce::MemoryBlock& whole, timespec spoiled)
          {
              return writeInPlace (f, whole.getData(), whole.getSize()) && setModified (f, spoiled);
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);

        // Mode 000 keeps no file from a privileged user.
        if (c.needsUnprivilegedUser && ::geteuid() == 0)
            continue;

        EditsRig rig;
        rig.put (rig.a, BoxType::sample);
        rig.load();
        juce::MemoryBlock whole;
        ASSERT_TRUE (rig.a.loadFileAsData (whole));

        // The box is read again from the spoiled file, and fails.
        ASSERT_TRUE (c.spoil (rig.a));
        const auto spoiled = modifiedAt (rig.a);
        ASSERT_TRUE (rig.loader.reloadBox (rig.box(), true));
        ASSERT_TRUE (rig.idle());
        ASSERT_TRUE (BoxObjects::getFlag (rig.box(), id_error));
        ASSERT_EQ (framesOfBox1 (rig), 0);

        ASSERT_TRUE (c.mend (rig.a, whole, spoiled));
        // The volume changed in place in the box object, as the sample editor's knob does.
        rig.context.changeBox (rig.box(), [] (juce::DynamicObject& box) { box.setProperty (id_vol, 40); });

        ASSERT_TRUE (rig.idle());
        EXPECT_EQ (framesOfBox1 (rig), 48000) << "the pad is silent";
        EXPECT_FALSE (BoxObjects::getFlag (rig.box(), id_error));
    }
}

/** The sound box panel that shows box 1. */
SoundBoxPanel& shownPanel (EditsRig& rig, bool loop)
{
    if (loop)
        return rig.host.loopBoxEditor;

    return rig.host.sampleBoxEditor;
}

/** The panel's timer until the digest of its box's file is made, as it is soon after a box shows. */
void letTheEditorReadItsFile (SoundBoxPanel& panel)
{
    ASSERT_TRUE (pumpUntil ([&]
    {
        panel.timerCallback();
        return panel.playback->knowsLoadedAudio();
    }));
}

/** The panel's timer until its file watch has looked at the file and decided. */
void letTheWatchDecide (SoundBoxPanel& panel)
{
    for (int i = 0; i < BoxEditorPlayback::fileWatchPeriod; ++i)
        panel.timerCallback();

    ASSERT_TRUE (pumpUntil ([&]
    {
        panel.timerCallback();
        return ! panel.playback->isComparingAudio();
    }));
}

/** What slot 1 plays: its buffer and whether its voice sounds. */
std::pair<int, bool> slotOfBox1 (EditsRig& rig)
{
    const juce::ScopedLock sl (rig.context.sampleLock);
    const auto& slot = rig.context.getSample (1);
    return { slot.bufferIndex, slot.playing };
}

/** `file`'s bytes with other audio of the same length and format: the same size. */
juce::MemoryBlock otherTakeOf (const juce::File& file, const juce::File& scratch, int frames)
{
    juce::MemoryBlock bytes;
    writeAudio (scratch, 1, rate, frames, sine (1000.0, rate)).loadFileAsData (bytes);
    juce::MemoryBlock old;
    file.loadFileAsData (old);
    EXPECT_EQ (bytes.getSize(), old.getSize()) << "not the same size";
    return bytes;
}

// A box shown in its editor and playing keeps playing, its slot its buffer and a converted loop
// its cache, when its file changes in a way that leaves its audio as it was; a rewrite in place
// that sets the old time back is still caught and reloaded.
TEST (BoxEditsAudio, AChangeOfTheShownFileThatKeepsItsAudioDoesNotCutWhatPlays)
{
    struct Case
    {
        const char* shows;
        std::function<bool (EditsRig&, SoundBoxPanel&, const juce::File&)> change;
        bool otherAudio;
    };

    const Case cases[] {
        { "its mode changed (chmod)",
          [] (EditsRig&, SoundBoxPanel&, const juce::File& f) { return ::chmod (f.getFullPathName().toRawUTF8(), 0600) == 0; },
          false },
        { "a new hard link to it, as a backup snapshot makes",
          [] (EditsRig& rig, SoundBoxPanel&, const juce::File& f)
          {
              return ::link (f.getFullPathName().toRawUTF8(), (rig.files / "snapshot.wav").getFullPathName().toRawUTF8()) == 0;
          },
          false },
        { "its access time set",
          [] (EditsRig&, SoundBoxPanel&, const juce::File& f)
          {
              const timespec times[2] { { 1000000000, 0 }, { 0, UTIME_OMIT } };
              return ::utimensat (AT_FDCWD, f.getFullPathName().toRawUTF8(), times, 0) == 0;
          },
          false },
        { "its modification time set to now (touch)",
          [] (EditsRig&, SoundBoxPanel&, const juce::File& f) { return f.setLastModificationTime (juce::Time::getCurrentTime()); },
          false },
        { "its metadata saved in the editor",
          [] (EditsRig&, SoundBoxPanel& panel, const juce::File& f)
          {
              // Written beside it and renamed over it: another file, of another size and time.
              const auto before = FileStamp::of (f.getFullPathName());
              panel.saveMetaBtn.onClick();
              const auto after = FileStamp::of (f.getFullPathName());
              return after.exists && after.inode != before.inode && after.size != before.size;
          },
          false },
        { "rewritten in place with another take of its size, its old time set back (cp -p)",
          [] (EditsRig& rig, SoundBoxPanel&, const juce::File& f)
          {
              const auto time = modifiedAt (f);
              const auto take = otherTakeOf (f, rig.files / "take.wav", f == rig.drums ? 88200 : 48000);
              return writeInPlace (f, take.getData(), take.getSize()) && setModified (f, time);
          },
          true },
    };

    for (const auto& c : cases)
    {
        for (const bool loop : { false, true })
        {
            SCOPED_TRACE (juce::String (loop ? "a converted loop, " : "a sample, ") + c.shows);
            EditsRig rig;
            const auto file = loop ? rig.drums : rig.a;

            // Made an hour ago: a new modification time changes the names of its audio.
            ASSERT_TRUE (setModified (file, { (time_t) juce::Time::currentTimeMillis() / 1000 - 3600, 0 }));

            if (loop)
            {
                rig.putConvertedLoop();
            }
            else
            {
                rig.put (rig.a, BoxType::sample);
                rig.load();
            }

            ASSERT_TRUE (rig.idle());
            rig.press();
            auto& panel = shownPanel (rig, loop);
            ASSERT_TRUE (panel.initialised);
            letTheEditorReadItsFile (panel);

            // A high-pass turned on and not applied: the watch keeps it pending.
            panel.hiPassKnob.setValue (700);
            panel.hiPassKnob.setOff (false);
            panel.filterSwitched (true);
            ASSERT_TRUE (panel.dspDirty);

            ASSERT_TRUE (rig.processor.samplePlayer.playSample (1, 127, 0, 0, 0, true));
            const auto before = slotOfBox1 (rig);
            const auto audioBefore = SlotAudio::copyOf (rig.context, 1);
            ASSERT_TRUE (audioBefore.has_value());

            ASSERT_EQ (rig.loader.getTargetCacheFile (file, rig.box()).existsAsFile(), loop) << "a conversion's cache file";

            auto cuts = std::make_shared<std::atomic<int>> (0);
            rig.loader.stopVoice = [cuts, next = rig.loader.stopVoice] (int slotId)
            {
                if (slotId == 1)
                    ++*cuts;

                if (next)
                    next (slotId);
            };

            // The file system's inode change time moves on a clock tick; a tick passes first.
            juce::Thread::sleep (20);
            ASSERT_TRUE (c.change (rig, panel, file));
            letTheWatchDecide (panel);
            ASSERT_TRUE (rig.idle());
            EXPECT_TRUE (panel.dspDirty && ! panel.applyFiltersBtn.disabled) << "the pending high-pass was dropped";
            EXPECT_FALSE (BoxObjects::hasKey (rig.box(), id_hpf)) << "the pending high-pass was applied";

            if (c.otherAudio)
            {
                EXPECT_GE (cuts->load(), 1) << "the new take was not loaded";
                const auto audioNow = SlotAudio::copyOf (rig.context, 1);
                ASSERT_TRUE (audioNow.has_value());
                EXPECT_NE (audioNow->audio.getSample (0, 1000), audioBefore->audio.getSample (0, 1000)) << "the pad plays the old take";
                EXPECT_TRUE (rig.loader.playsAudioOf (1, rig.box()));
                continue;
            }

            EXPECT_EQ (cuts->load(), 0) << "the voice was cut";
            EXPECT_EQ (slotOfBox1 (rig), std::make_pair (before.first, true)) << "the voice stopped or the slot lost its buffer";
            EXPECT_TRUE (rig.loader.playsAudioOf (1, rig.box())) << "the slot's audio is no longer known as the box's";

            if (loop)
            {
                // The next load of the loop finds its conversion, under the name the file's time gives it now.
                EXPECT_TRUE (rig.loader.getTargetCacheFile (file, rig.box()).existsAsFile());
                SampleBuffer next;
                ASSERT_TRUE (rig.loader.decodeFile (file.getFullPathName(), rig.box(), false, next));
                EXPECT_TRUE (next.fromCache) << "converted again";
            }

            // A change of the box after it does not reload it either.
            panel.volumeChanged (40);
            ASSERT_TRUE (rig.idle());
            EXPECT_EQ (cuts->load(), 0) << "a volume change cut the voice";
            EXPECT_EQ (slotOfBox1 (rig), std::make_pair (before.first, true));
        }
    }
}

// The box editor left open on a box whose file is missing: once the file is back, every control
// that needs it works, and once it is gone again they are disabled again.
TEST (BoxEditsAudio, TheEditorsControlsFollowItsFileAsItComesAndGoes)
{
    for (const bool loop : { false, true })
    {
        SCOPED_TRACE (loop ? "the loop editor" : "the sample editor");
        EditsRig rig;
        rig.put (rig.a, loop ? BoxType::loop : BoxType::sample);
        const auto away = rig.files / "away.wav";
        ASSERT_TRUE (rig.a.moveFileTo (away));
        rig.press();
        auto& panel = shownPanel (rig, loop);
        ASSERT_TRUE (panel.initialised);
        ASSERT_TRUE (rig.idle());

        auto& ownCheckbox = loop ? rig.host.loopBoxEditor.loopCheckbox : rig.host.sampleBoxEditor.velocityCheckbox;
        auto controls = [&]
        {
            return std::vector<bool> { ! panel.convertBtn.disabled, ! panel.openExternalBtn.disabled,
                                       ! panel.saveMetaBtn.disabled, ! ownCheckbox.disabled,
                                       panel.playBtn.isEnabled(), panel.volKnob.isEnabled() };
        };
        const std::vector<bool> enabled (6, true), disabled (6, false);

        EXPECT_EQ (controls(), disabled) << "Convert, open, Save metadata, the check box, Play, the volume knob";

        ASSERT_TRUE (away.moveFileTo (rig.a));
        letTheWatchLook (rig);
        for (int i = 0; i < BoxEditorPlayback::fileWatchPeriod; ++i)
            panel.timerCallback();
        ASSERT_TRUE (rig.idle());
        EXPECT_EQ (framesOfBox1 (rig), 48000);
        EXPECT_EQ (controls(), enabled) << "Convert, open, Save metadata, the check box, Play, the volume knob";

        ASSERT_TRUE (rig.a.moveFileTo (away));
        for (int i = 0; i < BoxEditorPlayback::fileWatchPeriod; ++i)
            panel.timerCallback();
        EXPECT_EQ (controls(), disabled) << "Convert, open, Save metadata, the check box, Play, the volume knob";
    }
}

} // namespace box_edits_audio_test
