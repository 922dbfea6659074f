#include "GridTestSupport.h"
#include "GridTestRig.h"
#include "../../samples/SampleFixtures.h"

#include <map>

// Whatever the edit, the undo or the loader does, every pad plays the audio of the box that
// is on it: its own file at its own sound settings.

namespace pad_audio_test
{
using namespace velmor::test;

constexpr double rate = 44100.0;

/** Page 0 in page-edit mode with sample box 1 (a.wav, 48000 frames) on pad 0 and sample box
    2 (b.wav, 96000 frames) on pad 1, loaded as a project load leaves them; the grid's
    alerts are recorded. */
struct AudioRig : GridRig
{
    AudioRig() : GridRig (alertsInto (alerts))
    {
        context.config.cacheFolder = cache.get();
        context.settings.setProperty (id_pageEdited, true, nullptr);
        mixer.sampleLoader.outputSampleRate = rate;

        put (1, "a.wav", 48000);
        put (2, "b.wav", 96000);
        parsePage();
    }

    static GridHooks alertsInto (juce::StringArray& lines)
    {
        GridHooks hooks;
        hooks.alert = [&lines] (const juce::String& title, const juce::String&) { lines.add (title); };
        return hooks;
    }

    /** Sample box `boxId` playing a file of its own of `frames` frames, loaded unless `load` is false. */
    void put (int boxId, const juce::String& name, int frames, BoxProperties extra = {}, bool load = true)
    {
        const auto file = writeAudio (files / name, 1, rate, frames, sine (110.0 * boxId, rate));
        setBox (context, boxId, { { id_type, (int) BoxType::sample }, { id_id, boxId }, { id_filePath, file.getFullPathName() } });
        setBox (context, boxId, extra);

        if (load)
        {
            ASSERT_TRUE (mixer.sampleLoader.loadBox (BoxObjects::getBoxById (context.data, boxId)));
        }
    }

    /** Frames of the audio that box `boxId`'s slot plays; 0 without a slot. */
    int framesOf (int boxId)
    {
        const juce::ScopedLock sl (context.sampleLock);
        const auto& slot = context.getSample (boxId);
        return SampleBufferPool::contains (context.sampleBuffers, slot.bufferIndex)
                   ? context.sampleBuffers[(size_t) slot.bufferIndex].length : 0;
    }

    /** Drags the lifted boxes from pad `from` to pad `to`. */
    void dragPad (int from, int to)
    {
        press (padPoint (from));
        drag (padPoint (to));
        release (padPoint (to));
    }

    /** Drags pad `from` onto pad `to`: a page change during the drag clears the selection of
        the pressed pad, so the two boxes change places. */
    void swapPads (int from, int to)
    {
        press (padPoint (from));
        context.launchpadInEvents.publish (LaunchpadEvent { LaunchpadEvent::sidePress, 0, 127, 0 });
        drag (padPoint (to));
        release (padPoint (to));
    }

    void edit (EditMessage message, int pad)
    {
        selectCells (context, pad % 8, pad / 8, pad % 8, pad / 8);
        auto* payload = new juce::DynamicObject();
        payload->setProperty (id_msg, (int) message);
        context.modalEvents.next (ModalTypes::editCommand, juce::var (payload));
    }

    /** Cut pad 0, copy pad 1 (b.wav), paste it on pad 0. */
    void pasteOverPadZero()
    {
        edit (EditMessage::editCut, 0);
        edit (EditMessage::editCopy, 1);
        edit (EditMessage::editPaste, 0);
    }

    /** The page editor's Undo. */
    void undo()
    {
        context.undo();
        mixer.syncSamples();
    }

    bool loaderIdle()
    {
        auto& loader = mixer.sampleLoader;
        return pumpUntil ([&] { return ! loader.busy.load() && ! loader.isThreadRunning() && ! loader.boxEdits.hasPending(); });
    }

