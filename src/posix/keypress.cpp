#include "posix/keypress.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "posix/interrupt.h"

namespace brinzel {

namespace {

int read_byte() {
  unsigned char key = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &key, 1);
    if (got == 1) return key;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace

int read_key() {
  termios saved{};
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved) != 0) {
    std::fflush(stdout);
    return read_byte();
  }
  termios raw = saved;
  // No line editing, no echo, and no signals: Ctrl-C arrives as a key and
  // declines, so the terminal is never left in raw mode by an interrupt.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // A signal that ends the program while the key is awaited puts the
  // terminal back first.
  remember_terminal(saved);
  const bool is_raw = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  // The question appears only once the terminal is raw, so a key pressed
  // the moment it shows is never echoed.
  std::fflush(stdout);
  if (!is_raw) {
    forget_terminal();
    return read_byte();
  }
  const int key = read_byte();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  forget_terminal();
  return key;
}

int answer_question(preset_answer preset) {
  if (preset == preset_answer::none) return read_key();
  std::fflush(stdout);
  return preset == preset_answer::yes ? 'y' : -1;
}

}  // namespace brinzel
