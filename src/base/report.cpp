/*
 * Formats messages and sends them to the console stream, the log stream, or both, the console
 * first. A quiet console passes text through write_quietly, which keeps a flag in the shared state
 * telling whether the current line is shown, so a piece that continues a line follows that line.
 * When the console is not quiet, or while any console_unfiltered object lives, text goes out whole
 * and marks its line shown. The reporter members format into a string and hand it to the virtual
 * console or both, which run_reporter sends down the same path.
 */
#include "base/report.h"

#include <cstdarg>
#include <string>

namespace brinzel {

std::FILE* console = stdout;
std::FILE* log_file = nullptr;

namespace {

struct quiet_state {
  bool quiet = false;
  int unfiltered = 0;        // console_unfiltered objects alive
  bool line_shown = false;   // whether the console's current line was shown
};
quiet_state state;

bool filtering() { return state.quiet && state.unfiltered == 0; }

// The text of one message.
std::string formatted(const char* format, std::va_list args) {
  // Most messages fit a line's buffer: one formatting pass.
  char line[256];
  std::va_list again;
  // The first pass works on a copy so that args stays unread for the second pass a long message
  // needs.
  va_copy(again, args);
  const int length = std::vsnprintf(line, sizeof line, format, again);
  va_end(again);
  // A formatting error gives a negative length; it, like empty text, yields an empty string.
  if (length <= 0) return {};
  if (static_cast<std::size_t>(length) < sizeof line) return std::string(line, static_cast<std::size_t>(length));
  // A 300-character message overflows the 256-byte buffer: the second pass writes into 301 bytes,
  // leaving room for vsnprintf's terminator, and the resize drops the terminator to leave 300.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

bool begins_flagged(const std::string& text, std::size_t at) {
  return text.compare(at, 3, "-E-") == 0 || text.compare(at, 3, "-W-") == 0;
}

// Writes what a quiet console shows of `text`: line by line, each line
// shown when it begins "-E-" or "-W-"; the part before the first newline
// continues the current line.
void write_quietly(const std::string& text) {
  // Without this extra newline, a flagged piece arriving while the current line is hidden would
  // continue that hidden line; with it, the piece starts a line of its own.
  if (!text.empty() && text[0] != '\n' && !state.line_shown && begins_flagged(text, 0)) {
    std::fputc('\n', console);
    state.line_shown = true;
  }
  std::size_t k = 0;
  while (k < text.size()) {
    // Each segment after the first starts at its newline, so a shown line carries its own leading
    // newline: "\n-W- x\nfoo" writes "\n-W- x" and drops "\nfoo". A newline at the very end
    // compares an empty rest and counts as hidden.
    if (text[k] == '\n') state.line_shown = begins_flagged(text, k + 1);
    std::size_t end = text.find('\n', k + 1);
    if (end == std::string::npos) end = text.size();
    if (state.line_shown) std::fwrite(text.data() + k, 1, end - k, console);
    k = end;
  }
}

// A piece already formatted, for the console.
void console_text(const std::string& text) {
  if (!filtering()) {
    std::fwrite(text.data(), 1, text.size(), console);
    // Marked shown so that a continuation written after the console becomes filtered again still
    // appears.
    state.line_shown = true;
    return;
  }
  write_quietly(text);
}

void console_message(const char* format, std::va_list args) {
  if (!filtering()) {
    std::vfprintf(console, format, args);
    state.line_shown = true;
    return;
  }
  write_quietly(formatted(format, args));
}

}  // namespace

void to_console(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  console_message(format, args);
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
  // console_message consumes args, so the log gets its own copy.
  va_copy(again, args);
  console_message(format, args);
  if (log_file != nullptr) std::vfprintf(log_file, format, again);
  va_end(again);
  va_end(args);
}

void reporter::to_console(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  console(text);
}

void reporter::to_both(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  both(text);
}

void run_reporter::console(const std::string& text) { console_text(text); }

void run_reporter::both(const std::string& text) {
  console_text(text);
  if (log_file != nullptr) std::fwrite(text.data(), 1, text.size(), log_file);
}

void set_quiet_console(bool quiet) {
  state.quiet = quiet;
  // Otherwise a flag left from before the switch would decide where the next continuation goes.
  state.line_shown = false;
}

// A count rather than a flag: with nested objects the console stays unfiltered until the last one
// is destroyed.
console_unfiltered::console_unfiltered() { ++state.unfiltered; }
console_unfiltered::~console_unfiltered() { --state.unfiltered; }

}  // namespace brinzel
