// What the program undoes when a signal ends it (any signal whose default
// action ends the process and that can be caught: SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGXFSZ, SIGALRM, SIGUSR1 and the like, but not the
// signals of a fault in the program itself, such as SIGSEGV): terminal
// settings changed for a question are restored and pending output files
// are removed, so an interrupted run leaves the terminal usable and no
// half-written file behind. The handler touches only what is registered
// here, with async-signal-safe calls.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>

namespace brinzel {

// Installs the handler for those signals (one the program was started with
// ignored stays ignored). After cleaning up,
// the handler restores the default action and raises the signal again, so
// the program ends by that signal.
void handle_ending_signals();

// The terminal settings to put back on standard input if a signal ends the
// program before forget_terminal() is called.
void remember_terminal(const termios& saved);
void forget_terminal();

// Registers a file to remove if a signal ends the program: `name` (a short
// temporary name, at most 15 bytes) in the directory open as `directory`
// (which stays open while registered). Returns its slot, or -1 when every
// slot is taken or the name is too long (the file is then not removed by a
// signal). A slot is released by forget_file.
[[nodiscard]] int remove_on_signal(int directory, const char* name);
void forget_file(int slot);

// Makes room for `count` files registered at once on top of the few a run
// always has (a run with many intermediate files). False, with the room
// unchanged, when memory is short or files are registered already.
[[nodiscard]] bool reserve_removals(std::size_t count);

// While it lives, the ending signals wait: a step of several renames runs
// to its end before a signal is handled.
class ending_signals_held {
 public:
  ending_signals_held();
  ~ending_signals_held();
  ending_signals_held(const ending_signals_held&) = delete;
  ending_signals_held& operator=(const ending_signals_held&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace brinzel
