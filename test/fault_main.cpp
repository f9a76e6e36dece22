// The tool with allocation failures injected from the environment, for
// tests only:
//   BRINZEL_FAIL_ALLOC=k   the k-th failable allocation fails (k from 1)
//   BRINZEL_FAIL_FROM=k    the k-th and every later one fails
//   BRINZEL_COUNT_ALLOC=1  the number of failable allocations made is
//                          written to standard error at the end of the run
//   BRINZEL_FAIL_RENAME=k  putting the k-th output file in place fails
#include <cstdio>
#include <cstdlib>

#include "posix/pending_output.h"
#include "cli/run.h"
#include "image/alloc.h"
#include "image/alloc_faults.h"

int main(int argc, char** argv) {
  // Count from the start, whether or not a failure is asked for.
  brinzel::alloc_faults::reset();
  if (const char* k = std::getenv("BRINZEL_FAIL_ALLOC")) {
    brinzel::alloc_faults::fail_at(std::strtoull(k, nullptr, 10));
  }
  if (const char* k = std::getenv("BRINZEL_FAIL_FROM")) {
    brinzel::alloc_faults::fail_from(std::strtoull(k, nullptr, 10));
  }
  if (const char* k = std::getenv("BRINZEL_FAIL_RENAME")) {
    brinzel::rename_faults::fail_at(static_cast<unsigned>(std::strtoul(k, nullptr, 10)));
  }
  const int status = brinzel::run_brinzel(argc, argv);
  if (std::getenv("BRINZEL_COUNT_ALLOC") != nullptr) {
    std::fprintf(stderr, "allocations=%llu\n",
                 static_cast<unsigned long long>(brinzel::alloc_faults::calls()));
  }
  return status;
}
