// The one allocator for storage whose failure is part of the program's
// behaviour: bitmap records, colour tables, row tables, pixel rows and crop
// rectangles. Small bookkeeping (names, strings) uses the ordinary heap.
//
// A test can make chosen calls fail by installing its allocation_faults
// (image/alloc_faults.h counts calls and fails the Nth); the shipped
// program installs none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace brinzel {

// A test's say over which allocations fail. The allocator asks the
// installed one, if any, before every allocation; the shipped program
// installs none, so there every failure is a real shortage.
class allocation_faults {
 public:
  // True when the allocation being made must fail; asked once per call of
  // `allocate`.
  virtual bool fail_this_one() noexcept = 0;

 protected:
  ~allocation_faults() = default;
};

// Makes `faults` (null: none) the one the allocator asks, and returns the
// one it asked before.
allocation_faults* install_allocation_faults(allocation_faults* faults) noexcept;

namespace alloc_detail {
// True when the installed faults, if any, fail this allocation.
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


}  // namespace brinzel
