/*
 * Keeps the allocation_faults the allocator asks before each allocation; the install call swaps it
 * and returns the previous one so it can be restored.
 */
#include "image/alloc.h"

namespace brinzel {

namespace {
allocation_faults* installed = nullptr;
}  // namespace

allocation_faults* install_allocation_faults(allocation_faults* faults) noexcept {
  allocation_faults* before = installed;
  installed = faults;
  return before;
}

bool alloc_detail::injected_failure() noexcept {
  return installed != nullptr && installed->fail_this_one();
}

}  // namespace brinzel
