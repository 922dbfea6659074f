#pragma once

/** Sets the C library's allocator up for a long-running app that holds large decoded buffers:
    blocks up to 32 MiB come from its heaps (the level glibc's own threshold climbs to as soon as
    one such block is freed), and a heap's free top beyond 128 KiB goes back to the system at
    once instead of staying resident. Call once, early, on the main thread. Nothing happens on
    other C libraries. */
void tuneMalloc() noexcept;
