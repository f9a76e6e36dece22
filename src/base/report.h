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
#include <string>

namespace brinzel {

// The console stream; standard output unless a test points it elsewhere.
extern std::FILE* console;
// The log stream; null while the log is not open.
extern std::FILE* log_file;

void to_console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void to_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void to_both(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where an operation or a stage of the run sends what it prints: each
// takes one and has no other way to the console or the log. The run hands
// them run_reporter; a test may hand its own and keep what they say.
class reporter {
 public:
  reporter() = default;
  reporter(const reporter&) = delete;
  reporter& operator=(const reporter&) = delete;
  virtual ~reporter() = default;

  // One piece of text, already formatted, for the console alone, or for
  // the console and then the log.
  virtual void console(const std::string& text) = 0;
  virtual void both(const std::string& text) = 0;

  // The same with a printf format.
  void to_console(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void to_both(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// The run's console and log: the text goes where to_console and to_both
// above send theirs, quieting included.
class run_reporter final : public reporter {
 public:
  void console(const std::string& text) override;
  void both(const std::string& text) override;
};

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
