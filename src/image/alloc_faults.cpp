/*
 * One counting_faults object counts the allocator's calls and fails either exactly call N or every
 * call from N on. fail_at, fail_from and reset all install it and zero the counter, so calls()
 * counts from the last of them.
 */
#include "image/alloc_faults.h"

#include "image/alloc.h"

namespace brinzel::alloc_faults {

namespace {

class counting_faults final : public allocation_faults {
 public:
  bool fail_this_one() noexcept override {
    ++calls;
    // With 0 armed it still counts but never fails, which is what reset leaves behind.
    if (fail_number == 0) return false;
    return fail_onwards ? calls >= fail_number : calls == fail_number;
  }

  std::uint64_t calls = 0;
  std::uint64_t fail_number = 0;  // 0: never
  bool fail_onwards = false;
};

counting_faults faults;

// Installs the count (once) and sets it.
void arm(std::uint64_t n, bool onwards) noexcept {
  install_allocation_faults(&faults);
  faults.calls = 0;
  faults.fail_number = n;
  faults.fail_onwards = onwards;
}

}  // namespace

void fail_at(std::uint64_t n) noexcept { arm(n, false); }

void fail_from(std::uint64_t n) noexcept { arm(n, true); }

std::uint64_t calls() noexcept { return faults.calls; }

void reset() noexcept { arm(0, false); }

}  // namespace brinzel::alloc_faults
