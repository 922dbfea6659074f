// Counts another JACK client's process callbacks, for the smoke test:
//
//   velmor_jackprobe <client:port> <seconds>     prints "callbacks N cycles M"
//
// The probe's input port is connected to the client's output port alone, so in each cycle it
// sees that output's own buffer, written by the client earlier in the same cycle. The probe
// stamps a marker into it; when the next cycle finds the marker gone, the client's callback ran
// and wrote its block.

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
constexpr float marker = 12345.5f;

jack_port_t* input = nullptr;
std::atomic<long> cycles { 0 }, callbacks { 0 };

int process (jack_nframes_t frames, void*)
{
    auto* data = static_cast<float*> (jack_port_get_buffer (input, frames));

    if (frames == 0 || data == nullptr)
        return 0;

    if (cycles.fetch_add (1) > 0 && data[0] != marker)
        callbacks.fetch_add (1);

    data[0] = marker;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: velmor_jackprobe <client:port> <seconds>\n");
        return 2;
    }

    jack_status_t status {};
    auto* client = jack_client_open ("velmor_probe", JackNoStartServer, &status);

    if (client == nullptr)
    {
        std::fprintf (stderr, "cannot connect to the JACK server\n");
        return 1;
    }

    input = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, nullptr);

    if (input == nullptr || jack_activate (client) != 0
        || jack_connect (client, argv[1], (std::string ("velmor_probe:in")).c_str()) != 0)
    {
        std::fprintf (stderr, "cannot connect to %s\n", argv[1]);
        jack_client_close (client);
        return 1;
    }

    std::this_thread::sleep_for (std::chrono::duration<double> (std::atof (argv[2])));
    jack_deactivate (client);
    jack_client_close (client);

    std::printf ("callbacks %ld cycles %ld\n", callbacks.load(), cycles.load());
    return 0;
}
