#include "cli/files.h"

#include <sys/stat.h>

#include "colour/palette.h"
#include "image/codecs.h"
#include "base/report.h"

namespace brinzel {

file_ptr open_input(const std::string& name) {
  // Look before opening: opening a named pipe would wait for a writer.
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  return file_ptr(std::fopen(name.c_str(), "rb"));
}

namespace {

// Opens the input `name` and reads it with `read`. A large buffer reads a
// typical frame with one or two system calls; it is declared first, so
// that the file is closed before it goes.
template <class Result, class Read>
Result read_input(const std::string& name, Read read) {
  char buffer[1 << 16];
  file_ptr file = open_input(name);
  if (!file) {
    to_both("\n-E- Error reading %s", name.c_str());
    return Result{};
  }
  std::setvbuf(file.get(), buffer, _IOFBF, sizeof buffer);
  return read(file.get());
}

}  // namespace

bitmap_ptr load_input(const std::string& name) {
  return read_input<bitmap_ptr>(name, [&](std::FILE* file) { return bitmap_ptr(read_image(file, name)); });
}

frame_image load_frame(const std::string& name) {
  return read_input<frame_image>(name, [&](std::FILE* file) { return read_frame(file, name); });
}

bitmap_ptr load_input(const std::string& name, palette_maker* colours, bool first) {
  if (colours == nullptr) return load_input(name);
  frame_image frame = load_frame(name);
  if (!frame) return nullptr;
  return colours->map(frame, first);
}

bool input_has_color_table(const std::string& name) {
  const file_ptr file = open_input(name);
  return !file || has_color_table(file.get());
}

}  // namespace brinzel
