// The main of the fuzz targets in the test build, where libFuzzer is not linked: feeds the
// target named first the empty input and then every file named after it, or found under a
// folder named there, one after the other; a file named *.gz (a large input kept small) is fed
// unpacked. A finding aborts as it does under libFuzzer, and so does an input that runs for
// longer than a hang guard (FUZZ_REPLAY_TIMEOUT seconds, 300 by default), as libFuzzer's
// -timeout stops one.
//   velmor_fuzz_replay <target, e.g. foo_fuzzer> <file or folder> ...

#include "FuzzTargets.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace
{
/** Names the input being replayed and aborts when one runs past the time. */
class HangGuard
{
public:
    explicit HangGuard (int seconds) : limit (seconds)
    {
        thread = std::thread ([this] { watch(); });
    }

    ~HangGuard()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            finished = true;
        }

        wake.notify_all();
        thread.join();
    }

    void start (const std::string& name)
    {
        const std::lock_guard<std::mutex> guard (lock);
        current = name;
        ++number;
        wake.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> guard (lock);

        while (! finished)
        {
            const auto watched = number;

            if (! wake.wait_for (guard, std::chrono::seconds (limit), [&] { return finished || number != watched; }))
            {
                std::cerr << "input " << current << " still runs after " << limit << " s" << std::endl;
                std::abort();
            }
        }
    }

    const int limit;
    std::mutex lock;
    std::condition_variable wake;
    std::string current { "(empty)" };
    long number = 0;
    bool finished = false;
    std::thread thread;
};
} // namespace

int main (int argc, char** argv)
{
    const velmor::fuzz::Target* target = nullptr;

    for (size_t i = 0; argc > 1 && i < velmor::fuzz::targetCount; ++i)
        if (std::strcmp (velmor::fuzz::targets[i].name, argv[1]) == 0)
            target = &velmor::fuzz::targets[i];

    if (target == nullptr)
    {
        std::cerr << "usage: velmor_fuzz_replay <target> <file or folder> ...\ntargets:";

        for (size_t i = 0; i < velmor::fuzz::targetCount; ++i)
            std::cerr << " " << velmor::fuzz::targets[i].name;

        std::cerr << "\n";
        return 2;
    }

    juce::Array<juce::File> inputs;

    for (int i = 2; i < argc; ++i)
    {
        const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);

        if (path.isDirectory())
        {
            auto found = path.findChildFiles (juce::File::findFiles, true);
            found.sort();
            inputs.addArray (found);
        }
        else if (path.existsAsFile())
        {
            inputs.add (path);
        }
        else
        {
            std::cerr << "no such file or folder: " << argv[i] << "\n";
            return 2;
        }
    }

    const auto* seconds = std::getenv ("FUZZ_REPLAY_TIMEOUT");
    HangGuard hangGuard (seconds != nullptr && std::atoi (seconds) > 0 ? std::atoi (seconds) : 300);

    static const uint8_t none = 0;
    target->run (&none, 0);

    for (const auto& file : inputs)
    {
        std::cout << "input " << file.getFullPathName() << std::endl;
        hangGuard.start (file.getFullPathName().toStdString());
        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
        {
            std::cerr << "cannot read " << file.getFullPathName() << "\n";
            return 2;
        }

        if (file.hasFileExtension ("gz"))
        {
            juce::MemoryInputStream packed (bytes, false);
            juce::GZIPDecompressorInputStream unpacked (&packed, false, juce::GZIPDecompressorInputStream::gzipFormat);
            juce::MemoryBlock input;

            if (unpacked.readIntoMemoryBlock (input) == 0 || ! unpacked.isExhausted())
            {
                std::cerr << "cannot unpack " << file.getFullPathName() << "\n";
                return 2;
            }

            bytes = std::move (input);
        }

        target->run (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
    }

    std::cout << "replayed " << inputs.size() + 1 << " inputs\n";
    return 0;
}
