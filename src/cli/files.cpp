#include "cli/files.h"

#include <sys/stat.h>

#include "image/codecs.h"
#include "base/report.h"

namespace brinzel {

file_ptr open_input(const std::string& name) {
  // Look before opening: opening a named pipe would wait for a writer.
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  return file_ptr(std::fopen(name.c_str(), "rb"));
}

bitmap_ptr load_input(const std::string& name) {
  // A large buffer reads a typical frame with one or two system calls. It
  // is declared first, so that the file is closed before it goes.
  char buffer[1 << 16];
  file_ptr file = open_input(name);
  if (!file) {
    to_both("\n-E- Error reading %s", name.c_str());
    return nullptr;
  }
  std::setvbuf(file.get(), buffer, _IOFBF, sizeof buffer);
  return bitmap_ptr(read_image(file.get(), name));
}

}  // namespace brinzel
