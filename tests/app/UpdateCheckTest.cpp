/*
 * Checks how the reply of an update server becomes a title, a message and a link, first directly
 * and then through a background worker. The direct tests build a request, run it against a local
 * server on the test's own thread and judge the result, so they need no message loop. The
 * UpdateChecker tests leave that work to a worker, which posts its verdict, so messages must be
 * pumped before a callback can run. What a callback captures by reference is declared before the
 * checker and outlives it.
 */
#include "app/AppInfo.h"
#include "app/HttpStub.h"
#include "app/UpdateCheck.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

using velmor::test::HttpStub;

namespace
{
const std::vector<std::pair<juce::String, juce::String>> json { { "Content-Type", "application/json" } };

// The site is used twice: it is asked for the version, and the verdict's links are built from it.
// The expected texts below hold only while AppInfo gives major version 1 and "1.2.0".
UpdateCheck::Verdict checkAgainst (const juce::String& site)
{
    auto request = UpdateCheck::makeRequest (site);
    return UpdateCheck::judge (request.execute(), AppInfo::versionNumber, AppInfo::versionText, site);
}
} // namespace

TEST (UpdateCheck, VersionTextsCompareAsNumbersPartByPart)
{
    struct Case { const char* a; const char* b; int order; };

    const Case cases[] {
        { "1.2.0", "1.2.0", 0 },
        { "1.2.0", "1.2", 0 },        // a missing part counts 0
        { "1.2.0", "1.10.0", -1 },    // 2 < 10, not "2" > "1"
        { "1.2.0", "1.1.9", 1 },
        { "1.2.0", "", 1 },
        { "1.2.0", "1.2.0-beta", 0 }, // a part is read as its leading digits
        { "1.2.0", "1.x.0", 1 },      // no digits counts 0
        { "1.2", "1.2.0.1", -1 },
        { "1.2.0", "1.2.99999999999999999999999", -1 }, // longer than any integer
        { "1.02", "1.2", 0 },
    };

    for (const auto& c : cases)
    {
        const auto order = UpdateCheck::compareVersions (c.a, c.b);
        // Only the sign counts, so any size of result will do: -8 becomes 0 - 1 = -1, and 3
        // becomes 1 - 0 = 1.
        EXPECT_EQ ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    }
}

TEST (UpdateCheck, VerdictsOnTheRepliesOfALocalServer)
{
    HttpStub stub;
    const auto site = "http://127.0.0.1:" + juce::String (stub.getPort());

    struct Case
    {
        const char* what;
        int status;
        std::vector<std::pair<juce::String, juce::String>> headers;
        const char* body;
        const char* title;
        juce::String message;
        juce::String link;
    };

    const juce::String connection ("Could not check for updates.\nPlease check your internet connection.");

    // The rows follow the order of the decisions. A bad status or unreadable JSON ends in the
    // connection message, whatever the body says: the 404 offers version 2 and is still no
    // upgrade. Next the major number is compared, and the version text matters only when the
    // majors are equal, so 2 with "0.1" is an upgrade although 0.1 is below 1.2.0. A missing text
    // compares as 0 and reads as older.
    const Case cases[] {
        { "same version", 200, json, R"({"versionNo":1,"version":"1.2.0"})",
          "Velmor is Up to Date", "You have the most recent version (1.2.0).", "" },
        { "missing third part counts 0", 200, json, R"({"versionNo":1,"version":"1.2"})",
          "Velmor is Up to Date", "You have the most recent version (1.2.0).", "" },
        { "newer minor version", 200, json, R"({"versionNo":1,"version":"1.10.0"})",
          "Update Available", "An update for Velmor is available!\n\nYour version: 1.2.0\nLatest version: 1.10.0",
          site + "/downloads" },
        { "older release: this is a preview", 200, json, R"({"versionNo":1,"version":"1.1.9"})",
          "Velmor is Up to Date", "You are running a preview version of Velmor.\n\nYour version: 1.2.0\nLatest release: 1.1.9", "" },
        { "no version text: a preview of nothing", 200, json, R"({"versionNo":1})",
          "Velmor is Up to Date", "You are running a preview version of Velmor.\n\nYour version: 1.2.0\nLatest release: ", "" },
        { "new major version", 200, json, R"({"versionNo":2,"version":"0.1"})",
          "Upgrade Available", "A new major version of Velmor is available!\n\nYour version: 1.2.0\nLatest version: 0.1", site },
        { "older major version", 200, json, R"({"versionNo":0,"version":"0.9"})",
          "Check for Updates", "No newer version of Velmor is available.\n\nYour version: 1.2.0\nLatest release: 0.9", "" },
        { "no version number", 200, json, R"({"version":"1.2.0"})",
          "Check for Updates", "The update server did not say which version is the latest.\nPlease try again later.", "" },
        { "reply not marked as JSON", 200, {}, R"({"versionNo":1,"version":"1.2.0"})",
          "Check for Updates", "The update server did not say which version is the latest.\nPlease try again later.", "" },
        { "not found, valid JSON", 404, json, R"({"versionNo":2,"version":"2.0.0"})", "Check for Updates", connection, "" },
        { "server error, valid JSON", 500, json, R"({"versionNo":2,"version":"2.0.0"})", "Check for Updates", connection, "" },
        { "JSON that does not parse", 200, json, R"({"versionNo":)", "Check for Updates", connection, "" },
    };

    for (const auto& c : cases)
    {
        stub.setReply ({ c.status, c.headers, c.body });
        const auto verdict = checkAgainst (site);

        EXPECT_EQ (verdict.title, c.title) << c.what;
        EXPECT_EQ (verdict.message, c.message) << c.what;
        EXPECT_EQ (verdict.link, c.link) << c.what;
        EXPECT_EQ (stub.lastRequest().target, "/api/app/version?uid=velmor") << c.what;
    }
}

