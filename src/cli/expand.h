// Argument expansion before parsing.
#pragma once

#include <string>
#include <vector>

namespace brinzel {

// Replaces every argument beginning with '@' by the words of the file it
// names (recursively; a word in double quotes is kept whole without its
// quotes and not expanded), and a word from such a file holding '*' or '?'
// by the matching names in byte order. Arguments typed on the command line
// are otherwise left alone: the shell has expanded them already.
[[nodiscard]] std::vector<std::string> expand_arguments(int argc, char** argv);

}  // namespace brinzel
