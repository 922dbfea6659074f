// libFuzzer target for the update check's reply: a server on 127.0.0.1 answers each request
// with the input as it stands (status line, headers and body), and the request and the verdict
// must take any reply without harm.

#include "FuzzSupport.h"

#include "app/UpdateCheck.h"
#include "state/TextFromBytes.h"
#include "support/AllocationCounter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

namespace
{
/** Answers one connection at a time with the reply set last, then closes it. */
class RawServer
{
public:
    RawServer()
    {
        listenFd = socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        velmor::fuzz::check (bind (listenFd, (sockaddr*) &address, sizeof (address)) == 0 && listen (listenFd, 4) == 0);
        socklen_t length = sizeof (address);
        getsockname (listenFd, (sockaddr*) &address, &length);
        port = ntohs (address.sin_port);
        thread = std::thread ([this] { serve(); });
        thread.detach();
    }

    void setReply (std::string bytes)
    {
        const std::lock_guard<std::mutex> guard (lock);
        reply = std::move (bytes);
    }

    int port = 0;

private:
    void serve()
    {
        for (;;)
        {
            const int connection = accept (listenFd, nullptr, nullptr);

            if (connection < 0)
                continue;

            // Read the request head, then answer whatever it was.
            std::string request;
            char buffer[4096];

            while (request.find ("\r\n\r\n") == std::string::npos)
            {
                pollfd p { connection, POLLIN, 0 };

                const int ready = poll (&p, 1, 2000);

                if (ready < 0 && errno == EINTR)
                    continue;

                if (ready <= 0)
                    break;

                const auto n = recv (connection, buffer, sizeof (buffer), 0);

                if (n < 0 && errno == EINTR)
                    continue;

                if (n <= 0)
                    break;

                request.append (buffer, (size_t) n);
            }

            std::string bytes;
            {
                const std::lock_guard<std::mutex> guard (lock);
                bytes = reply;
            }

            for (size_t sent = 0; sent < bytes.size();)
            {
                const auto n = send (connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

                if (n < 0 && errno == EINTR)
                    continue;

                if (n <= 0)
                    break;

                sent += (size_t) n;
            }

            shutdown (connection, SHUT_RDWR);
            close (connection);
        }
    }

    int listenFd = -1;
    std::thread thread;
    std::mutex lock;
    std::string reply;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static RawServer server;

    // The reply's text (its headers and body) is made in one pass, in a few allocations rather
    // than one a byte.
    velmor::fuzz::check (velmor::test::allocationsDuring ([&] { textFromBytes (data, size); }) <= 4);

    server.setReply (std::string (reinterpret_cast<const char*> (data), size));

    const auto site = "http://127.0.0.1:" + juce::String (server.port);
    auto request = UpdateCheck::makeRequest (site);
    request.connectionTimeoutMs = 2000;
    const auto response = request.execute();
    const auto verdict = UpdateCheck::judge (response, 1, "1.2.0", site);
    velmor::fuzz::check (verdict.title.isNotEmpty());
    return 0;
}
