/*
 * Runs small loopback servers for tests of HTTP clients. The constructor of HttpStub binds a port
 * and starts a thread in serve, which takes connections one at a time and passes each to answer;
 * that reads one request, records it and sends the stored reply. The test's thread and the
 * server's share the reply, the last request and the count under one mutex. A byte written to a
 * pipe ends the thread.
 */
#include "app/HttpStub.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace velmor::test
{
namespace
{
// Binding to port 0 lets the system choose a free port; getsockname then reads it back in network
// byte order, which ntohs converts.
int bindLoopback (int& boundPort)
{
    const int fd = socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    if (fd < 0 || bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        throw std::runtime_error ("cannot bind a loopback port");

    boundPort = ntohs (address.sin_port);
    return fd;
}

// False on a timeout or an error. A closed peer counts as readable, and the recv that follows
// returns 0.
bool readable (int fd, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    return poll (&p, 1, timeoutMs) > 0;
}
} // namespace

HttpStub::HttpStub()
{
    listenFd = bindLoopback (port);

    // The pipe has to exist before the thread starts, as serve polls both descriptors.
    if (::listen (listenFd, 16) != 0 || pipe2 (wakeFds, O_CLOEXEC) != 0)
        throw std::runtime_error ("cannot listen");

    thread = std::thread ([this] { serve(); });
}

// The descriptors are closed only after the join, because the thread polls them until it has seen
// the byte. A connection being answered is finished first.
HttpStub::~HttpStub()
{
    const char stop = 0;
    [[maybe_unused]] const auto written = write (wakeFds[1], &stop, 1);
    thread.join();
    close (listenFd);
    close (wakeFds[0]);
    close (wakeFds[1]);
}

void HttpStub::setReply (Reply newReply)
{
    const std::lock_guard<std::mutex> guard (lock);
    reply = std::move (newReply);
}

HttpStub::Request HttpStub::lastRequest() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return last;
}

int HttpStub::requestCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return count;
}

juce::String HttpStub::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

void HttpStub::serve()
{
    for (;;)
    {
        pollfd fds[2] { { listenFd, POLLIN, 0 }, { wakeFds[0], POLLIN, 0 } };

        // An interrupted poll falls through: the array is new each turn with zero revents, so
        // neither branch runs and the loop polls again.
        if (poll (fds, 2, -1) < 0 && errno != EINTR)
            return;

        if (fds[1].revents != 0)
            return;

        if ((fds[0].revents & POLLIN) != 0)
        {
            const int connection = accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

            if (connection >= 0)
            {
                answer (connection);
                close (connection);
            }
        }
    }
}

void HttpStub::answer (int connection)
{
    std::string received;
    char buffer[4096];
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;

    while (readable (connection, 5000))
    {
        const auto n = recv (connection, buffer, sizeof (buffer), 0);

        if (n <= 0)
            break;

        received.append (buffer, (size_t) n);

        // Searches all bytes received so far, so an end of header split between two reads is found
        // too.
        if (headerEnd == std::string::npos && (headerEnd = received.find ("\r\n\r\n")) != std::string::npos)
        {
            const auto head = juce::String (received.substr (0, headerEnd));

            for (const auto& line : juce::StringArray::fromLines (head))
                if (line.startsWithIgnoreCase ("Content-Length:"))
                    contentLength = (size_t) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        }

        // With the header ending at 50 and a Content-Length of 10, reading stops at 50 + 4 + 10 =
        // 64 bytes. Without that header line the length is 0.
        if (headerEnd != std::string::npos && received.size() >= headerEnd + 4 + contentLength)
            break;
    }

    if (headerEnd == std::string::npos)
        return;

    Request request;
    auto lines = juce::StringArray::fromLines (juce::String (received.substr (0, headerEnd)));
    const auto requestLine = lines[0];
    lines.remove (0);
    request.method = requestLine.upToFirstOccurrenceOf (" ", false, false);
    // Between the first and the last space: "GET /a?b HTTP/1.1" gives "/a?b".
    request.target = requestLine.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false);
    request.headerLines = lines;
    request.body = juce::String (received.substr (headerEnd + 4));

    // The reply is copied so that the lock is free again before the sending, which can take as
    // long as the client likes.
    Reply current;
    {
        const std::lock_guard<std::mutex> guard (lock);
        last = request;
        ++count;
        current = reply;
    }

    juce::String text;
    text << "HTTP/1.1 " << current.status << " Stub\r\n";

    for (const auto& [name, value] : current.headers)
        text << name << ": " << value << "\r\n";

    // The length counts UTF-8 bytes, not characters.
    const auto body = current.body.toStdString();
    text << "Content-Length: " << (int) body.size() << "\r\nConnection: close\r\n\r\n";

    auto bytes = current.raw.empty() ? text.toStdString() + body : current.raw;
    size_t sent = 0;

    while (sent < bytes.size())
    {
        // send may take only part of the bytes. MSG_NOSIGNAL turns a client that has gone into an
        // error here instead of a SIGPIPE that ends the process.
        const auto n = send (connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

        if (n <= 0)
            return;

        sent += (size_t) n;
    }

    shutdown (connection, SHUT_WR);

    // Let the client read everything before the connection goes.
    while (readable (connection, 1000) && recv (connection, buffer, sizeof (buffer), 0) > 0) {}
}

BoundPort::BoundPort() : fd (bindLoopback (port)) {}

BoundPort::~BoundPort()
{
    close (fd);
}

juce::String BoundPort::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

SilentServer::SilentServer()
{
    if (listen (fd, 16) != 0)
        throw std::runtime_error ("cannot listen on a loopback port");
}

} // namespace velmor::test
