#include "cli/run.h"

#include <cstdio>

#include "cli/options.h"

namespace brinzel {

int run_brinzel(int argc, char** argv) {
  command_line parsed;
  const int status = parse_command_line(expand_arguments(argc, argv), parsed);
  std::fflush(stdout);
  if (status >= 0) return status;
  // The passes over the inputs come with the run driver.
  return 0;
}

}  // namespace brinzel
