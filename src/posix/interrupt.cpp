#include "posix/interrupt.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace brinzel {

namespace {

// Pending output files at once unless a run asks for more: the sheet and
// the files written beside it, and the old files kept aside while they are
// put in place.
constexpr std::size_t default_pending_files = 16;

// The names registered are the short temporary names of pending output.
constexpr std::size_t max_name = 15;

struct pending_slot {
  int directory;              // descriptor of the file's directory
  char name[max_name + 1];    // the file's name in it
  volatile std::sig_atomic_t used;
};

pending_slot default_table[default_pending_files];

// The table the handler reads; replaced only while the ending signals wait
// and no slot is used.
pending_slot* volatile table = default_table;
volatile std::size_t table_size = default_pending_files;
std::unique_ptr<pending_slot[]> grown_table;

// Slots not in use, taken from the back (the normal flow only).
std::vector<int> free_slots;
bool free_slots_made = false;

void make_free_slots() {
  free_slots.clear();
  free_slots.reserve(table_size);
  for (std::size_t k = table_size; k-- > 0;) free_slots.push_back(static_cast<int>(k));
  free_slots_made = true;
}

termios saved_terminal;
volatile std::sig_atomic_t terminal_saved = 0;

// The slot table is filled in the normal flow; the handler only reads it.
// A slot's path is complete before `used` is set and is not changed while
// it stays set.
extern "C" void on_ending_signal(int signal_number) {
  if (terminal_saved != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  pending_slot* const slots = table;
  for (std::size_t k = 0; k < table_size; ++k)
    if (slots[k].used != 0) ::unlinkat(slots[k].directory, slots[k].name, 0);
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

bool reserve_removals(std::size_t count) {
  count += default_pending_files;
  if (count <= table_size) return true;
  if (free_slots_made && free_slots.size() != table_size) return false;  // slots in use
  std::unique_ptr<pending_slot[]> grown(new (std::nothrow) pending_slot[count]);
  std::vector<int> slots;
  if (!grown) return false;
  try {
    slots.reserve(count);
  } catch (...) {
    return false;
  }
  for (std::size_t k = 0; k < count; ++k) grown[k].used = 0;
  {
    const ending_signals_held held;
    table = grown.get();
    table_size = count;
    grown_table = std::move(grown);
  }
  free_slots = std::move(slots);
  make_free_slots();
  return true;
}

int remove_on_signal(int directory, const char* name) {
  if (std::strlen(name) > max_name) return -1;
  if (!free_slots_made) make_free_slots();
  if (free_slots.empty()) return -1;
  const int k = free_slots.back();
  free_slots.pop_back();
  pending_slot& slot = table[k];
  slot.directory = directory;
  std::strcpy(slot.name, name);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot.used = 1;
  return k;
}

void forget_file(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= table_size || table[slot].used == 0) return;
  table[slot].used = 0;
  free_slots.push_back(slot);  // within the capacity reserved for every slot
}

ending_signals_held::ending_signals_held() {
  sigset_t held;
  sigemptyset(&held);
  for_each_ending_signal([&](int s) { sigaddset(&held, s); });
  ::sigprocmask(SIG_BLOCK, &held, &saved_);
}

ending_signals_held::~ending_signals_held() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace brinzel
