// Where the program's messages go.
//
// Every message text begins with a newline and none ends with one. There
// are three destinations: the console only, the log only, and both, in
// which case the text goes in full to the console first and then to the
// log. Until the log is open, log output is dropped, so a "both" message
// reaches the console alone.
#pragma once

#include <cstdio>

namespace brinzel {

// The console stream; standard output unless a test points it elsewhere.
extern std::FILE* console;
// The log stream, brinzel.log; null while the log is not open.
extern std::FILE* log_file;

void to_console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void to_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void to_both(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace brinzel
