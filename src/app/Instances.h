#pragma once

#include <vector>

/** Process-wide registry of live processor numbers (message thread). Each processor takes the
    next number when it is built and gives it back when it goes; numbers are never reused. */
namespace Instances
{
    /** Takes the next number and registers it as live. */
    int add();

    /** Forgets every live entry with this number. */
    void remove (int instanceNo);

    /** The live numbers, oldest first. */
    const std::vector<int>& live();
}
