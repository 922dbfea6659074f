#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmor::test
{

/** A tiny HTTP/1.1 server on 127.0.0.1 on a port the system picks. It answers every request with
    the reply set last and remembers the last request it read. */
class HttpStub
{
public:
    struct Reply
    {
        int status = 200;
        std::vector<std::pair<juce::String, juce::String>> headers;
        juce::String body;
        std::string raw {}; // when set, sent as it stands in place of the reply built from the rest
    };

    struct Request
    {
        juce::String method, target, body;
        juce::StringArray headerLines; // in the order received, without line ends
    };

    HttpStub();
    ~HttpStub();

    void setReply (Reply reply);
    Request lastRequest() const;
    int requestCount() const;

    int getPort() const noexcept { return port; }
    juce::String url (const juce::String& path) const;

private:
    void serve();
    void answer (int connection);

    int listenFd = -1;
    int wakeFds[2] { -1, -1 };
    int port = 0;
    std::thread thread;

    mutable std::mutex lock;
    Reply reply;
    Request last;
    int count = 0;
};

/** A port on 127.0.0.1, bound while the object lives, so no other test can start listening on
    it. */
class BoundPort
{
public:
    BoundPort();
    ~BoundPort();

    juce::String url (const juce::String& path) const;

protected:
    int port = 0; // declared before fd: the bind that makes fd sets it
    int fd = -1;
};

/** A bound port that never listens, so a connection to it is refused. */
class RefusingPort : public BoundPort
{
};

/** A bound port that takes connections (the system completes them) and never reads or
    answers a byte: a stalled server. */
class SilentServer : public BoundPort
{
public:
    SilentServer();
};

} // namespace velmor::test
