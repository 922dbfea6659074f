/*
 * Sends HTTP requests to small local servers and checks what the caller gets back: status,
 * headers, text, parsed JSON and the result flag. A test usually gives the stub its reply, builds
 * a request with get(), changes single members, calls execute() and then looks at the response or
 * at what the stub recorded. Failures of the exchange and of JSON parsing both show in the result,
 * while an HTTP error status does not. The last tests cover copying a request and the limits that
 * end one early.
 */
#include "app/HttpStub.h"
#include "app/RestRequest.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using velmor::test::HttpStub;

namespace
{
// Sets just the method and the address, so the other members keep their defaults and a test shows
// plainly which one it changes before execute().
RestRequest get (const juce::String& url)
{
    RestRequest request;
    request.method = "GET";
    request.endpoint = url;
    return request;
}
} // namespace

TEST (RestRequest, ParsesTheBodyOnlyWhenTheReplyIsMarkedAsJson)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, juce::String>> headers;
        bool parsed;
    };

    // The charset and jsonlines cases fix both sides of the comparison: parameters after the
    // semicolon don't matter, but the type before it has to match in full, so a plain prefix test
    // would fail here.
    const Case cases[] {
        { "plain JSON type", { { "Content-Type", "application/json" } }, true },
        { "JSON type with a charset", { { "Content-Type", "application/json; charset=utf-8" } }, true },
        { "header name in lower case", { { "content-type", "application/json" } }, true },
        { "no content type", {}, false },
        { "another type", { { "Content-Type", "text/plain" } }, false },
        { "a longer word that starts like JSON", { { "Content-Type", "application/jsonlines" } }, false },
    };

    HttpStub stub;

    for (const auto& c : cases)
    {
        stub.setReply ({ 200, c.headers, R"({"version":"1.2.0","versionNo":1})" });
        auto request = get (stub.url ("/api/app/version?uid=velmor"));
        const auto response = request.execute();

        EXPECT_TRUE (response.result.wasOk()) << c.what;
        EXPECT_EQ (response.status, 200) << c.what;
        EXPECT_EQ (response.bodyText, R"({"version":"1.2.0","versionNo":1})") << c.what;
        EXPECT_EQ (response.body.isObject(), c.parsed) << c.what;

        if (c.parsed)
        {
            EXPECT_EQ (response.body["version"].toString(), "1.2.0") << c.what;
        }

        // The member keeps the same values as the returned copy.
        EXPECT_EQ (request.response.bodyText, response.bodyText) << c.what;
    }
}

TEST (RestRequest, ReplyHeadersAreLookedUpIgnoringCase)
{
    HttpStub stub;
    stub.setReply ({ 200, { { "X-Thing", "yes" } }, "ok" });

    const auto response = get (stub.url ("/")).execute();

    EXPECT_EQ (response.headers["x-thing"], "yes") << response.headers.getDescription();
    EXPECT_EQ (response.headers["X-THING"], "yes");
}

