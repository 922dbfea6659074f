#pragma once

// The six buses through which modules and panels talk, and their event records.
#include "state/PlayerEvents.h"
#include "state/MidiEvents.h"
#include "state/PosInfoEvents.h"
#include "state/ModalEvents.h"
#include "state/LaunchpadInEvents.h"
