#pragma once

#include <array>

class ControllerPanelProcessor;
class LaunchpadData;

/** What the controller LED step reads of the players: the beat player's run state and its 16
    step buffers (two per beat group), and the loop sequencer's current and pending action per
    loop group. The processor fills it from the players each LED period. */
struct LedPlayState
{
    struct BeatBuffer
    {
        int pad = -1;
        int page = -1;
        bool playing = false;
        bool queued = false;
        double start = 0.0; // positions in the beat player's own unit (sixteenths)
        double end = -1.0;  // -1 = none
    };

    struct LoopAction
    {
        int type = 1; // 1 none, 2 play, 3 stop
        int page = 0;
        int pad = 0;
    };

    bool beatsRunning = false; // either run flag of the beat player
    double beatPosition = 0.0; // the beat player's position, in the unit of start and end
    std::array<BeatBuffer, 16> beatBuffers;
    std::array<LoopAction, 8> currentActions;
    std::array<LoopAction, 8> pendingActions;
};

/** The controller LED step (audio thread, every LED period): rebuilds the grid model's flash
    and pulse sets for the controller's current page from the players, asks the LED output for
    the pads whose animation must change, and updates the group stop states, calling
    updateStopStatuses once when any of them changed. Never waits: when another thread holds the
    LED output or the grid model, the step is not taken and false is returned (the caller takes
    it in the next block). Allocates nothing. When `shownChanged` is given, it is set to whether
    a flash or pulse flag or a stop state came out different from before the step. */
bool refreshControllerLeds (const LedPlayState& state, LaunchpadData& grid, ControllerPanelProcessor& panel,
                            bool* shownChanged = nullptr);