TEST (RestRequest, HeaderAndBodyBytesThatAreNotUtf8AreReadAsLatin1)
{
    struct Case
    {
        const char* what;
        std::string headerValue;
        juce::String expected;
    };

    // A lone E9 is not valid UTF-8, so it is read as U+00E9, which is C3 A9 in UTF-8. The F0
    // literal is split from abc because a hex escape takes in all hex digits that follow, and a, b
    // and c are such digits.
    const Case cases[] {
        { "a Latin-1 letter", "caf\xe9", juce::String::fromUTF8 ("caf\xc3\xa9") },
        { "a lead byte at the end of the line", "x\xf4", juce::String::fromUTF8 ("x\xc3\xb4") },
        { "a four-byte lead before plain letters", "\xf0" "abc", juce::String::fromUTF8 ("\xc3\xb0" "abc") },
        { "valid UTF-8 stays UTF-8", "\xc3\xa9t\xc3\xa9", juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9") },
    };

    HttpStub stub;

    for (const auto& c : cases)
    {
        // FF and FE occur nowhere in valid UTF-8. Together they are also a UTF-16 byte-order mark,
        // and the expected text shows that they are not treated as one.
        const std::string body = "\xff\xfe{}";
        HttpStub::Reply reply;
        // The reply is put together by hand so that the bytes go out unconverted.
        reply.raw = "HTTP/1.1 200 OK\r\nX-Name: " + c.headerValue + "\r\nContent-Length: "
                    + std::to_string (body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        stub.setReply (reply);

        const auto response = get (stub.url ("/")).execute();

        EXPECT_TRUE (response.result.wasOk()) << c.what;
        EXPECT_EQ (response.headers["X-Name"], c.expected) << c.what;
        EXPECT_EQ (response.bodyText, juce::String::fromUTF8 ("\xc3\xbf\xc3\xbe{}")) << c.what;
    }
}

TEST (RestRequest, JsonThatDoesNotParseFailsAndKeepsTheText)
{
    HttpStub stub;
    // The text breaks off where the value should follow, so parsing fails although the exchange
    // itself worked.
    stub.setReply ({ 200, { { "Content-Type", "application/json" } }, "{\"version\": " });

    const auto response = get (stub.url ("/")).execute();

    EXPECT_TRUE (response.result.failed());
    EXPECT_FALSE (response.result.getErrorMessage().isEmpty());
    EXPECT_EQ (response.bodyText, "{\"version\": ");
    EXPECT_TRUE (response.body.isVoid());
}

TEST (RestRequest, AnErrorStatusIsReadLikeAnyOther)
{
    HttpStub stub;
    stub.setReply ({ 500, { { "Content-Type", "text/html" } }, "<h1>Server error</h1>" });

    const auto response = get (stub.url ("/")).execute();

    // The result covers the exchange and any parsing, so a caller has to look at the status as
    // well to notice a 500.
    EXPECT_TRUE (response.result.wasOk());
    EXPECT_EQ (response.status, 500);
    EXPECT_EQ (response.bodyText, "<h1>Server error</h1>");
}

TEST (RestRequest, SendsTheMethodThePathAndTheQuery)
{
    HttpStub stub;
    get (stub.url ("/api/app/version?uid=velmor")).execute();

    const auto seen = stub.lastRequest();
    EXPECT_EQ (seen.method, "GET");
    EXPECT_EQ (seen.target, "/api/app/version?uid=velmor");
}

TEST (RestRequest, FieldsBecomeAJsonBodyAndNoFieldsSendNone)
{
    HttpStub stub;

    auto plain = get (stub.url ("/"));
    plain.execute();
    EXPECT_TRUE (stub.lastRequest().body.isEmpty());

    auto withField = get (stub.url ("/"));
    withField.method = "POST";
    // The inner quotes have to be escaped on the way out. Parsing the sent body again checks that
    // without depending on spacing.
    withField.fields.setProperty ("name", "Live \"Set\"");
    withField.execute();

    const auto seen = stub.lastRequest();
    EXPECT_EQ (seen.method, "POST");
    const auto sent = juce::JSON::parse (seen.body);
    ASSERT_TRUE (sent.isObject()) << seen.body;
    EXPECT_EQ (sent["name"].toString(), "Live \"Set\"");
}

TEST (RestRequest, ExtraHeadersGoOutInTheOrderTheyWereAdded)
{
    HttpStub stub;
    auto request = get (stub.url ("/"));
    // Added against alphabetical order, so a container that sorts its names would fail.
    request.headers.set ("X-Second", "2");
    request.headers.set ("X-First", "1");
    request.execute();

    const auto lines = stub.lastRequest().headerLines;
    const int second = lines.indexOf ("X-Second: 2");
    const int first = lines.indexOf ("X-First: 1");

    // indexOf gives -1 for a missing line, which would pass as smaller than the other index, so
    // both are checked first.
    ASSERT_GE (second, 0) << lines.joinIntoString ("|");
    ASSERT_GE (first, 0) << lines.joinIntoString ("|");
    EXPECT_LT (second, first);
}

TEST (RestRequest, NoConnectionFailsWithTheConnectionMessage)
{
    const velmor::test::RefusingPort refusing;
    auto request = get (refusing.url ("/api/app/version?uid=velmor"));
    request.connectionTimeoutMs = 3000;

    const auto response = request.execute();

    EXPECT_TRUE (response.result.failed());
    EXPECT_EQ (response.result.getErrorMessage(), "HTTP request failed, check your internet connection");
    EXPECT_TRUE (response.bodyText.isEmpty());
    EXPECT_TRUE (response.body.isVoid());
    EXPECT_EQ (response.status, 0);
}

TEST (RestRequest, ACopyCarriesEveryMember)
{
    RestRequest original;
    original.method = "POST";
    original.endpoint = "http://127.0.0.1:1/x";
    original.headers.set ("A", "b");
    original.fields.setProperty ("k", 3);
    original.transferTimeoutMs = 1234;
    original.lowSpeedSeconds = 7;
    original.maxBodyBytes = 99;
    original.abort = std::make_shared<std::atomic<bool>> (false);

    RestRequest copy (original);
    // Changed after the copy was made: the copy still holds 3, so the two don't share their
    // fields.
    original.fields.setProperty ("k", 4);

    EXPECT_EQ (copy.method, "POST");
    EXPECT_EQ (copy.endpoint, "http://127.0.0.1:1/x");
    EXPECT_EQ (copy.headers["A"], "b");
    EXPECT_EQ ((int) copy.fields.getProperty ("k"), 3);
    EXPECT_EQ (copy.transferTimeoutMs, 1234);
    EXPECT_EQ (copy.lowSpeedSeconds, 7);
    EXPECT_EQ (copy.maxBodyBytes, 99);
    // The flag is shared by pointer, so raising it reaches the original and the copy alike.
    EXPECT_EQ (copy.abort, original.abort);
}

TEST (RestRequest, AStalledServerAnOverlongReplyOrAnAbortEndTheRequest)
{
    const velmor::test::SilentServer silent;
    HttpStub stub;
    stub.setReply ({ 200, {}, juce::String::repeatedString ("x", 5000) });

    struct Case
    {
        const char* what;
        juce::String url;
        std::function<void (RestRequest&)> setUp;
        bool abortSoon = false;
    };

    // Zero turns a time limit off. The silent-server cases each leave one way out, the 300 ms
    // limit, the low-speed limit of one second or the abort flag, so a pass shows that this one
    // works.
    const Case cases[] {
        { "a server that never answers, past the whole exchange's time-out", silent.url ("/"),
          [] (RestRequest& r) { r.transferTimeoutMs = 300; r.lowSpeedSeconds = 0; } },
        { "a server that never answers, below the lowest speed", silent.url ("/"),
          [] (RestRequest& r) { r.transferTimeoutMs = 0; r.lowSpeedSeconds = 1; } },
        { "a reply longer than the cap", stub.url ("/"), [] (RestRequest& r) { r.maxBodyBytes = 1000; } },
        { "an abort from another thread, with no time-out at all", silent.url ("/"),
          [] (RestRequest& r) { r.transferTimeoutMs = 0; r.lowSpeedSeconds = 0; }, true },
    };

    for (const auto& c : cases)
    {
        auto request = get (c.url);
        c.setUp (request);
        request.abort = std::make_shared<std::atomic<bool>> (false);

        std::thread aborter;

        // The lambda holds its own shared pointer to the flag. The 200 ms pause lets execute() get
        // under way, so the abort normally meets a request that is already waiting.
        if (c.abortSoon)
            aborter = std::thread ([flag = request.abort] { juce::Thread::sleep (200); flag->store (true); });

        const auto response = request.execute();

        // Destroying a std::thread that is still joinable ends the program, so it is joined before
        // the round is over.
        if (aborter.joinable())
            aborter.join();

        EXPECT_TRUE (response.result.failed()) << c.what;
        // All four endings share one message and leave no partial text: with the cap at 1000, the
        // bytes that would have fitted are not handed over either.
        EXPECT_EQ (response.result.getErrorMessage(), RestRequest::connectionError) << c.what;
        EXPECT_TRUE (response.bodyText.isEmpty()) << c.what;
    }

    // The same reply within the cap is read whole.
    EXPECT_EQ (get (stub.url ("/")).execute().bodyText.length(), 5000);
}
