#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <thread>

/**
    Keeps the application to one running instance per user and hands a later launch's command
    line to the running one, over a Unix-domain socket in a folder private to the user.

    The first instance takes an exclusive lock on a file in that folder and holds it for its whole
    life; the kernel lets the lock go when the process ends, however it ends. It then listens on
    the socket beside the lock. A launch that finds the lock taken connects, sends its command
    line and ends. Both sides check that the peer runs under the same user.
*/
class SingleInstance
{
public:
    enum class Role
    {
        first,      // this is the running instance: it listens for later launches
        handedOver, // another instance runs and has taken the command line: end now
        alone       // no private folder or socket could be set up: run without the hand-over
    };

    /** `onCommandLine` is called on the listener's own thread with each text a later launch sent. */
    SingleInstance (juce::File runtimeFolder, std::function<void (const juce::String&)> onCommandLine);

    /** Stops listening and joins the listener thread; the lock goes with the process or here. */
    ~SingleInstance();

    /** Claims the instance or hands `commandLine` to the one that runs. */
    Role start (const juce::String& commandLine);

    /** "$XDG_RUNTIME_DIR/Velmor" when that folder is set, else "/tmp/velmor-<uid>". */
    static juce::File defaultRuntimeFolder();

    /** Creates the folder with mode 0700 if needed and checks that it is a real folder owned by
        this user that no one else may enter (a wider mode is narrowed). False when it is not. */
    static bool preparePrivateFolder (const juce::File& folder);

    /** Largest command line taken from another launch. */
    static constexpr int maxMessageBytes = 64 * 1024;

    /** How long a later launch tries to reach the running instance. */
    static constexpr int handOverTimeoutMs = 5000;

    juce::File getSocketFile() const { return folder.getChildFile ("instance.sock"); }
    juce::File getLockFile() const { return folder.getChildFile ("instance.lock"); }

private:
    bool listen();
    bool handOver (const juce::String& commandLine);
    void serve();
    void takeConnection (int connection);

    juce::File folder;
    std::function<void (const juce::String&)> onCommandLine;
    int lockFd = -1;
    int listenFd = -1;
    int wakeFds[2] { -1, -1 };
    std::thread listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstance)
};