    juce::StringArray alerts;
    TempFolder files, cache;
};

TEST (PadAudio, EveryPadPlaysTheAudioOfTheBoxOnIt)
{
    struct Case
    {
        const char* shows;
        std::function<void (AudioRig&)> steps;
        std::map<int, int> frames;   // box id -> frames its slot plays
        bool refused = false;        // a refused drop: no undo point, and the user is told why
    };

    const Case cases[] {
        { "pad 0 dragged onto pad 1 (a swap), then undone",
          [] (AudioRig& rig)
          {
              rig.swapPads (0, 1);
              ASSERT_EQ (rig.framesOf (1), 96000) << "the voices went with their boxes";
              rig.undo();
          },
          { { 1, 48000 }, { 2, 96000 } } },

        { "a selection of pads 0 and 1 dragged one pad along, then undone",
          [] (AudioRig& rig)
          {
              rig.press (GridRig::padPoint (0), juce::ModifierKeys::rightButtonModifier);
              rig.drag (GridRig::padPoint (1), juce::ModifierKeys::rightButtonModifier);
              rig.release (GridRig::padPoint (1));
              ASSERT_TRUE (rig.context.selectionActive);
              rig.dragPad (0, 1);
              ASSERT_EQ (rig.framesOf (3), 96000) << "the voices went with their boxes";
              rig.undo();
          },
          { { 1, 48000 }, { 2, 96000 }, { 3, 0 } } },

        { "box 1 cut while the loader stops its voice to load it again, b.wav pasted in its place",
          [] (AudioRig& rig)
          {
              PauseAtFirstVoiceStop pause (rig.mixer.sampleLoader);
              ASSERT_TRUE (rig.mixer.sampleLoader.loadBoxes ({ 1 }));
              ASSERT_TRUE (pause.during ([&] { rig.pasteOverPadZero(); }));
              ASSERT_TRUE (rig.loaderIdle());
          },
          { { 1, 96000 }, { 2, 96000 } } },

        { "box 1 cut while the loader converts it, b.wav pasted in its place",
          [] (AudioRig& rig)
          {
              rig.put (1, "long.wav", 441000, { { id_tempoRatio, 1.2 } }, false);
              ASSERT_TRUE (rig.mixer.sampleLoader.loadBoxes ({ 1 }));
              ASSERT_TRUE (pumpUntil ([&] { return rig.mixer.sampleLoader.getTitle() == "Converting sample"; }));
              rig.pasteOverPadZero();
              ASSERT_TRUE (rig.loaderIdle());
          },
          { { 1, 96000 }, { 2, 96000 } } },

        { "a reload of box 1 that waited for the loader, taken after box 1 was cut and b.wav pasted in its place",
          [] (AudioRig& rig)
          {
              // The box editor switched box 1's high-pass on and holds the box for its reload.
              const auto left = BoxObjects::getBoxById (rig.context.data, 1);
              rig.context.changeBox (left, [] (juce::DynamicObject& box) { box.setProperty (id_hpf, 700); });
              rig.pasteOverPadZero();

              ASSERT_TRUE (rig.mixer.sampleLoader.reloadBox (left, false));
              ASSERT_TRUE (rig.loaderIdle());
          },
          { { 1, 96000 }, { 2, 96000 } } },

        { "pad 0 dragged onto pad 1 while a load holds the boxes",
          [] (AudioRig& rig)
          {
              // The load of every box waits for the audio device, holding them all.
              rig.mixer.sampleLoader.loadAllBoxes();
              rig.swapPads (0, 1);
              rig.mixer.sampleLoader.stopTask();
          },
          { { 1, 48000 }, { 2, 96000 } }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        AudioRig rig;
        const auto undoPoints = rig.context.undoRedo.undoStack.size();

        c.steps (rig);
        ASSERT_TRUE (rig.loaderIdle());

        for (const auto& [boxId, frames] : c.frames)
            EXPECT_EQ (rig.framesOf (boxId), frames) << "box " << boxId;

        if (c.refused)
        {
            EXPECT_EQ (rig.context.undoRedo.undoStack.size(), undoPoints) << "the next Undo would do nothing visible";
            EXPECT_EQ (rig.alerts.joinIntoString ("|"), LoaderRetry::busyTitle);
        }
        else
        {
            EXPECT_TRUE (rig.alerts.isEmpty()) << rig.alerts.joinIntoString ("|");
        }
    }
}

} // namespace pad_audio_test
