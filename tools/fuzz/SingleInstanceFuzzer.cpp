// libFuzzer target for the single-instance socket: a later launch's message, any bytes, must
// reach the running instance as the text those bytes make when it is answered, and not at all
// when it is not (a message beyond the size limit is never answered).

#include "FuzzSupport.h"

#include "app/SingleInstance.h"
#include "state/TextFromBytes.h"
#include "support/AllocationCounter.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <mutex>

using velmor::fuzz::check;

namespace
{
/** The texts the running instance was handed, from its listener's thread. */
struct Received
{
    std::mutex lock;
    juce::StringArray texts;

    juce::StringArray take()
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto taken = texts;
        texts.clear();
        return taken;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Received received;
    static SingleInstance instance (velmor::fuzz::scratchFolder().getChildFile ("run"), [] (const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (received.lock);
        received.texts.add (text);
    });
    static const auto role = instance.start ({});
    check (role == SingleInstance::Role::first);

    // The text of any bytes is made in one pass, in a few allocations rather than one a byte.
    check (velmor::test::allocationsDuring ([&] { textFromBytes (data, size); }) <= 4);

    const int fd = socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = instance.getSocketFile().getFullPathName().toStdString();
    std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
    check (connect (fd, (sockaddr*) &address, sizeof (address)) == 0);

    // libFuzzer's timer signal can interrupt either call: they are asked again, as the
    // program's own hand-over does.
    for (size_t sent = 0; sent < size;)
    {
        const auto n = send (fd, data + sent, size - sent, MSG_NOSIGNAL);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        sent += (size_t) n;
    }

    shutdown (fd, SHUT_WR);
    char ack = 0;
    ssize_t answered = -1;

    do
        answered = recv (fd, &ack, 1, 0);
    while (answered < 0 && errno == EINTR);

    close (fd);

    // The text is handed on before the answer goes out; a message beyond the limit is
    // dropped unanswered, and so is one the instance waited for in vain (a loaded machine
    // can stall a sender that long).
    const auto texts = received.take();

    if (answered == 1)
        check (size <= (size_t) SingleInstance::maxMessageBytes && texts.size() == 1 && texts[0] == textFromBytes (data, size));
    else
        check (texts.isEmpty());

    return 0;
}
