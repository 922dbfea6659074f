#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/**
    One HTTP request with an optional JSON body and a JSON reply, performed synchronously on the
    calling thread. Copy a default request, set method and endpoint (and, where wanted, headers
    and fields), then execute it. A request is used by one thread only.
*/
class RestRequest
{
public:
    struct Response
    {
        juce::Result result = juce::Result::ok();
        juce::StringPairArray headers { true };  // reply headers, keys compared ignoring case
        juce::var body;                         // the reply parsed as JSON, when it is JSON
        juce::String bodyText;
        int status = 0;
    };

    RestRequest() = default;
    RestRequest (const RestRequest& other);
    RestRequest& operator= (const RestRequest& other);

    /** Sends the request and reads the whole reply. A reply with any status code is read the same
        way: judging the status is the caller's task. Fails when no connection could be made, and
        when a reply marked as JSON does not parse. */
    Response execute();

    static inline const juce::String connectionError { "HTTP request failed, check your internet connection" };

    Response response;
    juce::StringPairArray headers { true };  // extra request headers, sent in the order they were added
    juce::String method;                     // e.g. "GET"
    juce::String endpoint;                   // the whole URL: scheme, host, path and query
    juce::DynamicObject fields;              // the JSON body's properties; no body when empty

    /** Connection time-out in milliseconds; 0 keeps the platform's default. */
    int connectionTimeoutMs = 0;

    /** The whole exchange's time-out in milliseconds (0: none). A reply slower than
        lowSpeedBytes per second for lowSpeedSeconds also ends the request. */
    int transferTimeoutMs = 30000;
    int lowSpeedBytes = 1;
    int lowSpeedSeconds = 10;

    /** A reply body longer than this fails the request. */
    juce::int64 maxBodyBytes = 1 << 20;

    /** Set from another thread to end a running request at once; it fails with
        the connection message. */
    std::shared_ptr<std::atomic<bool>> abort;
};
