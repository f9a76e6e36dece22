// PLACEHOLDER until the command-line parser lands.
#include "cli/options.h"
namespace brinzel {
int parse_command_line(const std::vector<std::string>&, command_line&) { return 1; }
std::vector<std::string> expand_arguments(int argc, char** argv) { return {argv, argv + argc}; }
}  // namespace brinzel
