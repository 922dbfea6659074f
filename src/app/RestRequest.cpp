#include "app/RestRequest.h"

#include "state/SafeJson.h"
#include "state/TextFromBytes.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <optional>

namespace
{
/** libcurl's calls, looked up when the first request is made: linking it would load its whole
    TLS and authentication stack into every run of the app, though only an update check uses it. */
struct Curl
{
    decltype (&curl_global_init) globalInit = nullptr;
    decltype (&curl_easy_init) easyInit = nullptr;
    decltype (&curl_easy_cleanup) easyCleanup = nullptr;
    decltype (&curl_easy_setopt) easySetopt = nullptr;
    decltype (&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype (&curl_multi_init) multiInit = nullptr;
    decltype (&curl_multi_cleanup) multiCleanup = nullptr;
    decltype (&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype (&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype (&curl_multi_perform) multiPerform = nullptr;
    decltype (&curl_multi_info_read) multiInfoRead = nullptr;
    decltype (&curl_multi_poll) multiPoll = nullptr;
    decltype (&curl_slist_append) slistAppend = nullptr;
    decltype (&curl_slist_free_all) slistFreeAll = nullptr;

    /** The library, opened and initialised once and never closed; nullptr when it cannot be. */
    static const Curl* get()
    {
        static const auto loaded = load();
        return loaded.has_value() ? &*loaded : nullptr;
    }

private:
    static std::optional<Curl> load()
    {
        void* library = nullptr;

        // The build's own library first; any other libcurl 4 speaks the same calls.
        for (const auto* name : { VELMOR_CURL_SONAME, "libcurl.so.4", "libcurl-gnutls.so.4" })
            if ((library = dlopen (name, RTLD_NOW | RTLD_LOCAL)) != nullptr)
                break;

        if (library == nullptr)
            return {};

        const auto find = [library] (auto& function, const char* name)
        {
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (library, name));
            return function != nullptr;
        };

        Curl curl;
        const bool found = find (curl.globalInit, "curl_global_init")
                        && find (curl.easyInit, "curl_easy_init")
                        && find (curl.easyCleanup, "curl_easy_cleanup")
                        && find (curl.easySetopt, "curl_easy_setopt")
                        && find (curl.easyGetinfo, "curl_easy_getinfo")
                        && find (curl.multiInit, "curl_multi_init")
                        && find (curl.multiCleanup, "curl_multi_cleanup")
                        && find (curl.multiAddHandle, "curl_multi_add_handle")
                        && find (curl.multiRemoveHandle, "curl_multi_remove_handle")
                        && find (curl.multiPerform, "curl_multi_perform")
                        && find (curl.multiInfoRead, "curl_multi_info_read")
                        && find (curl.multiPoll, "curl_multi_poll")
                        && find (curl.slistAppend, "curl_slist_append")
                        && find (curl.slistFreeAll, "curl_slist_free_all");

        // Initialised here, once, as curl_global_init is not thread-safe.
        if (! found || curl.globalInit (CURL_GLOBAL_DEFAULT) != CURLE_OK)
        {
            dlclose (library);
            return {};
        }

        return curl;
    }
};

/** One HTTP exchange through libcurl. JUCE 7's own curl stream drops the first header of every
    reply on Linux (it takes the line after the status line for the status line), which would
    lose a leading Content-Type; this reads every header. */
namespace HttpTransfer
{
    struct Sink
    {
        juce::StringPairArray* headers;
        juce::MemoryOutputStream body;
        juce::int64 maxBodyBytes = 0;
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

        // A reply longer than any the caller expects ends the transfer (a short count fails it).
        if ((juce::int64) (sink.body.getDataSize() + size * count) > sink.maxBodyBytes)
            return 0;

        sink.body.write (data, size * count);
        return size * count;
    }

    // Runs the transfer through a multi handle, waking at least every pollMs to look at the
    // abort flag, so an abort ends even a stalled exchange at once.
    CURLcode run (const Curl& lib, CURL* handle, const std::shared_ptr<std::atomic<bool>>& abort)
    {
        constexpr int pollMs = 50;
        const std::unique_ptr<CURLM, decltype (&curl_multi_cleanup)> multi (lib.multiInit(), lib.multiCleanup);

        if (multi == nullptr || lib.multiAddHandle (multi.get(), handle) != CURLM_OK)
            return CURLE_FAILED_INIT;

        CURLcode outcome = CURLE_ABORTED_BY_CALLBACK;

        for (int running = 1; running > 0;)
        {
            if (abort != nullptr && abort->load())
                break;

            if (lib.multiPerform (multi.get(), &running) != CURLM_OK)
            {
                outcome = CURLE_FAILED_INIT;
                break;
            }

            int queued = 0;

            while (auto* message = lib.multiInfoRead (multi.get(), &queued))
                if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
                    outcome = message->data.result;

            if (running > 0 && lib.multiPoll (multi.get(), nullptr, 0, pollMs, nullptr) != CURLM_OK)
            {
                outcome = CURLE_FAILED_INIT;
                break;
            }
        }

        lib.multiRemoveHandle (multi.get(), handle);
        return outcome;
    }

    bool perform (const RestRequest& request, const juce::StringArray& headerLines, const juce::String& body,
                  int& status, juce::StringPairArray& replyHeaders, juce::String& replyText)
    {
        const auto* lib = Curl::get();

        if (lib == nullptr)
            return false;

        const std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (lib->easyInit(), lib->easyCleanup);

        if (curl == nullptr)
            return false;

        curl_slist* list = nullptr;

        for (const auto& line : headerLines)
            list = lib->slistAppend (list, line.toRawUTF8());

        const std::unique_ptr<curl_slist, decltype (&curl_slist_free_all)> headerList (list, lib->slistFreeAll);
        const auto bodyBytes = body.toStdString();
        Sink sink { &replyHeaders, {}, request.maxBodyBytes };
        const auto& method = request.method;
        const auto& url = request.endpoint;
        auto* handle = curl.get();

        lib->easySetopt (handle, CURLOPT_URL, url.toRawUTF8());
        lib->easySetopt (handle, CURLOPT_NOSIGNAL, 1L);
        lib->easySetopt (handle, CURLOPT_FOLLOWLOCATION, 1L);
        lib->easySetopt (handle, CURLOPT_MAXREDIRS, 5L);
        lib->easySetopt (handle, CURLOPT_PROTOCOLS_STR, "http,https");
        lib->easySetopt (handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        lib->easySetopt (handle, CURLOPT_HEADERFUNCTION, &onHeader);
        lib->easySetopt (handle, CURLOPT_HEADERDATA, &sink);
        lib->easySetopt (handle, CURLOPT_WRITEFUNCTION, &onBody);
        lib->easySetopt (handle, CURLOPT_WRITEDATA, &sink);

        if (request.connectionTimeoutMs > 0)
            lib->easySetopt (handle, CURLOPT_CONNECTTIMEOUT_MS, (long) request.connectionTimeoutMs);

        // A server that accepts and then stalls or trickles must not hold the caller.
        if (request.transferTimeoutMs > 0)
            lib->easySetopt (handle, CURLOPT_TIMEOUT_MS, (long) request.transferTimeoutMs);

        if (request.lowSpeedBytes > 0 && request.lowSpeedSeconds > 0)
        {
            lib->easySetopt (handle, CURLOPT_LOW_SPEED_LIMIT, (long) request.lowSpeedBytes);
            lib->easySetopt (handle, CURLOPT_LOW_SPEED_TIME, (long) request.lowSpeedSeconds);
        }

        if (! bodyBytes.empty())
        {
            lib->easySetopt (handle, CURLOPT_POSTFIELDS, bodyBytes.data());
            lib->easySetopt (handle, CURLOPT_POSTFIELDSIZE, (long) bodyBytes.size());
        }

        if (method.isNotEmpty())
            lib->easySetopt (handle, CURLOPT_CUSTOMREQUEST, method.toRawUTF8());

        if (headerList != nullptr)
            lib->easySetopt (handle, CURLOPT_HTTPHEADER, headerList.get());

        const auto outcome = run (*lib, handle, request.abort);

        long code = 0;
        lib->easyGetinfo (handle, CURLINFO_RESPONSE_CODE, &code);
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
      connectionTimeoutMs (other.connectionTimeoutMs),
      transferTimeoutMs (other.transferTimeoutMs),
      lowSpeedBytes (other.lowSpeedBytes),
      lowSpeedSeconds (other.lowSpeedSeconds),
      maxBodyBytes (other.maxBodyBytes),
      abort (other.abort)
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
        transferTimeoutMs = other.transferTimeoutMs;
        lowSpeedBytes = other.lowSpeedBytes;
        lowSpeedSeconds = other.lowSpeedSeconds;
        maxBodyBytes = other.maxBodyBytes;
        abort = other.abort;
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

    if (! HttpTransfer::perform (*this, headerLines, body, response.status, response.headers, response.bodyText))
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
