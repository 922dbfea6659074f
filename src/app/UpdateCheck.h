#pragma once

#include "app/RestRequest.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

/** The update check: one request to the maker's web service and the verdict on its reply. */
namespace UpdateCheck
{
    /** What the update dialog shows; an empty link hides its download button. */
    struct Verdict
    {
        juce::String title, message, link;
    };

    /** The settings property that holds the maker's web site (scheme and host, e.g.
        "https://velmor.app"); AppInfo::defaultMakerSite when it is not set. */
    inline const juce::Identifier siteProperty ("makerSite");

    /** Give up connecting after this long, so a check never hangs on a dead network. */
    constexpr int connectionTimeoutMs = 10000;

    /** The whole check ends after this long; its reply (a few hundred bytes) may be no longer
        than replyLimitBytes. */
    constexpr int transferTimeoutMs = 20000;
    constexpr int replyLimitBytes = 64 * 1024;

    juce::String siteFrom (const juce::ValueTree& settings);

    /** GET <site>/api/app/version?uid=velmor. */
    RestRequest makeRequest (const juce::String& site);

    /** Compares dotted version texts part by part as numbers (a part's leading digits; none, or
        a missing part, count 0). Negative, zero or positive as a is older, equal or newer. */
    int compareVersions (const juce::String& a, const juce::String& b);

    /** The verdict on a reply for the running version (its major number and its text). */
    Verdict judge (const RestRequest::Response& response, int runningNumber, const juce::String& runningText,
                   const juce::String& site);
}

/**
    Runs update checks on worker threads: each start() makes one request on a thread of its own
    and hands the verdict to `deliver` on the message thread. Checks may overlap. The destructor
    drops verdicts not yet delivered, aborts the running requests and joins every worker, so it
    returns within a fraction of a second however the server behaves.
*/
class UpdateChecker
{
public:
    using Deliver = std::function<void (UpdateCheck::Verdict)>;

    UpdateChecker();
    ~UpdateChecker();

    void start (const juce::String& site, int runningNumber, const juce::String& runningText, Deliver deliver);

    /** Waits until every check started so far has posted its verdict (tests). */
    void waitForWorkers();

private:
    struct Worker
    {
        std::thread thread;
        std::atomic<bool> done { false };
    };

    void reapFinished();

    std::shared_ptr<std::atomic<bool>> alive;
    std::shared_ptr<std::atomic<bool>> quitting; // aborts the running requests
    std::mutex workersLock;
    std::list<Worker> workers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChecker)
};
