// Opening the program's files.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "image/bitmap.h"
#include "image/rgba.h"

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
// cannot be opened, or after the reader's failure (cli/codec_messages.h)
// when it is no bitmap.
[[nodiscard]] bitmap_ptr load_input(const std::string& name, read_part part = read_part::whole);

class palette_maker;

// Reads the input `name` for one pass as whatever frame it is (a palette
// image or an RGBA image); empty after the message, as load_input.
[[nodiscard]] frame_image load_frame(const std::string& name);

// Reads the input `name` for a pass after the colour pass: with `colours`
// (colour mode) the frame mapped to the sheet's palette (`first` for the
// first input), else as load_input does.
[[nodiscard]] bitmap_ptr load_input(const std::string& name, palette_maker* colours, bool first);

// True when the input `name` can be opened and has a colour table; false
// for a frame without one (has_color_table), which turns colour mode on. An
// input that cannot be opened counts as having one: the pass that reads it
// reports it.
[[nodiscard]] bool input_has_color_table(const std::string& name);

}  // namespace brinzel
