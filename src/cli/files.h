// Opening the program's files.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "image/bitmap.h"
#include "image/bmp_fields.h"
#include "image/rgba.h"
#include "posix/file_identity.h"

namespace brinzel {

struct file_closer {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// What the check of an input name finds besides that the file can be read:
// the file's device and inode, and whether it has a colour table (see
// has_color_table), which decides colour mode before any pass reads it.
struct input_check {
  file_id id{};
  bool has_color_table = true;
};

// True when `name` is a regular file this process can open for reading
// (looked at first, so that a named pipe or a device is not opened); what
// the check found goes to `check` when given. Only the bytes that tell the
// colour table are read.
[[nodiscard]] bool input_is_readable(const std::string& name, input_check* check = nullptr);

// Reads the input image `name` for one pass, as much of it as `part` says:
// null after printing "\n-E- Error reading %s" (console and log) when it
// cannot be opened, or after the reader's failure (image/codec_messages.h)
// when it is no bitmap. `header` (when given) gets the BMP header values
// the reader returned beside the image (unset for other formats).
[[nodiscard]] bitmap_ptr load_input(const std::string& name, read_part part = read_part::whole,
                                    std::optional<bmp_fields>* header = nullptr);

class palette_maker;

// Reads the input `name` for one pass as whatever frame it is (a palette
// image or an RGBA image); empty after the message, as load_input.
[[nodiscard]] frame_image load_frame(const std::string& name);

// Reads the input `name` for a pass after the colour pass: with `colours`
// (colour mode) the frame mapped to the sheet's palette (`first` for the
// first input), else as load_input does, `header` with it. With
// `colours`, `without_table` (when given) is set to whether the frame as
// read has no colour table, and `header` is left alone: the image is a new
// one, of no file.
[[nodiscard]] bitmap_ptr load_input(const std::string& name, palette_maker* colours, bool first,
                                    bool* without_table = nullptr,
                                    std::optional<bmp_fields>* header = nullptr);

}  // namespace brinzel
