/*
 * Asks the maker's site for the latest version and turns the reply into the title, text and link
 * of a dialog. The free functions hold no state: makeRequest() builds the request and judge()
 * reads the response, comparing major numbers first and version texts only when those are equal.
 * UpdateChecker runs the two on a worker thread and posts the verdict to the message thread. Two
 * shared flags outlive the checker, one to drop late verdicts and one to abort requests.
 */
#include "app/UpdateCheck.h"

#include "app/AppInfo.h"
#include "state/SafeJson.h"

#include <juce_events/juce_events.h>

namespace
{
const juce::String checkTitle ("Check for Updates");

/** The leading digits of a version part, without leading zeros ("" for none). */
juce::String numberOf (const juce::String& part)
{
    // Stays text so that a long run of digits cannot overflow: "007beta" gives "7", and "0" gives
    // "", the same as a missing part.
    return part.initialSectionContainingOnly ("0123456789").trimCharactersAtStart ("0");
}

int compareNumbers (const juce::String& a, const juce::String& b)
{
    // Digit strings without leading zeros: the longer is larger, else the first differing digit decides.
    if (a.length() != b.length())
        return a.length() < b.length() ? -1 : 1;

    return a.compare (b);
}

juce::String yourAndLatest (const juce::String& runningText, const char* latestLabel, const juce::String& latest)
{
    return "\n\nYour version: " + runningText + "\n" + latestLabel + ": " + latest;
}
} // namespace

juce::String UpdateCheck::siteFrom (const juce::ValueTree& settings)
{
    const auto site = settings.getProperty (siteProperty).toString().trim();
    // Blank text counts as not set. Trailing slashes go because judge() appends "/downloads" to
    // the site.
    return (site.isNotEmpty() ? site : AppInfo::defaultMakerSite).trimCharactersAtEnd ("/");
}

RestRequest UpdateCheck::makeRequest (const juce::String& site)
{
    RestRequest request;
    request.method = "GET";
    request.endpoint = site.trimCharactersAtEnd ("/") + "/api/app/version?uid=velmor";
    request.connectionTimeoutMs = connectionTimeoutMs;
    request.transferTimeoutMs = transferTimeoutMs;
    request.maxBodyBytes = replyLimitBytes;
    return request;
}

int UpdateCheck::compareVersions (const juce::String& a, const juce::String& b)
{
    const auto partsA = juce::StringArray::fromTokens (a, ".", {});
    const auto partsB = juce::StringArray::fromTokens (b, ".", {});

    // An index past the end of a StringArray reads as an empty string, so "1.2" equals "1.2.0";
    // "1.10" is newer than "1.9" because "10" has more digits than "9".
    for (int i = 0; i < juce::jmax (partsA.size(), partsB.size()); ++i)
        if (const auto order = compareNumbers (numberOf (partsA[i]), numberOf (partsB[i])); order != 0)
            return order;

    return 0;
}

UpdateCheck::Verdict UpdateCheck::judge (const RestRequest::Response& response, int runningNumber,
                                         const juce::String& runningText, const juce::String& site)
{
    Verdict verdict { checkTitle, {}, {} };

    if (response.result.failed() || response.status != 200)
    {
        verdict.message = "Could not check for updates.\nPlease check your internet connection.";
        return verdict;
    }

    const auto& body = response.body;
    // Tells a reply that names a major number from one without it, which the converted number
    // alone cannot do.
    const bool hasNumber = body.getDynamicObject() != nullptr && body.hasProperty ("versionNo");
    const int latestNumber = SafeJson::toInt (body.getProperty ("versionNo", {}));
    const auto latest = body.getProperty ("version", {}).toString();

    if (latestNumber > runningNumber)
    {
        verdict.title = "Upgrade Available";
        verdict.message = "A new major version of Velmor is available!" + yourAndLatest (runningText, "Latest version", latest);
        verdict.link = site;
        return verdict;
    }

    // A lower number is either a real older release or a reply without a number; hasNumber picks
    // the message.
    if (latestNumber < runningNumber)
    {
        verdict.message = hasNumber ? "No newer version of Velmor is available." + yourAndLatest (runningText, "Latest release", latest)
                                    : juce::String ("The update server did not say which version is the latest.\nPlease try again later.");
        return verdict;
    }

    // Reached only with equal major numbers. Negative means that the running version is the older
    // one.
    const auto order = compareVersions (runningText, latest);

    if (order < 0)
    {
        verdict.title = "Update Available";
        verdict.message = "An update for Velmor is available!" + yourAndLatest (runningText, "Latest version", latest);
        verdict.link = site + "/downloads";
    }
    else if (order == 0)
    {
        verdict.title = "Velmor is Up to Date";
        verdict.message = "You have the most recent version (" + runningText + ").";
    }
    else
    {
        verdict.title = "Velmor is Up to Date";
        verdict.message = "You are running a preview version of Velmor." + yourAndLatest (runningText, "Latest release", latest);
    }

    return verdict;
}

//==============================================================================
UpdateChecker::UpdateChecker()
    : alive (std::make_shared<std::atomic<bool>> (true)),
      quitting (std::make_shared<std::atomic<bool>> (false))
{
}

UpdateChecker::~UpdateChecker()
{
    // Both flags are set before the join: otherwise it would wait for requests to run their
    // course, and a verdict already posted could still be delivered.
    alive->store (false);
    quitting->store (true);
    waitForWorkers();
}

void UpdateChecker::start (const juce::String& site, int runningNumber, const juce::String& runningText, Deliver deliver)
{
    // Before the lock below, as reapFinished() takes the same non-recursive mutex.
    reapFinished();

    const std::lock_guard<std::mutex> lock (workersLock);
    // A list never moves its elements, so the reference the thread holds stays valid while other
    // workers come and go. The lock is held until the thread is stored, so no one can reap a
    // worker that finishes before that.
    auto& worker = workers.emplace_back();

    worker.thread = std::thread ([&worker, flag = alive, abort = quitting, site, runningNumber, runningText,
                                  deliver = std::move (deliver)]
    {
        auto request = UpdateCheck::makeRequest (site);
        request.abort = abort;
        const auto verdict = UpdateCheck::judge (request.execute(), runningNumber, runningText, site);

        juce::MessageManager::callAsync ([flag, deliver, verdict]
        {
            if (flag->load() && deliver != nullptr)
                deliver (verdict);
        });

        // Last step of the thread, so a join after it waits for no request.
        worker.done.store (true);
    });
}

void UpdateChecker::waitForWorkers()
{
    // Joining under the lock cannot deadlock, as the workers never take it.
    const std::lock_guard<std::mutex> lock (workersLock);

    for (auto& worker : workers)
        if (worker.thread.joinable())
            worker.thread.join();

    workers.clear();
}

void UpdateChecker::reapFinished()
{
    const std::lock_guard<std::mutex> lock (workersLock);

    for (auto it = workers.begin(); it != workers.end();)
    {
        if (it->done.load())
        {
            it->thread.join();
            it = workers.erase (it);
        }
        else
        {
            ++it;
        }
    }
}
