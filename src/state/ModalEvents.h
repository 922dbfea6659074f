#pragma once

#include <cstdint>
#include <functional>

#include <juce_core/juce_core.h>

#include "state/EventBus.h"

/** User-interface commands carried by ModalEvents; numbers not listed are unused. */
enum class ModalTypes : int32_t
{
    textModalShow      = 3,  // string: the edited box as JSON text
    textModalHide      = 4,
    settingsApplied    = 6,
    loadBeatShow       = 8,
    loadBeatResult     = 9,  // object: the chosen beat
    beatModalClosed    = 10,
    saveBeatShow       = 11, // object: the beat to save
    projectRefresh     = 15, // views re-read the project
    jsonDialogShow     = 18, // object {"width", "height", "title", "type", "text", "fontSize", "closeBtnVisible"}
    spinnerShow        = 20, // object {"title", "message"}
    spinnerHide        = 21,
    boxEditorOpen      = 22,
    boxEditorClose     = 23,
    pageEditorOpen     = 24,
    pageEditorClose    = 25,
    arrangerOpen       = 26,
    arrangerClose      = 27,
    editCommand        = 28, // object {"msg": EditMessage}
    projectChanged     = 29,
    conversionFinished = 33,
    windowTitle        = 34, // string: the new title
    fileNew            = 35,
    fileOpen           = 36,
    fileRevert         = 37,
    fileSave           = 38,
    fileSaveAs         = 39,
    fileRender         = 40,
    fileOpenExternal   = 41, // the path waits in the Context's pendingOpenPath; payload true: the app is
                             // starting, nothing to discard
    mediaExplorerOpen  = 44,
    mediaExplorerClose = 45,
    fileExport         = 46
};

/** Page-editing commands, sent as {"msg": value} with ModalTypes::editCommand. */
enum class EditMessage : int32_t
{
    editDeselect          = 1,
    editCopy              = 2,
    editCut               = 3,
    editPaste             = 4,
    editDelete            = 5,
    editPastePreview      = 6,
    editPastePreviewEnd   = 7,
    editConvertTempo      = 10, // selected loops to the tempo in "tmp"
    editApplyProjectTempo = 11  // every loop to the project tempo "bpm"
};

/**
    Bus of user-interface commands with a juce::var payload, one per Context.
    Each handler receives its own copy of the payload (an object payload is
    shared, as copying a var shares its object). Handlers may subscribe,
    unsubscribe or publish again while a publish runs: the running publish
    keeps calling the handlers it started with, and a handler added meanwhile
    is first called by the next publish.
*/
class ModalEvents
{
public:
    using Handler = std::function<void (ModalTypes, juce::var)>;

    ModalEvents() = default;

    int subscribe (const Handler& handler) { return bus.subscribe (handler); }
    void unsubscribe (int id) { bus.unsubscribe (id); }

    /** Publishes a command to every handler, on the calling thread. */
    void next (ModalTypes type, juce::var payload = {}) { bus.publish (type, payload); }

private:
    EventBus<ModalTypes, juce::var> bus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalEvents)
};
