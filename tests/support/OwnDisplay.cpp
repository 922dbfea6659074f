#include "support/OwnDisplay.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cerrno>
#include <dlfcn.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velmor::test
{
namespace
{
    constexpr const char* childMarker = "VELMOR_OWN_DISPLAY";

    /** Waits up to `seconds` for `pid` to end; kills it when it does not. Returns its wait status. */
    int waitOrKill (pid_t pid, int seconds)
    {
        int status = 0;

        for (int i = 0; i < seconds * 20; ++i)
        {
            if (waitpid (pid, &status, WNOHANG) == pid)
                return status;

            usleep (50 * 1000);
        }

        kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
        return status;
    }

    /** Creates the atoms a window manager would have made. JUCE only looks these up, so on a
        bare server it would use properties with no atom. The server runs with -noreset and keeps
        them after we disconnect. libX11 is loaded at run time, as JUCE loads it. */
    bool internWindowManagerAtoms (const std::string& display)
    {
        juce::DynamicLibrary x11;

        if (! x11.open ("libX11.so.6"))
            return false;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Sync = int (*) (void*, int);
        using CloseDisplay = int (*) (void*);

        auto open = (OpenDisplay) x11.getFunction ("XOpenDisplay");
        auto intern = (InternAtom) x11.getFunction ("XInternAtom");
        auto sync = (Sync) x11.getFunction ("XSync");
        auto closeDisplay = (CloseDisplay) x11.getFunction ("XCloseDisplay");

        if (open == nullptr || intern == nullptr || sync == nullptr || closeDisplay == nullptr)
            return false;

        auto* connection = open (display.c_str());

        if (connection == nullptr)
            return false;

        for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            intern (connection, name, 0);

        sync (connection, 0);
        closeDisplay (connection);
        return true;
    }

    /** Starts Xvfb on display `number`; returns its pid, or -1 when it did not come up (another
        server holds that display: Xvfb takes the display's lock itself or exits). */
    pid_t startXvfbOn (int number)
    {
        int fds[2];

        if (pipe (fds) != 0)
            return -1;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addclose (&actions, fds[0]);

        const auto fd = std::to_string (fds[1]);
        std::vector<std::string> args { "Xvfb", ":" + std::to_string (number), "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset" };
        std::vector<char*> argv;

        for (auto& a : args)
            argv.push_back (a.data());

        argv.push_back (nullptr);

        pid_t pid = -1;
        const auto spawned = posix_spawnp (&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        close (fds[1]);

        if (spawned != 0)
        {
            close (fds[0]);
            return -1;
        }

        // Xvfb writes the display number once it accepts connections; it exits when the display is taken.
        std::string written;
        pollfd p { fds[0], POLLIN, 0 };

        while (written.find ('\n') == std::string::npos && poll (&p, 1, 15000) > 0)
        {
            char buffer[32];
            const auto n = read (fds[0], buffer, sizeof (buffer));

            if (n <= 0)
                break;

            written.append (buffer, (size_t) n);
        }

        close (fds[0]);

        if (written.find ('\n') == std::string::npos)
        {
            kill (pid, SIGTERM);
            waitOrKill (pid, 5);
            return -1;
        }

        return pid;
    }

    /** Starts Xvfb on the first free display from :100 up; returns its pid and sets `display`
        (":N"), or returns -1. Never :0, where a test program without DISPLAY would connect (the
        framework's default) and then lose its connection when this server stops. */
    pid_t startXvfb (std::string& display)
    {
        for (int number = 100; number < 300; ++number)
        {
            if (const auto pid = startXvfbOn (number); pid > 0)
            {
                display = ":" + std::to_string (number);
                return pid;
            }
        }

        return -1;
    }
} // namespace

bool onOwnDisplay()
{
    if (std::getenv (childMarker) != nullptr)
    {
        // JUCE unloads libX11 when it shuts down; the leak checker then no longer sees the
        // library's own pointers to the connection's memory and reports it all. Kept loaded.
        static void* const keepX11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
        juce::ignoreUnused (keepX11);
        return true;
    }

    std::string display;
    const auto xvfb = startXvfb (display);

    if (xvfb < 0)
    {
        ADD_FAILURE() << "could not start Xvfb";
        return false;
    }

    if (! internWindowManagerAtoms (display))
        ADD_FAILURE() << "could not prepare display " << display;

    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> args { "/proc/self/exe",
                                    std::string ("--gtest_filter=") + info->test_suite_name() + "." + info->name() };
    std::vector<std::string> env { "DISPLAY=" + display, std::string (childMarker) + "=1" };

    for (auto** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "DISPLAY=", 8) != 0)
            env.emplace_back (*e);

    std::vector<char*> argv, envp;

    for (auto& a : args)
        argv.push_back (a.data());
    for (auto& e : env)
        envp.push_back (e.data());

    argv.push_back (nullptr);
    envp.push_back (nullptr);

    pid_t child = -1;

    if (posix_spawn (&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0)
    {
        ADD_FAILURE() << "could not start the test on " << display << ": " << std::strerror (errno);
    }
    else
    {
        const auto status = waitOrKill (child, 120);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
            << "the test failed on display " << display << " (wait status " << status << ")";
    }

    kill (xvfb, SIGTERM);
    waitOrKill (xvfb, 10);
    return false;
}

} // namespace velmor::test
