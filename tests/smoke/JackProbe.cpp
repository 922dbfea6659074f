// Looks at another JACK client's outputs, for the smoke tests:
//
//   velmor_jackprobe <client:port> <seconds>          prints "callbacks N cycles M"
//   velmor_jackprobe levels <seconds> <client:port>... prints "<client:port> <peak>" per port
//
// The probe's input port is connected to the client's output port alone, so in each cycle it
// sees that output's own buffer, written by the client earlier in the same cycle. The probe
// stamps a marker into it; when the next cycle finds the marker gone, the client's callback ran
// and wrote its block.
//
// In the levels mode one input port is connected to each named output, and the peak (the largest
// absolute sample) that arrives on it during the given time is printed.
//
//   velmor_jackprobe sounding <seconds> <client:port>... the same, but ends as soon as every port
//                                                      peaked above 0.01 (exit 0); exit 1 when
//                                                      one had not by the end of that time
//
//   velmor_jackprobe xruns <seconds>                  prints "xruns N"
//
// counts the xruns the server reports during the given time.

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr float marker = 12345.5f;

jack_port_t* input = nullptr;
std::atomic<long> cycles { 0 }, callbacks { 0 };

int countCallbacks (jack_nframes_t frames, void*)
{
    auto* data = static_cast<float*> (jack_port_get_buffer (input, frames));

    if (frames == 0 || data == nullptr)
        return 0;

    if (cycles.fetch_add (1) > 0 && data[0] != marker)
        callbacks.fetch_add (1);

    data[0] = marker;
    return 0;
}

constexpr int maxLevelPorts = 64;
jack_port_t* levelPorts[maxLevelPorts] {};
std::atomic<float> peaks[maxLevelPorts] {};
int numLevelPorts = 0;

int measureLevels (jack_nframes_t frames, void*)
{
    for (int p = 0; p < numLevelPorts; ++p)
    {
        const auto* data = static_cast<const float*> (jack_port_get_buffer (levelPorts[p], frames));
        float peak = peaks[p].load (std::memory_order_relaxed);

        for (jack_nframes_t i = 0; data != nullptr && i < frames; ++i)
            peak = std::max (peak, std::abs (data[i]));

        peaks[p].store (peak, std::memory_order_relaxed);
    }

    return 0;
}

jack_client_t* openClient()
{
    jack_status_t status {};
    auto* client = jack_client_open ("velmor_probe", JackNoStartServer, &status);

    if (client == nullptr)
        std::fprintf (stderr, "cannot connect to the JACK server\n");

    return client;
}

void waitSeconds (const char* seconds)
{
    std::this_thread::sleep_for (std::chrono::duration<double> (std::atof (seconds)));
}

constexpr float soundingPeak = 0.01f;

bool allSounding()
{
    for (int p = 0; p < numLevelPorts; ++p)
        if (peaks[p].load() <= soundingPeak)
            return false;

    return true;
}

// The peak of each port over `seconds`, or (untilSounding) until every port peaked above
// soundingPeak, looked at every 10 ms.
int levels (int count, char** ports, const char* seconds, bool untilSounding)
{
    if (count < 1 || count > maxLevelPorts)
    {
        std::fprintf (stderr, "name 1 to %d ports\n", maxLevelPorts);
        return 2;
    }

    auto* client = openClient();

    if (client == nullptr)
        return 1;

    numLevelPorts = count;

    for (int p = 0; p < count; ++p)
        levelPorts[p] = jack_port_register (client, ("in_" + std::to_string (p + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                            JackPortIsInput, 0);

    jack_set_process_callback (client, measureLevels, nullptr);

    if (jack_activate (client) != 0)
    {
        jack_client_close (client);
        return 1;
    }

    for (int p = 0; p < count; ++p)
    {
        if (levelPorts[p] == nullptr || jack_connect (client, ports[p], jack_port_name (levelPorts[p])) != 0)
        {
            std::fprintf (stderr, "cannot connect to %s\n", ports[p]);
            jack_client_close (client);
            return 1;
        }
    }

    if (untilSounding)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (std::atof (seconds));

        while (! allSounding() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    else
    {
        waitSeconds (seconds);
    }

    jack_deactivate (client);

    for (int p = 0; p < count; ++p)
        std::printf ("%s %.6f\n", ports[p], (double) peaks[p].load());

    jack_client_close (client);
    return ! untilSounding || allSounding() ? 0 : 1;
}

std::atomic<long> xrunCount { 0 };

int countXrun (void*)
{
    xrunCount.fetch_add (1);
    return 0;
}

int xruns (const char* seconds)
{
    auto* client = openClient();

    if (client == nullptr)
        return 1;

    jack_set_xrun_callback (client, countXrun, nullptr);

    if (jack_activate (client) != 0)
    {
        jack_client_close (client);
        return 1;
    }

    waitSeconds (seconds);
    jack_deactivate (client);
    jack_client_close (client);
    std::printf ("xruns %ld\n", xrunCount.load());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 4 && (std::string (argv[1]) == "levels" || std::string (argv[1]) == "sounding"))
        return levels (argc - 3, argv + 3, argv[2], std::string (argv[1]) == "sounding");

    if (argc == 3 && std::string (argv[1]) == "xruns")
        return xruns (argv[2]);

    if (argc != 3)
    {
        std::fprintf (stderr, "usage: velmor_jackprobe <client:port> <seconds>\n"
                              "       velmor_jackprobe levels <seconds> <client:port>...\n"
                              "       velmor_jackprobe sounding <seconds> <client:port>...\n"
                              "       velmor_jackprobe xruns <seconds>\n");
        return 2;
    }

    auto* client = openClient();

    if (client == nullptr)
        return 1;

    input = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, countCallbacks, nullptr);

    if (input == nullptr || jack_activate (client) != 0
        || jack_connect (client, argv[1], (std::string ("velmor_probe:in")).c_str()) != 0)
    {
        std::fprintf (stderr, "cannot connect to %s\n", argv[1]);
        jack_client_close (client);
        return 1;
    }

    waitSeconds (argv[2]);
    jack_deactivate (client);
    jack_client_close (client);

    std::printf ("callbacks %ld cycles %ld\n", callbacks.load(), cycles.load());
    return 0;
}
