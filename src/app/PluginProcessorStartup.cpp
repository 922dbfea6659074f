// Start-up sequencing, the busy spinner and the loading report of ZBAudioProcessor.

#include "app/AudioSettings.h"
#include "app/PluginProcessor.h"
#include "app/StartupTimes.h"

#include "state/Ids.h"
#include "state/SafeJson.h"

namespace
{
// Waits for the audio device, then starts the sample loader, and reports progress and failures
// through modal events and optional handlers. initModules opens a numbered series of attempts:
// each one either starts loading or schedules the next, and when they run out the user is asked
// about the audio settings. Delayed calls carry the number of their series and do nothing once
// deviceWaitSeries has moved on. Meanwhile a timer polls until neither the wait nor the loader is
// active, then clears the loading flag.
const juce::String waitingTitle ("Waiting for audio device to initialize...");
const juce::String deviceErrorTitle ("Audio Device Error");
const juce::String deviceErrorText ("Failed to initialize audio device after 30 seconds. Would you like to open the audio "
                                    "settings to select a different device?");
const juce::String loadErrorsTitle ("Error loading files");
const juce::String loadErrorsText ("Warning! Some files were not loaded properly. Please check if files exist.\n\n");
} // namespace

//==============================================================================
void ZBAudioProcessor::callLater (int delayMs, std::function<void (ZBAudioProcessor&)> step)
{
    // The processor may be gone when the call comes: it then does nothing.
    auto call = [weak = juce::WeakReference<ZBAudioProcessor> (this), step = std::move (step)]
    {
        if (auto* processor = weak.get())
            step (*processor);
    };

    // A callAfterDelay that has been set takes the place of the JUCE timer; both get the same
    // guarded call.
    if (callAfterDelay != nullptr)
        callAfterDelay (delayMs, std::move (call));
    else
        juce::Timer::callAfterDelay (delayMs, std::move (call));
}

void ZBAudioProcessor::initModules()
{
    // A new series of attempts: calls still scheduled by an earlier series lapse.
    ++deviceWaitSeries;
    deviceWaitCount = 0;
    deviceReady.onReady = [this]
    {
        // Not once the attempts have run out: the user is then asked about the settings.
        if (waitingForDevice && audioPrepared.load() && deviceWaitCount < maxDeviceWaits)
            tryStartLoading (deviceWaitSeries);
    };
    tryStartLoading (deviceWaitSeries);
}

// Starts nothing itself: the async update leads to onReady on the message thread, which decides
// whether an attempt is still wanted.
void ZBAudioProcessor::deviceBecameReady()
{
    deviceReady.triggerAsyncUpdate();
}

void ZBAudioProcessor::tryStartLoading (int series)
{
    if (series != deviceWaitSeries)
        return;

    // Started ahead of both branches, so the watch covers the wait for the device as well as the
    // loading.
    loadWatch.tick = [this] { watchLoading(); };
    loadWatch.startTimer (loadWatchIntervalMs);

    if (audioPrepared.load())
    {
        // The series ends here: its next attempt, still scheduled when the device came
        // early, does nothing.
        ++deviceWaitSeries;
        deviceWaitCount = 0;
        waitingForDevice = false;
        updateSpinner ("Loading samples", "Please wait...");

        // Whatever the loader was doing belonged to the project that was just replaced.
        auto& loader = samplePlayer.sampleLoader;

        if (loader.busy.load())
            loader.stopTask();

        // The start-up event goes out first: its handlers read the boxes, which the loader
        // writes into as it goes.
        publishStartupEvent();

        StartupTimes::mark ("loading started");
        loader.loadAllBoxes();
        samplePlayer.loadingAllSamples.store (true);
        loadingStarted = true;
        return;
    }

    waitingForDevice = true;
    // With maxDeviceWaits at 3, attempts 0 and 1 schedule another and attempt 2 falls through to
    // the question. The count is then 3, which also stops onReady from starting a load behind the
    // dialog.
    const int attempt = deviceWaitCount++;

    if (attempt < maxDeviceWaits - 1)
    {
        // Whole-number division: 25 attempts left reads as 2s.
        const auto secondsLeft = (maxDeviceWaits - deviceWaitCount) / 10;
        showSpinner (waitingTitle, "Please select audio device from options menu (" + juce::String (secondsLeft) + "s remaining)");
        callLater (deviceRetryMs, [series] (ZBAudioProcessor& p) { p.tryStartLoading (series); });
        return;
    }

    context.modalEvents.next (ModalTypes::spinnerHide);
    callLater (deviceErrorDelayMs, [series] (ZBAudioProcessor& p) { p.askToOpenAudioSettings (series); });
}

