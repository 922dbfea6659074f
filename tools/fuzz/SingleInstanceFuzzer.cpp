// libFuzzer target for the single-instance socket: a later launch's message, any bytes, must
// reach the running instance as text without harm.

#include "FuzzSupport.h"

#include "app/SingleInstance.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static std::atomic<int> received { 0 };
    static SingleInstance instance (velmor::fuzz::scratchFolder().getChildFile ("run"),
                                    [] (const juce::String& text) { text.length(); ++received; });
    static const auto role = instance.start ({});
    check (role == SingleInstance::Role::first);

    const int fd = socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = instance.getSocketFile().getFullPathName().toStdString();
    std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
    check (connect (fd, (sockaddr*) &address, sizeof (address)) == 0);

    for (size_t sent = 0; sent < size;)
    {
        const auto n = send (fd, data + sent, size - sent, MSG_NOSIGNAL);

        if (n <= 0)
            break;

        sent += (size_t) n;
    }

    shutdown (fd, SHUT_WR);
    char ack = 0;
    [[maybe_unused]] const auto answered = recv (fd, &ack, 1, 0);
    close (fd);
    return 0;
}
