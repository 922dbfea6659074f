/*
 * Builds the callback sets through which the box editors' playback and import reach the processor.
 * Each function fills a struct with lambdas that hold the processor by reference, so the processor
 * must outlive the struct and its copies. Nothing is called while a struct is built; the players
 * are asked for their state when a callback runs.
 */
#include "ui/boxes/BoxEditorServices.h"

#include "app/PluginProcessor.h"

#include <algorithm>

namespace BoxEditorServices
{
    BoxEditorPlayback::Engine playbackEngine (ZBAudioProcessor& p)
    {
        BoxEditorPlayback::Engine e;
        e.transport = [&p] { return p.loopPlayer.getTransport(); };
        e.voice = [&p] (int slotId)
        {
            const auto info = p.samplePlayer.voiceInfo (slotId);
            // A rate of zero or below falls back to 44100, which keeps the division below defined:
            // 22050 frames then read as 0.5 s.
            const double rate = p.samplePlayer.sampleRate > 0.0 ? p.samplePlayer.sampleRate : 44100.0;
            // Filled by position, so the order must follow the declaration of Voice.
            return BoxEditorPlayback::Voice { info.exists, info.sounding, info.position, info.length, info.length / rate };
        };
        e.playSample = [&p] (int slotId, int start, int end, bool loop)
        {
            // Negative frames are raised to 0 before the cast, which would turn -1 into
            // 4294967295.
            return p.samplePlayer.playSample (slotId, 127, (juce::uint32) std::max (0, start), (juce::uint32) std::max (0, end), 0, loop);
        };
        e.playSync = [&p] (int slotId, int bars, int group, bool loop) { p.loopPlayer.playSync (slotId, bars, group, 0, loop); };
        e.stopSample = [&p] (int slotId) { p.samplePlayer.stopSample (slotId); };
        e.deleteCacheFile = [&p] (int slotId) { p.samplePlayer.sampleLoader.deleteBoxCacheFile (slotId); };
        e.showSpinner = [&p] (const juce::String& title) { p.showSpinner (title, {}); };
        e.hideSpinner = [&p] { p.context.modalEvents.next (ModalTypes::spinnerHide); };
        e.alert = [&p] (const juce::String& title, const juce::String& text) { p.showAlert (title, text); };
        e.keepAudio = [&p] (const juce::String& path, juce::int64 keyTimeBefore, const juce::StringPairArray& tags)
        {
            p.samplePlayer.sampleLoader.keepAudioOfChangedFile (path, keyTimeBefore, tags);
        };
        return e;
    }

    BoxFileImport::Hooks importHooks (ZBAudioProcessor& p)
    {
        BoxFileImport::Hooks h;
        h.silenceAllVoices = [&p] { p.samplePlayer.stopAllVoices(); };
        // Read at each call, so an import sees the transport as it is when the button is pressed.
        h.hostPlaying = [&p] { return p.loopPlayer.getTransport().hostPlaying; };
        h.updateSpinner = [&p] { p.updateSpinner(); };
        h.finishLoading = [&p] { p.finishLoading(); };
        h.hideSpinner = [&p] { p.context.modalEvents.next (ModalTypes::spinnerHide); };
        h.alert = [&p] (const juce::String& title, const juce::String& text) { p.showAlert (title, text); };
        return h;
    }
}
