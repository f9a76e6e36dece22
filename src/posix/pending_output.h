// An output file that replaces what stood under its name only once it is
// complete. The file is written under a short temporary name
// (.brinzel-XXXXXX) in the target's directory and renamed over the target
// when the run succeeds; until then, and on every failure, declined
// question or ending signal, the target stays as it was and the temporary
// file is removed. Several may be pending at once, and put in place all
// together or not at all (commit_together).
//
// Files are created, renamed and removed relative to their directory (an
// open descriptor of it), so that neither a name of any length the system
// allows nor a folder deeper than PATH_MAX stands in the way.
//
// A target that exists and is not a regular file (a named pipe, a device)
// cannot be replaced: it is opened and written directly.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace brinzel {

class pending_output {
 public:
  pending_output() = default;
  pending_output(const pending_output&) = delete;
  pending_output& operator=(const pending_output&) = delete;
  ~pending_output() { discard(); }

  // Creates the temporary file beside the file `name` leads to (through a
  // symbolic link, beside its target). The replacement gets the permission
  // bits of the file it replaces, or those a new file would get. False,
  // with nothing created, when the file cannot be created or the existing
  // file is not writable by the user (or has no write permission at all).
  // `working_directory`, when given, is an open descriptor of the working
  // directory, which must stay open until the file is put in place or
  // discarded: a name without a folder is then made there without a
  // descriptor of its own (a run may have many such files pending).
  [[nodiscard]] bool open(const std::string& name, int working_directory = -1);

  // The stream to write to; null before open() and after finish/discard.
  [[nodiscard]] std::FILE* stream() const { return stream_; }

  // Flushes and closes the stream; the file waits under its temporary name
  // for commit_together. False when that fails; the temporary file is then
  // gone.
  [[nodiscard]] bool finish();

  // finish(), then puts this file alone in place (commit_together).
  [[nodiscard]] bool commit();

  // Closes and removes the temporary file; the target stays as it was.
  void discard();

 private:
  friend int commit_together(const std::vector<pending_output*>& outputs);
  enum class placed { no, exchanged, created, kept_by_link, without_old };
  [[nodiscard]] bool put_in_place();
  void undo_placement();
  void drop_old_file();
  void close_directory();

  int directory_ = -1;     // the target's directory
  bool owns_directory_ = true;  // else directory_ is the caller's
  std::string target_;     // the name replaced, in directory_
  std::string temporary_;  // in directory_; empty when writing the target directly
  std::string kept_;       // where the replaced file waits while others are put in place
  std::FILE* stream_ = nullptr;
  std::unique_ptr<char[]> buffer_;  // the stream's, while it is open
  int signal_slot_ = -1;
  int kept_slot_ = -1;
  placed placed_ = placed::no;
};

// Puts finished outputs (finish() returned true) in place, all together or
// not at all: each replaces its target in turn while the file it replaces
// is kept aside; when one cannot be put in place, every target already
// replaced gets its old file back (a target that did not exist is removed
// again) and every temporary file is removed. Ending signals wait until it
// is done. -1 when all are in place, else the position of the one that
// failed.
[[nodiscard]] int commit_together(const std::vector<pending_output*>& outputs);

// For the tests' fault-injecting build: putting the `n`-th file in place
// (counting from 1) fails as if the system refused the rename; 0 disarms.
namespace rename_faults {
void fail_at(unsigned n) noexcept;
}

}  // namespace brinzel
