// Whether two names reach the same file, and where a name really leads.
// Every check of the run that compares file names (output against inputs,
// intermediate files against both, the log against the inputs and the
// files the run writes) and the output's replacement go through these.
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace brinzel {

// The directory part of a path ("." when it has none, "/" for a file in the
// root) and the part after its last slash.
[[nodiscard]] std::string directory_of(const std::string& path);
[[nodiscard]] std::string last_part(const std::string& path);

// The absolute path `name` leads to: symbolic links are followed to the end
// of their chain, also when the last target does not exist (a dangling
// link leads to the path it names), and "." and ".." are taken out. Empty
// when the directory part cannot be resolved or links loop.
[[nodiscard]] std::string resolved_path(const std::string& name);

// True when `a` and `b` are the same file: the same name, the same device
// and inode when both exist, or the same resolved path (so a symbolic link,
// dangling or not, matches the name it leads to).
[[nodiscard]] bool same_file(const std::string& a, const std::string& b);

// What same_file compares, looked up once for a name that is compared with
// many others.
struct file_identity {
  std::string name;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string resolved;  // resolved_path(name)
};
[[nodiscard]] file_identity identity_of(const std::string& name);
[[nodiscard]] bool same_file(const file_identity& a, const file_identity& b);

// A file's device and inode.
using file_id = std::pair<dev_t, ino_t>;

// Names asked against all at once: holds(name) answers as same_file(m,
// name) for the members m in turn would, but looks at each member once,
// when the set is made, and at `name` alone when asked, so a run of any
// number of inputs checks a name in the same few system calls.
class file_set {
 public:
  // `ids[k]`, when given, is the device and inode members[k] was found to
  // have when it was checked to exist: those members are not looked up
  // again (members past the end of `ids` are).
  explicit file_set(const std::vector<std::string>& members, const std::vector<file_id>& ids = {});
  [[nodiscard]] bool holds(const std::string& name) const;

 private:
  std::unordered_set<std::string> names_;
  std::set<file_id> ids_;                              // of the members that exist
  std::unordered_set<std::string> resolved_missing_;   // resolved paths of the others
  std::vector<std::string> members_;
  // The resolved paths of every member, made when a name that does not
  // exist is first asked for.
  mutable std::optional<std::unordered_set<std::string>> resolved_all_;
};

}  // namespace brinzel
