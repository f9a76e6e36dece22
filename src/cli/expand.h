// Argument expansion before parsing.
#pragma once

#include <string>
#include <vector>

namespace brinzel {

// Replaces every argument beginning with '@' by the words of the file it
// names (recursively; a word in double quotes is kept whole without its
// quotes and not expanded), and a word from such a file holding '*' or '?'
// by the matching names in byte order. Arguments typed on the command line
// are otherwise left alone: the shell has expanded them already. A response
// file that is not a regular file is left as typed. All response files of a
// run together may contribute at most 65,536 words and 16 MiB of text:
// false past either limit (`args` then holds part of the words).
[[nodiscard]] bool expand_arguments(int argc, char** argv, std::vector<std::string>& args);

}  // namespace brinzel
