#pragma once

/**
    Marks of where start-up time goes. With the environment variable VELMOR_STARTUP_TIMES set,
    each mark writes "velmor-startup <milliseconds since 1970> <label>" to the standard error;
    without it a mark costs one test of a flag. Message thread and worker threads, never the
    audio thread.
*/
namespace StartupTimes
{
    void mark (const char* label);
}
