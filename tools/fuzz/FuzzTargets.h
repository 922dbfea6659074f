#pragma once

// The fuzz targets linked into velmor_fuzz_replay, listed in a file the build writes.

#include <cstddef>
#include <cstdint>

namespace velmor::fuzz
{
struct Target
{
    const char* name;
    int (*run) (const uint8_t*, size_t);
};

extern const Target targets[];
extern const size_t targetCount;
} // namespace velmor::fuzz
