// The tests' allocation faults: a count of the allocator's calls that makes
// the Nth fail, or the Nth and every later one. The functions below install
// it with the allocator (image/alloc.h) on first use and work on it; the
// fault sweep's build of the program, the unit tests and the fuzz targets
// use them, the shipped program never does.
#pragma once

#include <cstdint>

namespace brinzel::alloc_faults {

// Makes the allocation numbered `n` (counting from 1 since the last reset)
// fail; 0 disarms. Resets the call counter.
void fail_at(std::uint64_t n) noexcept;

// Makes every allocation from number `n` on fail; 0 disarms. Resets the counter.
void fail_from(std::uint64_t n) noexcept;

// Calls of `allocate` since the last fail_at/fail_from/reset (0 before the
// first of them).
std::uint64_t calls() noexcept;

// Disarms and resets the counter (and starts counting).
void reset() noexcept;

}  // namespace brinzel::alloc_faults
