// libFuzzer target for the settings file "config.ini": any file must be read without harm,
// every value must land in its range, and what was read must read back the same after the
// rewrite (a restart changes nothing).

#include "FuzzSupport.h"

#include "state/Config.h"

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto home = velmor::fuzz::scratchFolder();
    const auto folder = home.getChildFile ("Velmor");
    folder.createDirectory();
    check (folder.getChildFile ("config.ini").replaceWithData (data, size));

    const Config first (home);
    check (first.windowScale >= Config::minWindowScale && first.windowScale <= Config::maxWindowScale);
    check (first.autoConvertDelay >= Config::minAutoConvertDelay && first.autoConvertDelay <= Config::maxAutoConvertDelay);

    const Config restarted (home);
    check (restarted.theme == first.theme);
    check (restarted.lastLoopFolder == first.lastLoopFolder);
    check (restarted.lastSampleFolder == first.lastSampleFolder);
    check (restarted.mediaExplorerFolders == first.mediaExplorerFolders);
    check (restarted.windowScale == first.windowScale);
    check (restarted.autoConvertTempo == first.autoConvertTempo);
    check (restarted.autoConvertDelay == first.autoConvertDelay);
    check (restarted.cacheFolder == first.cacheFolder);
    return 0;
}
