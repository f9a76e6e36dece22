#include "cli/files.h"

#include <sys/stat.h>

#include "image/bmp.h"
#include "base/report.h"

namespace brinzel {

file_ptr open_input(const std::string& name) {
  // Look before opening: opening a named pipe would wait for a writer.
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  file_ptr file(std::fopen(name.c_str(), "rb"));
  // One input is open at a time: a large shared buffer reads a typical
  // frame with one or two system calls.
  static char buffer[1 << 16];
  if (file) std::setvbuf(file.get(), buffer, _IOFBF, sizeof buffer);
  return file;
}

bitmap_ptr load_input(const std::string& name) {
  file_ptr file = open_input(name);
  if (!file) {
    to_both("\n-E- Error reading %s", name.c_str());
    return nullptr;
  }
  return bitmap_ptr(read_bitmap_file(file.get()));
}

}  // namespace brinzel
