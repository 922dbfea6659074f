/*
 * Starts several instances on one folder within a single process and checks which role each gets:
 * the first listens on a socket in that folder, later ones send it their command line, and one
 * whose folder is refused runs alone. Received text arrives on the listener thread, so the tests
 * collect it in an Inbox and wait for a count before they look at it. sendRaw() and a forked child
 * act as senders where a test needs raw bytes or another user.
 */
#include "app/SingleInstance.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** Collects what the running instance receives, from its listener thread. */
struct Inbox
{
    std::mutex lock;
    std::condition_variable changed;
    juce::StringArray texts;

    // The function keeps a pointer to this Inbox, so the Inbox has to outlive the instance that
    // calls it. The tests declare it first, which makes it go last.
    std::function<void (const juce::String&)> receiver()
    {
        return [this] (const juce::String& text)
        {
            const std::lock_guard<std::mutex> guard (lock);
            texts.add (text);
            changed.notify_all();
        };
    }

    bool waitForCount (int count, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> guard (lock);
        // The predicate is also tested before waiting, so a text that came in earlier is not
        // missed. Returns false when the time runs out first.
        return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return texts.size() >= count; });
    }

    int count()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return texts.size();
    }
};

int modeOf (const juce::File& file)
{
    struct stat info {};
    // lstat looks at a link itself, not at its target. The mask keeps setuid, setgid and sticky
    // besides the permission bits, and -1 means that lstat failed.
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

/** Connects to the socket and sends raw bytes, the way a later launch does, and closes. */
void sendRaw (const juce::File& socketFile, const std::string& bytes)
{
    const int fd = socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, socketFile.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);

    if (connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0)
    {
        size_t sent = 0;

        while (sent < bytes.size())
        {
            // send may take fewer bytes than offered, so the loop goes on from where it stopped.
            // MSG_NOSIGNAL turns a connection closed by the listener into an error instead of a
            // SIGPIPE that would end the test program.
            const auto n = send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

            if (n <= 0)
                break;

            sent += (size_t) n;
        }

        // Closing just the sending side marks the end of the text while a reply can still come in.
        // The recv then waits until the listener answers or hangs up.
        shutdown (fd, SHUT_WR);
        char reply;
        [[maybe_unused]] const auto got = recv (fd, &reply, 1, 0);
    }

    close (fd);
}

class SingleInstanceTest : public testing::Test
{
protected:
    velmor::test::ScopedTempFolder temp { "velmor-instance" };
    juce::File runtime = temp.getFolder().getChildFile ("runtime");
};
} // namespace

TEST_F (SingleInstanceTest, ALaterLaunchHandsItsCommandLineToTheRunningOne)
{
    Inbox inbox;
    SingleInstance first (runtime, inbox.receiver());
    // The first instance's own command line does not reach its receiver: the text at index 0 below
    // comes from the second.
    ASSERT_EQ (first.start ("ignored"), SingleInstance::Role::first);

    SingleInstance second (runtime, nullptr);
    EXPECT_EQ (second.start ("\"/home/me/My Songs/Live Set.vlm\""), SingleInstance::Role::handedOver);

    ASSERT_TRUE (inbox.waitForCount (1));
    EXPECT_EQ (inbox.texts[0], "\"/home/me/My Songs/Live Set.vlm\"");

    SingleInstance third (runtime, nullptr);
    EXPECT_EQ (third.start (juce::String::fromUTF8 ("/tmp/\xc3\xa9t\xc3\xa9.vlm")), SingleInstance::Role::handedOver);
    ASSERT_TRUE (inbox.waitForCount (2));
    EXPECT_EQ (inbox.texts[1], juce::String::fromUTF8 ("/tmp/\xc3\xa9t\xc3\xa9.vlm"));
}

TEST_F (SingleInstanceTest, TheNextLaunchAfterTheRunningOneEndedRunsOnItsOwn)
{
    {
        SingleInstance first (runtime, nullptr);
        ASSERT_EQ (first.start ({}), SingleInstance::Role::first);
    }

    EXPECT_FALSE (SingleInstance (runtime, nullptr).getSocketFile().exists());

    Inbox inbox;
    SingleInstance next (runtime, inbox.receiver());
    EXPECT_EQ (next.start ({}), SingleInstance::Role::first);
}

