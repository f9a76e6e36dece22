#include "base/report.h"

#include <cstdarg>

namespace brinzel {

std::FILE* console = stdout;
std::FILE* log_file = nullptr;

void to_console(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(console, format, args);
  va_end(args);
}

void to_log(const char* format, ...) {
  if (log_file == nullptr) return;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(log_file, format, args);
  va_end(args);
}

void to_both(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  std::vfprintf(console, format, args);
  if (log_file != nullptr) std::vfprintf(log_file, format, again);
  va_end(again);
  va_end(args);
}

}  // namespace brinzel
