#pragma once

#include "state/ModalEvents.h"
#include "ui/boxes/LoadBeatModal.h"
#include "ui/boxes/SaveBeatModal.h"
#include "ui/dialogs/ExportModal.h"

#include <atomic>
#include <memory>

class ZBAudioProcessor;

/**
    The older of the editor's two modal layers: the JSON text view and the load-beat and
    save-beat dialogs, opened only by requests on the Context's ModalEvents (textModalShow 3,
    textModalHide 4, loadBeatShow 8, saveBeatShow 11, beatModalClosed 10). It counts the windows
    it has open and is visible exactly while the count is above 0; over the editor's whole area
    it then takes every click and every key (it takes the focus as it shows), and each window
    draws its own backdrop. Escape is the front window's Close, Return its action button (Close
    in the text view); Tab stays inside the layer.

    Requests may come on any thread: the subscriber copies them and posts the handling to the
    message thread, in order, except projectRefresh (15), which may come often and is ignored
    without a post. A request that opens a window already open only refreshes it, a close never
    takes the count below 0, and conversionFinished (33) is not counted at all, so no request
    can leave the layer shown with nothing open, or an open window unseen.
*/
class ModalsOld : public juce::Component
{
public:
    explicit ModalsOld (ZBAudioProcessor&);
    ~ModalsOld() override;

    /** Subscribes to the Context's ModalEvents (once). */
    void subscribeEvents();

    /** One request, on the message thread. */
    void handleRequest (ModalTypes type, const juce::var& payload);

    /** The open window in front, or nullptr. */
    MyModal* frontWindow();

    bool keyPressed (const juce::KeyPress&) override;

    ExportModal exportModal;
    LoadBeatModal loadBeatModal;
    SaveBeatModal saveBeatModal;
    int openCount = 0;
    int subscriptionId = -1;
    ZBAudioProcessor& processor;

    /** Requests posted to the message thread so far (shared with the subscriber, which a
        publish on another thread may still be running while the layer goes). */
    std::shared_ptr<std::atomic<int>> postedRequests = std::make_shared<std::atomic<int>> (0);

    /** Set once the first panel has been shown (the loading errors are reported then). */
    bool reportedLoadingErrors = false;

private:
    void count (int change);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalsOld)
};
