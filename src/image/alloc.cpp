#include "image/alloc.h"

namespace brinzel {

namespace {
std::uint64_t call_count = 0;
std::uint64_t fail_number = 0;  // 0: never
bool fail_onwards = false;
}  // namespace

bool alloc_detail::injected_failure() noexcept {
  ++call_count;
  if (fail_number == 0) return false;
  return fail_onwards ? call_count >= fail_number : call_count == fail_number;
}

void alloc_faults::fail_at(std::uint64_t n) noexcept {
  call_count = 0;
  fail_number = n;
  fail_onwards = false;
}

void alloc_faults::fail_from(std::uint64_t n) noexcept {
  call_count = 0;
  fail_number = n;
  fail_onwards = true;
}

std::uint64_t alloc_faults::calls() noexcept { return call_count; }

void alloc_faults::reset() noexcept {
  call_count = 0;
  fail_number = 0;
  fail_onwards = false;
}

}  // namespace brinzel
