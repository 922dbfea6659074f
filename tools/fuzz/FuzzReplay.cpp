// The entry point of a fuzz target in the test build, where libFuzzer is not linked: feeds the
// target the empty input and then every file named on the command line, or found under a
// folder named there, one after the other. A finding aborts as it does under libFuzzer.
//   foo_fuzzer <file or folder> ...

#include <juce_core/juce_core.h>

#include <cstdint>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    juce::Array<juce::File> inputs;

    for (int i = 1; i < argc; ++i)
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

    static const uint8_t none = 0;
    LLVMFuzzerTestOneInput (&none, 0);

    for (const auto& file : inputs)
    {
        std::cout << "input " << file.getFullPathName() << std::endl;
        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
        {
            std::cerr << "cannot read " << file.getFullPathName() << "\n";
            return 2;
        }

        LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
    }

    std::cout << "replayed " << inputs.size() + 1 << " inputs\n";
    return 0;
}
