#include "cli/interrupt.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace brinzel {

namespace {

// Pending output files at once: the sheet and the files written beside it,
// and the old files kept aside while they are put in place.
constexpr int max_pending_files = 16;

struct pending_slot {
  int directory;           // descriptor of the file's directory
  char name[NAME_MAX + 1];  // the file's name in it
  volatile std::sig_atomic_t used;
};

pending_slot pending[max_pending_files];

termios saved_terminal;
volatile std::sig_atomic_t terminal_saved = 0;

// The slot table is filled in the normal flow; the handler only reads it.
// A slot's path is complete before `used` is set and is not changed while
// it stays set.
extern "C" void on_ending_signal(int signal_number) {
  if (terminal_saved != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  for (pending_slot& slot : pending)
    if (slot.used != 0) ::unlinkat(slot.directory, slot.name, 0);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// The signals whose default action ends the process and that can be
// caught, less those the process raises itself on a fault (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP): after one of those its state
// is not to be trusted, and the sanitizers report through them. The
// real-time signals come on top.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM,   SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU,   SIGXFSZ,   SIGVTALRM, SIGPROF,
                                  SIGPOLL, SIGPWR,  SIGSTKFLT};

template <class F>
void for_each_ending_signal(F f) {
  for (const int s : ending_signals) f(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
}

}  // namespace

void handle_ending_signals() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  // While one ending signal is handled, the others wait.
  for_each_ending_signal([&](int s) { sigaddset(&action.sa_mask, s); });
  for_each_ending_signal([&](int s) {
    // A signal the caller chose to ignore stays ignored.
    struct sigaction previous {};
    if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
    ::sigaction(s, &action, nullptr);
  });
}

void remember_terminal(const termios& saved) {
  terminal_saved = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  saved_terminal = saved;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  terminal_saved = 1;
}

void forget_terminal() { terminal_saved = 0; }

int remove_on_signal(int directory, const char* name) {
  if (std::strlen(name) > NAME_MAX) return -1;
  for (int k = 0; k < max_pending_files; ++k) {
    if (pending[k].used != 0) continue;
    pending[k].directory = directory;
    std::strcpy(pending[k].name, name);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    pending[k].used = 1;
    return k;
  }
  return -1;
}

void forget_file(int slot) {
  if (slot >= 0 && slot < max_pending_files) pending[slot].used = 0;
}

ending_signals_held::ending_signals_held() {
  sigset_t held;
  sigemptyset(&held);
  for_each_ending_signal([&](int s) { sigaddset(&held, s); });
  ::sigprocmask(SIG_BLOCK, &held, &saved_);
}

ending_signals_held::~ending_signals_held() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace brinzel
