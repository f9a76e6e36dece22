// The whole run, from the command line to the exit status.
#pragma once

namespace brinzel {

// Runs the program on its arguments; returns the exit status (0 after a
// completed run, 1 after any error, a declined question or the usage text).
[[nodiscard]] int run_brinzel(int argc, char** argv);

}  // namespace brinzel
