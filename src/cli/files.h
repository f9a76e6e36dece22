// Opening the program's files.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "image/bitmap.h"

namespace brinzel {

struct file_closer {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// Opens an input image for binary reading; null when it cannot be opened
// or is not a regular file (a directory, say).
[[nodiscard]] file_ptr open_input(const std::string& name);

// True when `name` is a regular file this process may read, found without
// opening it (the passes open it when they read it).
[[nodiscard]] bool input_is_readable(const std::string& name);

// Reads the input image `name` for one pass, as much of it as `part` says:
// null after printing "\n-E- Error reading %s" (console and log) when it
// cannot be opened, or after the reader's own message when it is no bitmap.
[[nodiscard]] bitmap_ptr load_input(const std::string& name, read_part part = read_part::whole);

}  // namespace brinzel
