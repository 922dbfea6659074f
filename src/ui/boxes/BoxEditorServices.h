#pragma once

#include "ui/boxes/BoxEditorPlayback.h"
#include "ui/boxes/BoxFileImport.h"

class ZBAudioProcessor;

/** The processor's engine and hooks as the loop and sample editors' playback and import use
    them: the players' operations and atomic views, the loader, the spinner and the alerts. */
namespace BoxEditorServices
{
    BoxEditorPlayback::Engine playbackEngine (ZBAudioProcessor& processor);
    BoxFileImport::Hooks importHooks (ZBAudioProcessor& processor);
}
