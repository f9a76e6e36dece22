#include "cli/files.h"

#include <sys/stat.h>

#include "image/bmp.h"
#include "image/report.h"

namespace brinzel {

file_ptr open_input(const std::string& name) {
  file_ptr file(std::fopen(name.c_str(), "rb"));
  if (!file) return nullptr;
  struct stat info {};
  if (::fstat(::fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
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
