// An output file that replaces what stood under its name only once it is
// complete. The file is written under a temporary name in the target's
// directory and renamed over the target by commit(); until then, and on
// every failure, declined question or ending signal, the target stays as
// it was and the temporary file is removed. Several may be pending at once.
//
// A target that exists and is not a regular file (a named pipe, a device)
// cannot be replaced: it is opened and written directly.
#pragma once

#include <cstdio>
#include <string>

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
  [[nodiscard]] bool open(const std::string& name);

  // The stream to write to; null before open() and after commit/discard.
  [[nodiscard]] std::FILE* stream() const { return stream_; }

  // Flushes and closes the stream and renames the file over the target.
  // False when any of that fails; the target is then as it was and the
  // temporary file is gone.
  [[nodiscard]] bool commit();

  // Closes and removes the temporary file; the target stays as it was.
  void discard();

 private:
  std::string target_;     // the path replaced on commit
  std::string temporary_;  // empty when writing the target directly
  std::FILE* stream_ = nullptr;
  int signal_slot_ = -1;
};

}  // namespace brinzel
