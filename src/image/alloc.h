// The one allocator for storage whose failure is part of the program's
// behaviour: bitmap records, colour tables, row tables, pixel rows and crop
// rectangles. Small bookkeeping (names, strings) uses the ordinary heap.
//
// A test can make the Nth call fail on demand; the shipped program never
// arms that, so there every failure is a real out-of-memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace brinzel {

namespace alloc_detail {
// True when this call must fail by request of a test; counts every call.
bool injected_failure() noexcept;
}  // namespace alloc_detail

// Returns `count` value-initialised objects of type T, or null when the
// storage cannot be had (real shortage, a byte count that does not fit in
// size_t, or an injected failure). Release the result with `release`.
// A count of 0 still yields a distinct, releasable block.
template <class T>
[[nodiscard]] T* allocate(std::size_t count) noexcept {
  if (alloc_detail::injected_failure()) return nullptr;
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T) / 2) return nullptr;
  return new (std::nothrow) T[count ? count : 1]();
}

// Releases a block from `allocate`; null is ignored.
template <class T>
void release(T* block) noexcept {
  delete[] block;
}

// Failure injection, for tests only.
namespace alloc_faults {
// Makes the allocation numbered `n` (counting from 1 since the last reset)
// fail; 0 disarms. Resets the call counter.
void fail_at(std::uint64_t n) noexcept;
// Makes every allocation from number `n` on fail; 0 disarms. Resets the counter.
void fail_from(std::uint64_t n) noexcept;
// Calls of `allocate` since the last fail_at/fail_from/reset.
std::uint64_t calls() noexcept;
// Disarms and resets the counter.
void reset() noexcept;
}  // namespace alloc_faults

}  // namespace brinzel