void ZBAudioProcessor::askToOpenAudioSettings (int series)
{
    if (series != deviceWaitSeries || confirm == nullptr)
        return;

    confirm (deviceErrorTitle, deviceErrorText, "Open Audio Settings",
             [weak = juce::WeakReference<ZBAudioProcessor> (this), series] (bool confirmed)
    {
        auto* p = weak.get();

        // The dialog may stay open while another project is loaded. That starts a new series, and
        // an answer meant for the old one must not touch it.
        if (p == nullptr || series != p->deviceWaitSeries)
            return;

        if (confirmed && p->standalone)
        {
            if (p->openAudioSettings != nullptr)
                p->openAudioSettings();
            else
                AudioSettings::show();

            // A count of zero gives a full new round and lets onReady act again. The series number
            // stays, so the call scheduled next is still valid.
            p->deviceWaitCount = 0;
            p->callLater (deviceErrorDelayMs, [series] (ZBAudioProcessor& q) { q.tryStartLoading (series); });
            return;
        }

        // Start-up completes without samples.
        p->waitingForDevice = false;
        // Reached when the user declines, and also on a yes outside the standalone app. With
        // waitingForDevice cleared, the next watch tick can end the watch if the loader is idle.
        p->loadingStarted = true;
    });
}

void ZBAudioProcessor::watchLoading()
{
    if (isLoadingSamples())
        return;

    samplePlayer.loadingAllSamples.store (false);
    loadWatch.stopTimer();
    StartupTimes::mark ("loading finished");
}

// Waiting for the device counts as loading; otherwise the watch would stop before the first sample
// was requested.
bool ZBAudioProcessor::isLoadingSamples() const
{
    return waitingForDevice || samplePlayer.sampleLoader.busy.load();
}

//==============================================================================
void ZBAudioProcessor::showAlert (const juce::String& title, const juce::String& text)
{
    if (alert != nullptr)
        alert (title, text);
}

void ZBAudioProcessor::askToConfirm (const juce::String& title, const juce::String& text, const juce::String& buttonText,
                                     std::function<void (bool)> onResult)
{
    // Without a confirm handler onResult is never called, so a caller cannot count on getting an
    // answer.
    if (confirm != nullptr)
        confirm (title, text, buttonText, std::move (onResult));
}

//==============================================================================
void ZBAudioProcessor::showSpinner (const juce::String& title, const juce::String& message)
{
    // Built as an object: names with quotes or backslashes arrive as they are.
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("title", title);
    payload->setProperty ("message", message);
    // The var takes shared ownership of the reference-counted payload, so nothing here deletes it.
    context.modalEvents.next (ModalTypes::spinnerShow, juce::var (payload));
}

void ZBAudioProcessor::updateSpinner (const juce::String& title, const juce::String& message)
{
    showSpinner (title, message);
}

void ZBAudioProcessor::updateSpinner()
{
    const auto& loader = samplePlayer.sampleLoader;
    updateSpinner (loader.getTitle(), shortenedSpinnerMessage (loader.getMessage()));
}

// A message over the limit keeps its first 50 characters plus three dots, 53 in all; one exactly
// at the limit passes whole.
juce::String ZBAudioProcessor::shortenedSpinnerMessage (const juce::String& message)
{
    return message.length() > spinnerMessageLimit ? message.substring (0, 50) + "..." : message;
}

// Leaves loadingAllSamples alone: watchLoading clears it once the loader is no longer busy.
void ZBAudioProcessor::finishLoading()
{
    context.modalEvents.next (ModalTypes::spinnerHide);
    samplePlayer.sampleLoader.stopTask();
}

void ZBAudioProcessor::checkLoadingErrors()
{
    const auto log = samplePlayer.sampleLoader.takeErrorLog();

    if (log.isEmpty())
        return;

    // The stored page number may be out of range: -3 becomes 0, and numPages or more becomes the
    // last page, so the lookup below gets an index within the page range.
    const int page = juce::jlimit (0, ProgramData::numPages - 1, SafeJson::toInt (settings.getProperty (id_pageNo)));
    const auto pageData = context.data[id_pages][page];
    context.launchpadData.parsePageAndUpdateGrid (&pageData);

    if (modals.openGenericTextDialog != nullptr)
        modals.openGenericTextDialog (loadErrorsTitle, loadErrorsText + log, 500, 400);
}

void ZBAudioProcessor::closeAllWindows()
{
    // Both flags are read before either event goes out, so a handler that changes one cannot alter
    // the second decision.
    const bool pageEdited = settings.getProperty (id_pageEdited, false);
    const bool boxEdited = settings.getProperty (id_boxEdited, false);

    if (pageEdited)
        context.modalEvents.next (ModalTypes::pageEditorClose);

    if (boxEdited)
        context.modalEvents.next (ModalTypes::boxEditorClose);
}

void ZBAudioProcessor::checkForUpdates()
{
    updateChecker.start (UpdateCheck::siteFrom (settings), AppInfo::versionNumber, AppInfo::versionText,
                         [weak = juce::WeakReference<ZBAudioProcessor> (this)] (UpdateCheck::Verdict verdict)
    {
        // The dialog handler is looked up when the verdict arrives, not when the check starts; if
        // it or the processor is gone by then, the verdict is dropped.
        if (auto* p = weak.get(); p != nullptr && p->modals.openCheckForUpdatesDialog != nullptr)
            p->modals.openCheckForUpdatesDialog (verdict.title, verdict.message, verdict.link);
    });
}
