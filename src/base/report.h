// Where the program's messages go.
//
// Every message text begins with a newline and none ends with one. There
// are three destinations: the console only, the log only, and both, in
// which case the text goes in full to the console first and then to the
// log. Until the log is open, log output is dropped, so a "both" message
// reaches the console alone.
//
// A quiet console ("-quiet") shows only the lines that begin "-E-" or
// "-W-". A message that continues a line (it does not begin with a
// newline) goes where its line went; one that itself begins "-E-" or "-W-"
// after a hidden line starts a line of its own. The log is never quieted.
#pragma once

#include <cstdio>

namespace brinzel {

// The console stream; standard output unless a test points it elsewhere.
extern std::FILE* console;
// The log stream; null while the log is not open.
extern std::FILE* log_file;

void to_console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void to_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void to_both(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Quiets the console, or lets it show everything again (the start), and
// forgets what the last line was.
void set_quiet_console(bool quiet);

// While one lives, a quiet console shows everything: for the questions and
// what the user asked to see (the usage text of "-?", the version).
class console_unfiltered {
 public:
  console_unfiltered();
  ~console_unfiltered();
  console_unfiltered(const console_unfiltered&) = delete;
  console_unfiltered& operator=(const console_unfiltered&) = delete;
};

}  // namespace brinzel
