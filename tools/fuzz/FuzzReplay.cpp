// The main of the fuzz targets in the test build, where libFuzzer is not linked: feeds the
// target named first the empty input and then every file named after it, or found under a
// folder named there, one after the other; a file named *.gz (a large input kept small) is fed
// unpacked. A finding aborts as it does under libFuzzer, and so does an input that runs for
// longer than a hang guard (FUZZ_REPLAY_TIMEOUT seconds, 300 by default), as libFuzzer's
// -timeout stops one. With --repeat, each input is fed that many times, and a target that holds
// more heap after the last time than after the first (beyond a small margin) aborts too: a long
// fuzzing run would end at its memory limit with no fault behind it.
//   velmor_fuzz_replay <target, e.g. foo_fuzzer> [--repeat N] <file or folder> ...

#include "FuzzTargets.h"

#include <juce_core/juce_core.h>

#include <algorithm>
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

// The heap in use, from the sanitizer's allocator where there is one (glibc's counts miss it).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VELMOR_SANITIZER_HEAP 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VELMOR_SANITIZER_HEAP 1
 #endif
#endif

#if defined(VELMOR_SANITIZER_HEAP)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
 #include <malloc.h>
#endif

namespace
{
size_t heapInUse()
{
#if defined(VELMOR_SANITIZER_HEAP)
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// What replays of one input may hold beyond what its first held: caches filled on the way.
constexpr size_t heldMargin = 1 << 20;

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
        std::cerr << "usage: velmor_fuzz_replay <target> [--repeat N] <file or folder> ...\ntargets:";

        for (size_t i = 0; i < velmor::fuzz::targetCount; ++i)
            std::cerr << " " << velmor::fuzz::targets[i].name;

        std::cerr << "\n";
        return 2;
    }

    juce::Array<juce::File> inputs;
    int first = 2, repeat = 1;

    if (argc > 3 && std::strcmp (argv[2], "--repeat") == 0)
    {
        repeat = std::max (1, std::atoi (argv[3]));
        first = 4;
    }

    for (int i = first; i < argc; ++i)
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

        if (repeat > 1)
        {
            const auto held = heapInUse();

            for (int i = 1; i < repeat; ++i)
                target->run (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());

            const auto heldNow = heapInUse();
            std::cout << "heap held after 1 and " << repeat << " runs: " << held << " and " << heldNow << " bytes" << std::endl;

            if (heldNow > held + heldMargin)
            {
                std::cerr << "input " << file.getFullPathName() << " holds " << heldNow - held << " bytes more after " << repeat
                          << " runs than after one" << std::endl;
                std::abort();
            }
        }
    }

    std::cout << "replayed " << inputs.size() + 1 << " inputs\n";
    return 0;
}