TEST_F (SingleInstanceTest, ASocketLeftByACrashedInstanceIsReplaced)
{
    ASSERT_TRUE (SingleInstance::preparePrivateFolder (runtime));
    const auto stale = runtime.getChildFile ("instance.sock");

    // A socket file nobody listens on any more, as a killed instance leaves it.
    const int fd = socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, stale.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
    ASSERT_EQ (bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    // bind created the file, and closing the descriptor doesn't remove it. As listen was not
    // called, a connection to it is refused.
    close (fd);
    ASSERT_TRUE (stale.exists());

    Inbox inbox;
    SingleInstance first (runtime, inbox.receiver());
    ASSERT_EQ (first.start ({}), SingleInstance::Role::first);

    SingleInstance second (runtime, nullptr);
    EXPECT_EQ (second.start ("/x.vlm"), SingleInstance::Role::handedOver);
    EXPECT_TRUE (inbox.waitForCount (1));
}

TEST_F (SingleInstanceTest, TheFolderIsPrivateToTheUser)
{
    // Made with mode 0700.
    ASSERT_TRUE (SingleInstance::preparePrivateFolder (runtime));
    EXPECT_EQ (modeOf (runtime), 0700);

    // An existing folder that others may enter is narrowed.
    const auto wide = temp.getFolder().getChildFile ("wide");
    ASSERT_EQ (mkdir (wide.getFullPathName().toRawUTF8(), 0755), 0);
    // The umask can narrow the mode given to mkdir but not the one given to chmod, so the folder
    // surely starts at 0777.
    ASSERT_EQ (chmod (wide.getFullPathName().toRawUTF8(), 0777), 0);
    EXPECT_TRUE (SingleInstance::preparePrivateFolder (wide));
    EXPECT_EQ (modeOf (wide), 0700);

    // A link in the folder's place is refused, and the instance runs without the hand-over.
    const auto elsewhere = temp.getFolder().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto link = temp.getFolder().getChildFile ("link");
    ASSERT_EQ (symlink (elsewhere.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (SingleInstance::preparePrivateFolder (link));
    EXPECT_EQ (SingleInstance (link, nullptr).start ({}), SingleInstance::Role::alone);

    // A file in the folder's place is refused.
    const auto file = temp.getFolder().getChildFile ("file");
    ASSERT_TRUE (file.create());
    EXPECT_FALSE (SingleInstance::preparePrivateFolder (file));
}

TEST_F (SingleInstanceTest, AFolderOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder away";

    // The mode is already 0700, so the owner alone is the reason for the refusal.
    ASSERT_EQ (mkdir (runtime.getFullPathName().toRawUTF8(), 0700), 0);
    ASSERT_EQ (chown (runtime.getFullPathName().toRawUTF8(), 65534, 65534), 0);

    EXPECT_FALSE (SingleInstance::preparePrivateFolder (runtime));
    EXPECT_EQ (SingleInstance (runtime, nullptr).start ({}), SingleInstance::Role::alone);
}

TEST_F (SingleInstanceTest, AConnectionFromAnotherUserIsIgnored)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";

    Inbox inbox;
    SingleInstance first (runtime, inbox.receiver());
    ASSERT_EQ (first.start ({}), SingleInstance::Role::first);

    // Open the way for the other user, so that only the peer check stands between them.
    ASSERT_EQ (chmod (temp.getFolder().getFullPathName().toRawUTF8(), 0711), 0);
    ASSERT_EQ (chmod (runtime.getFullPathName().toRawUTF8(), 0711), 0);
    ASSERT_EQ (chmod (first.getSocketFile().getFullPathName().toRawUTF8(), 0777), 0);

    // Built before the fork because making a string can allocate, and in the child the allocator's
    // lock could be stuck in the hands of a thread that exists only in the parent.
    const auto socketPath = first.getSocketFile().getFullPathName().toStdString();
    const pid_t child = fork();
    ASSERT_GE (child, 0);

    // The group is changed first, since without root the child could no longer change it. It
    // leaves by _exit so that no destructors or exit handlers of the test program run twice, and
    // its exit code carries the outcome.
    if (child == 0)
    {
        // Only async-signal-safe calls here.
        if (setgid (65534) != 0 || setuid (65534) != 0)
            _exit (2);

        const int fd = socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path, socketPath.c_str(), socketPath.size());

        if (connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
            _exit (3);

        const char text[] = "/tmp/evil.vlm";
        // The listener may already have closed the connection: no SIGPIPE.
        [[maybe_unused]] const auto n = send (fd, text, sizeof (text) - 1, MSG_NOSIGNAL);
        shutdown (fd, SHUT_WR);
        char reply = 0;
        // A closed connection reads as 0 bytes and gives code 0; one byte back means that the
        // listener answered, code 4.
        _exit (read (fd, &reply, 1) == 1 ? 4 : 0);
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << "signal " << WTERMSIG (status);
    EXPECT_EQ (WEXITSTATUS (status), 0) << "2: could not change user, 3: could not connect, 4: was answered";

    // The same text from this user still arrives, so the listener kept running.
    sendRaw (first.getSocketFile(), "/tmp/mine.vlm");
    ASSERT_TRUE (inbox.waitForCount (1));
    // Index 0 also shows that the other user's text was not stored before this one.
    EXPECT_EQ (inbox.texts[0], "/tmp/mine.vlm");
}

TEST_F (SingleInstanceTest, AnOversizedMessageIsDropped)
{
    Inbox inbox;
    SingleInstance first (runtime, inbox.receiver());
    ASSERT_EQ (first.start ({}), SingleInstance::Role::first);

    sendRaw (first.getSocketFile(), std::string ((size_t) SingleInstance::maxMessageBytes + 10, 'a'));
    sendRaw (first.getSocketFile(), "after");

    ASSERT_TRUE (inbox.waitForCount (1));
    // With "after" at index 0 and a count of 1, the long text was neither passed on nor cut down
    // to fit.
    EXPECT_EQ (inbox.texts[0], "after");
    EXPECT_EQ (inbox.count(), 1);
}
