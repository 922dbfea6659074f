#include "app/RestRequest.h"

#include "state/SafeJson.h"
#include "state/TextFromBytes.h"

#include <curl/curl.h>

namespace
{
/** One HTTP exchange through libcurl. JUCE 7's own curl stream drops the first header of every
    reply on Linux (it takes the line after the status line for the status line), which would
    lose a leading Content-Type; this reads every header. */
namespace HttpTransfer
{
    struct Sink
    {
        juce::StringPairArray* headers;
        juce::MemoryOutputStream body;
    };

    size_t onHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& sink = *static_cast<Sink*> (user);
        const auto length = size * count;
        // The server chooses these bytes: they are read as text only through the checked decoder.
        const auto line = textFromBytes (data, length).trimEnd();

        // Each response of a redirect chain starts with its status line: keep the last one's headers.
        if (line.startsWithIgnoreCase ("HTTP/"))
            sink.headers->clear();
        else if (line.containsChar (':'))
        {
            const auto key = line.upToFirstOccurrenceOf (":", false, false).trim();
            const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
            const auto previous = (*sink.headers)[key];
            sink.headers->set (key, previous.isNotEmpty() ? previous + "," + value : value);
        }

        return length;
    }

    size_t onBody (char* data, size_t size, size_t count, void* user)
    {
        auto& sink = *static_cast<Sink*> (user);
        sink.body.write (data, size * count);
        return size * count;
    }

    bool perform (const juce::String& method, const juce::String& url, const juce::StringArray& headerLines,
                  const juce::String& body, int connectionTimeoutMs, int& status, juce::StringPairArray& replyHeaders,
                  juce::String& replyText)
    {
        static const bool initialised = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;

        if (! initialised)
            return false;

        const std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), &curl_easy_cleanup);

        if (curl == nullptr)
            return false;

        curl_slist* list = nullptr;

        for (const auto& line : headerLines)
            list = curl_slist_append (list, line.toRawUTF8());

        const std::unique_ptr<curl_slist, decltype (&curl_slist_free_all)> headerList (list, &curl_slist_free_all);
        const auto bodyBytes = body.toStdString();
        Sink sink { &replyHeaders, {} };
        auto* handle = curl.get();

        curl_easy_setopt (handle, CURLOPT_URL, url.toRawUTF8());
        curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt (handle, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt (handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt (handle, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt (handle, CURLOPT_HEADERDATA, &sink);
        curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt (handle, CURLOPT_WRITEDATA, &sink);

        if (connectionTimeoutMs > 0)
            curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT_MS, (long) connectionTimeoutMs);

        if (! bodyBytes.empty())
        {
            curl_easy_setopt (handle, CURLOPT_POSTFIELDS, bodyBytes.data());
            curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE, (long) bodyBytes.size());
        }

        if (method.isNotEmpty())
            curl_easy_setopt (handle, CURLOPT_CUSTOMREQUEST, method.toRawUTF8());

        if (headerList != nullptr)
            curl_easy_setopt (handle, CURLOPT_HTTPHEADER, headerList.get());

        const auto outcome = curl_easy_perform (handle);

        long code = 0;
        curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &code);
        status = (int) code;

        if (outcome != CURLE_OK)
            return false;

        replyText = textFromBytes (sink.body.getData(), sink.body.getDataSize());
        return true;
    }
} // namespace HttpTransfer

void copyFields (const juce::DynamicObject& from, juce::DynamicObject& to)
{
    to.clear();

    // JUCE 7 offers the property set of a DynamicObject only through a non-const call.
    for (const auto& property : const_cast<juce::DynamicObject&> (from).getProperties())
        to.setProperty (property.name, property.value);
}

/** True when the Content-Type value names JSON as a whole word (a charset may follow). */
bool isJsonContentType (const juce::String& contentType)
{
    return contentType.containsWholeWordIgnoreCase ("application/json");
}
} // namespace

RestRequest::RestRequest (const RestRequest& other)
    : response (other.response),
      headers (other.headers),
      method (other.method),
      endpoint (other.endpoint),
      connectionTimeoutMs (other.connectionTimeoutMs)
{
    copyFields (other.fields, fields);
}

RestRequest& RestRequest::operator= (const RestRequest& other)
{
    if (this != &other)
    {
        response = other.response;
        headers = other.headers;
        method = other.method;
        endpoint = other.endpoint;
        connectionTimeoutMs = other.connectionTimeoutMs;
        copyFields (other.fields, fields);
    }

    return *this;
}

RestRequest::Response RestRequest::execute()
{
    response = Response();

    juce::String body;

    if (! fields.getProperties().isEmpty())
    {
        juce::MemoryOutputStream json;
        fields.writeAsJSON (json, 0, false, 15);
        body = json.toString();
    }

    juce::StringArray headerLines;

    for (const auto& key : headers.getAllKeys())
        headerLines.add (key + ": " + headers[key]);

    if (! HttpTransfer::perform (method, endpoint, headerLines, body, connectionTimeoutMs, response.status,
                                 response.headers, response.bodyText))
    {
        response.result = juce::Result::fail (connectionError);
        response.bodyText.clear();
        return response;
    }

    response.result = juce::Result::ok();

    const auto contentType = response.headers.getValue ("Content-Type", "undefined");

    if (isJsonContentType (contentType))
        response.result = SafeJson::parse (response.bodyText, response.body);

    return response;
}
