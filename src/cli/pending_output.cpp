#include "cli/pending_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "cli/file_identity.h"
#include "cli/interrupt.h"

namespace brinzel {

namespace {

// The permission bits a new file gets from the process's umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool pending_output::open(const std::string& name) {
  discard();
  struct stat existing {};
  const bool exists = ::stat(name.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    stream_ = std::fopen(name.c_str(), "wb");
    return stream_ != nullptr;
  }
  // A read-only file is never replaced, not even by a user the system lets
  // write anything.
  if (exists && (::access(name.c_str(), W_OK) != 0 || (existing.st_mode & 0222) == 0)) return false;
  const std::string target = resolved_path(name);
  if (target.empty()) return false;
  const std::size_t slash = target.rfind('/');
  std::string pattern = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return false;
  temporary_.assign(path.data());
  target_ = target;
  signal_slot_ = remove_on_signal(temporary_.c_str());
  if (exists) {
    // Owner first: changing it may clear set-id bits that fchmod sets again.
    if (::geteuid() == 0) (void)::fchown(fd, existing.st_uid, existing.st_gid);
    (void)::fchmod(fd, existing.st_mode & 07777);
  } else {
    (void)::fchmod(fd, new_file_mode());
  }
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    ::close(fd);
    discard();
    return false;
  }
  return true;
}

bool pending_output::commit() {
  if (stream_ == nullptr) return false;
  // Not forced to the disk first (no fsync), as compilers and image tools
  // do: that one call can cost more than the whole run while other files
  // are being written. A power cut soon after may leave the new name on a
  // short file; anything short of that finds the old file or the new one.
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  if (temporary_.empty()) return ok;
  if (!ok || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    discard();
    return false;
  }
  forget_file(signal_slot_);
  signal_slot_ = -1;
  temporary_.clear();
  return true;
}

void pending_output::discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  forget_file(signal_slot_);
  signal_slot_ = -1;
  temporary_.clear();
}

}  // namespace brinzel
