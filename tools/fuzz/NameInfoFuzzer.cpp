// libFuzzer target for the file-name analyser: any text must give a result in range.

#include "FuzzSupport.h"

#include "analysis/KeyScale.h"
#include "analysis/SampleNameTools.h"
#include "state/TextFromBytes.h"

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Built on the first input and kept for the later ones, so its construction is paid for once.
    static const SampleNameTools tools;

    const auto text = textFromBytes (data, size);
    const auto info = tools.getNameInfo (text, 100);

    check (info.bpm == 0 || (info.bpm >= 40 && info.bpm <= 200));
    check ((int) info.type >= 0 && (int) info.type <= 106);
    check (info.key.isEmpty() || keyScaleFromName (info.key) != noKey);
    check (info.group >= 1 && info.group <= 8);
    check (info.name.length() <= 10 || info.name.startsWithChar (' '));

    // These arguments follow the input's size: 25 bytes give 2.5 and 5, and fewer than 20 bytes
    // make the third one negative.
    const auto bpm = tools.getBpm (text, (double) size / 10.0, (int) size - 20, 100);
    check (bpm == 100 || (bpm >= 40 && bpm <= 200));
    return 0;
}