TEST (UpdateCheck, NoServerGivesTheConnectionMessage)
{
    const velmor::test::RefusingPort refusing;
    const auto site = refusing.url ({});

    const auto verdict = checkAgainst (site);

    // With no reply there is neither status nor body to judge, and the outcome is the same as for
    // a 404 or 500.
    EXPECT_EQ (verdict.title, "Check for Updates");
    EXPECT_EQ (verdict.message, "Could not check for updates.\nPlease check your internet connection.");
    EXPECT_TRUE (verdict.link.isEmpty());
}

TEST (UpdateCheck, TheSiteIsASettingWithTheMakersSiteAsDefault)
{
    juce::ValueTree settings ("settings");
    EXPECT_EQ (UpdateCheck::siteFrom (settings), AppInfo::defaultMakerSite);
    EXPECT_EQ (UpdateCheck::makeRequest (UpdateCheck::siteFrom (settings)).endpoint,
               AppInfo::defaultMakerSite + "/api/app/version?uid=velmor");

    // The slash at the end has to go, because makeRequest appends a path that starts with one;
    // kept, it would give "8080//api/app/version".
    settings.setProperty (UpdateCheck::siteProperty, "http://127.0.0.1:8080/", nullptr);
    EXPECT_EQ (UpdateCheck::siteFrom (settings), "http://127.0.0.1:8080");
    EXPECT_EQ (UpdateCheck::makeRequest (UpdateCheck::siteFrom (settings)).method, "GET");
}

TEST (UpdateChecker, DeliversTheVerdictOnTheMessageThread)
{
    HttpStub stub;
    stub.setReply ({ 200, json, R"({"versionNo":1,"version":"1.3.0"})" });

    std::vector<UpdateCheck::Verdict> delivered;
    bool onMessageThread = false;

    {
        UpdateChecker checker;
        checker.start ("http://127.0.0.1:" + juce::String (stub.getPort()), 1, "1.2.0", [&] (UpdateCheck::Verdict verdict)
        {
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            delivered.push_back (verdict);
        });

        // This only makes sure the verdict has been posted. It blocks the message thread, so the
        // callback cannot have run there yet; the pumping below lets it.
        checker.waitForWorkers();

        velmor::test::pumpMessagesUntil ([&] { return ! delivered.empty(); });
    }

    // Stops here if nothing came, since delivered[0] would then read past the end; a second
    // delivery would show as 2.
    ASSERT_EQ (delivered.size(), 1u);
    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (delivered[0].title, "Update Available");
}

TEST (UpdateChecker, AVerdictArrivingAfterTheCheckerWentIsDropped)
{
    HttpStub stub;
    stub.setReply ({ 200, json, R"({"versionNo":1,"version":"1.2.0"})" });
    int calls = 0;

    {
        UpdateChecker checker;
        checker.start ("http://127.0.0.1:" + juce::String (stub.getPort()), 1, "1.2.0", [&] (UpdateCheck::Verdict) { ++calls; });
        // The destructor joins the worker; its posted call is still in the queue.
    }

    // Gives the queued call its chance to run. Without pumping, the count would be 0 even if the
    // verdict were not dropped.
    velmor::test::pumpMessages (100);
    EXPECT_EQ (calls, 0);
}

TEST (UpdateChecker, QuitDuringACheckOnAStalledServerReturnsLongBeforeTheRequestWouldTimeOut)
{
    // The server takes the connection and never answers: quitting must not wait for the request's
    // own time-out.
    const velmor::test::SilentServer silent;
    int calls = 0;
    double quitMs = 0.0;

    auto checker = std::make_unique<UpdateChecker>();
    checker->start (silent.url ({}), 1, "1.2.0", [&] (UpdateCheck::Verdict) { ++calls; });
    // Gives the worker time to connect, so that quitting meets a request under way and not one
    // that has yet to begin.
    juce::Thread::sleep (300);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    checker.reset();
    quitMs = juce::Time::getMillisecondCounterHiRes() - started;

    // Half the time-out is a wide margin for a slow machine, yet out of reach for a destructor
    // that waits for the request to run out.
    EXPECT_LT (quitMs, UpdateCheck::transferTimeoutMs / 2.0);
    velmor::test::pumpMessages (100);
    EXPECT_EQ (calls, 0);
}
