#include "posix/pending_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>

#include "posix/file_identity.h"
#include "posix/interrupt.h"

namespace brinzel {

namespace {

// Links followed before a chain counts as a loop, as the system does.
constexpr int max_links = 40;

// Bytes a pending file's stream gathers before each write.
constexpr std::size_t write_buffer_size = 1 << 16;

unsigned rename_to_fail = 0;
unsigned renames_done = 0;

// The permission bits a new file gets from the process's umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Opens the directory `name` lies in and finds the name within it of the
// file `name` leads to: a symbolic link is followed (to the end of its
// chain, also when the last target does not exist), so that the file it
// leads to is replaced and the link stays. `shared`, when not -1, is the
// open working directory, used for a name without a folder; `owned` tells
// whether `directory` was opened here. False when a directory cannot be
// opened, the name is a directory's, or links loop.
bool locate(const std::string& name, int shared, int& directory, bool& owned, std::string& last) {
  last = last_part(name);
  owned = shared < 0 || name.find('/') != std::string::npos;
  directory = owned ? ::open(directory_of(name).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC) : shared;
  if (directory < 0) return false;
  for (int links = 0; links <= max_links; ++links) {
    if (last.empty() || last == "." || last == "..") break;
    struct stat info {};
    if (::fstatat(directory, last.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode))
      return true;
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(directory, last.c_str(), target, sizeof target - 1);
    if (length <= 0) break;
    const std::string next(target, static_cast<std::size_t>(length));
    // Relative to the link's directory, or absolute.
    const int next_directory = ::openat(directory, directory_of(next).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (owned) ::close(directory);
    directory = next_directory;
    owned = true;
    if (directory < 0) return false;
    last = last_part(next);
  }
  if (owned) ::close(directory);
  directory = -1;
  return false;
}

// A fresh name of fixed length in `directory`, short enough for any file
// system that holds a one-character name.
std::string fresh_name() {
  static unsigned long state = 0;
  if (state == 0) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    state = static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(now.tv_sec) << 20 ^
            static_cast<unsigned long>(::getpid()) << 40 ^ 0x9E3779B97F4A7C15ul;
  }
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".brinzel-";
  for (int k = 0; k < 6; ++k) {
    // xorshift64
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    name += letters[state % (sizeof letters - 1)];
  }
  return name;
}

// Creates a new empty file under a fresh name in `directory`; its
// descriptor (and the name), or -1.
int create_fresh(int directory, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = fresh_name();
    const int fd = ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Links the file `target` in `directory` under a fresh name there; the name,
// or empty when the file system cannot.
std::string link_fresh(int directory, const std::string& target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = fresh_name();
    if (::linkat(directory, target.c_str(), directory, name.c_str(), 0) == 0) return name;
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace

namespace rename_faults {
void fail_at(unsigned n) noexcept {
  rename_to_fail = n;
  renames_done = 0;
}
}  // namespace rename_faults

bool pending_output::open(const std::string& name, int working_directory) {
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
  if (!locate(name, working_directory, directory_, owns_directory_, target_)) return false;
  // The temporary file is made and registered for removal while the
  // ending signals wait: one arriving between the two would leave it.
  int fd = -1;
  {
    const ending_signals_held held;
    fd = create_fresh(directory_, temporary_);
    if (fd >= 0) signal_slot_ = remove_on_signal(directory_, temporary_.c_str());
  }
  if (fd < 0) {
    temporary_.clear();
    discard();
    return false;
  }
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
  // A sheet of megabytes goes out in 64 KiB writes rather than the
  // stream's usual 4 KiB ones; without the memory, in those.
  buffer_.reset(new (std::nothrow) char[write_buffer_size]);
  if (buffer_) (void)std::setvbuf(stream_, buffer_.get(), _IOFBF, write_buffer_size);
  return true;
}

bool pending_output::finish() {
  if (stream_ == nullptr) return false;
  // Not forced to the disk first (no fsync), as compilers and image tools
  // do: that one call can cost more than the whole run while other files
  // are being written. A power cut soon after may leave the new name on a
  // short file; anything short of that finds the old file or the new one.
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  buffer_.reset();
  if (!ok) discard();
  return ok;
}

bool pending_output::commit() { return finish() && commit_together({this}) < 0; }

bool pending_output::put_in_place() {
  if (temporary_.empty()) return true;  // written directly
  if (rename_to_fail != 0 && ++renames_done == rename_to_fail) return false;
  const char* temporary = temporary_.c_str();
  const char* target = target_.c_str();
  // Swapped in one step: the old file now waits under the temporary name.
  if (::renameat2(directory_, temporary, directory_, target, RENAME_EXCHANGE) == 0) {
    placed_ = placed::exchanged;
    return true;
  }
  if (errno == ENOENT) {
    if (::renameat(directory_, temporary, directory_, target) != 0) return false;
    placed_ = placed::created;
    forget_file(signal_slot_);
    signal_slot_ = -1;
    temporary_.clear();
    return true;
  }
  // A file system that cannot swap: the old file is kept under a second
  // name (a hard link) while the new one takes its name; one that cannot
  // link either can only replace it.
  kept_ = link_fresh(directory_, target_);
  if (!kept_.empty()) kept_slot_ = remove_on_signal(directory_, kept_.c_str());
  if (::renameat(directory_, temporary, directory_, target) != 0) {
    drop_old_file();
    return false;
  }
  placed_ = kept_.empty() ? placed::without_old : placed::kept_by_link;
  forget_file(signal_slot_);
  signal_slot_ = -1;
  temporary_.clear();
  return true;
}

void pending_output::undo_placement() {
  switch (placed_) {
    case placed::exchanged:
      (void)::renameat2(directory_, temporary_.c_str(), directory_, target_.c_str(), RENAME_EXCHANGE);
      break;
    case placed::created:
      (void)::unlinkat(directory_, target_.c_str(), 0);
      break;
    case placed::kept_by_link:
      if (::renameat(directory_, kept_.c_str(), directory_, target_.c_str()) == 0) {
        forget_file(kept_slot_);
        kept_slot_ = -1;
        kept_.clear();
      }
      break;
    case placed::without_old:
    case placed::no:
      break;
  }
  placed_ = placed::no;
}

void pending_output::drop_old_file() {
  if (placed_ == placed::exchanged) {
    // The temporary name holds the old file now.
    (void)::unlinkat(directory_, temporary_.c_str(), 0);
    forget_file(signal_slot_);
    signal_slot_ = -1;
    temporary_.clear();
  }
  if (!kept_.empty()) (void)::unlinkat(directory_, kept_.c_str(), 0);
  forget_file(kept_slot_);
  kept_slot_ = -1;
  kept_.clear();
  placed_ = placed::no;
}

void pending_output::close_directory() {
  if (directory_ >= 0 && owns_directory_) ::close(directory_);
  directory_ = -1;
}

int commit_together(const std::vector<pending_output*>& outputs) {
  const ending_signals_held held;
  int failed = -1;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    if (!outputs[k]->put_in_place()) {
      failed = static_cast<int>(k);
      break;
    }
  }
  if (failed >= 0)
    for (std::size_t k = static_cast<std::size_t>(failed); k-- > 0;) outputs[k]->undo_placement();
  for (pending_output* output : outputs) {
    output->drop_old_file();
    output->discard();
  }
  return failed;
}

void pending_output::discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  buffer_.reset();
  if (!temporary_.empty()) ::unlinkat(directory_, temporary_.c_str(), 0);
  forget_file(signal_slot_);
  signal_slot_ = -1;
  temporary_.clear();
  close_directory();
}

}  // namespace brinzel
