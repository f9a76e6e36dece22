/*
 * Decides whether two names reach one file and where a name really leads. Two existing files match
 * by device and inode; otherwise names match by resolved path, which follows symbolic links even
 * to a missing end. resolved_path walks a link chain with lstat and readlink, then canonicalizes
 * only the directory part, so a last part that does not exist is kept. file_set looks up its
 * members once when built, so holds(name) looks mostly at `name`; the resolved paths of all
 * members are built only when a missing name is first asked.
 */
#include "posix/file_identity.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace brinzel {

namespace {

// Links followed before a chain counts as a loop, as the system does.
constexpr int max_links = 40;

// The system's canonical form of an existing path; empty when it has none.
std::string real_path(const std::string& path) {
  // Passing nullptr makes realpath allocate the result, which must be released with std::free;
  // null means the path cannot be resolved.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  std::free(real);
  return result;
}

}  // namespace

std::string directory_of(const std::string& path) {
  // For example "a/b" gives "a", "/x" gives "/" and "x" gives ".".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string last_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string resolved_path(const std::string& name) {
  if (name.empty()) return {};
  std::string path = name;
  // At most max_links hops are followed; a chain still ending in a link after that yields empty.
  for (int links = 0; links <= max_links; ++links) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      // Not a link (or not there): its directory exists or the path leads
      // nowhere; the last part is kept as it is.
      const std::string part = last_part(path);
      // A last part of ".", ".." or nothing (trailing slash) needs the whole path to exist.
      if (part.empty() || part == "." || part == "..") return real_path(path);
      const std::string directory = real_path(directory_of(path));
      if (directory.empty()) return {};
      return directory == "/" ? "/" + part : directory + "/" + part;
    }
    char target[PATH_MAX];
    // readlink writes no terminator, so `length` alone marks the target; 0 or less means failure.
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) return {};
    const std::string next(target, static_cast<std::size_t>(length));
    // A relative target counts from the link's directory: link "d/l" naming "x" leads to "d/x".
    path = next[0] == '/' ? next : directory_of(path) + "/" + next;
  }
  return {};
}

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {};
  struct stat sb {};
  // stat follows links, so a link and its target share device and inode.
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  const std::string ra = resolved_path(a);
  // Two unresolvable names never match.
  return !ra.empty() && ra == resolved_path(b);
}

file_identity identity_of(const std::string& name) {
  file_identity id;
  id.name = name;
  struct stat info {};
  // On failure `info` stays zeroed, so device and inode read 0.
  id.exists = ::stat(name.c_str(), &info) == 0;
  id.device = info.st_dev;
  id.inode = info.st_ino;
  id.resolved = resolved_path(name);
  return id;
}

bool same_file(const file_identity& a, const file_identity& b) {
  if (a.name == b.name) return true;
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return !a.resolved.empty() && a.resolved == b.resolved;
}

file_set::file_set(const std::vector<std::string>& members, const std::vector<file_id>& ids)
    : members_(members) {
  for (std::size_t k = 0; k < members.size(); ++k) {
    const std::string& name = members[k];
    names_.insert(name);
    // Members with a given id count as existing and keep no resolved path.
    if (k < ids.size()) {
      ids_.insert(ids[k]);
      continue;
    }
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) {
      ids_.insert({info.st_dev, info.st_ino});
    } else if (std::string resolved = resolved_path(name); !resolved.empty()) {
      resolved_missing_.insert(std::move(resolved));
    }
  }
}

bool file_set::holds(const std::string& name) const {
  if (names_.count(name) != 0) return true;
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0) {
    // Against a member that exists: the same device and inode; against one
    // that does not: the same resolved path.
    if (ids_.count({info.st_dev, info.st_ino}) != 0) return true;
    // A missing member, such as a dangling link, can still lead to an existing name.
    return !resolved_missing_.empty() && resolved_missing_.count(resolved_path(name)) != 0;
  }
  const std::string resolved = resolved_path(name);
  if (resolved.empty()) return false;
  // A missing name can match members only by resolved path, so every member is resolved, once.
  if (!resolved_all_) {
    resolved_all_.emplace();
    for (const std::string& member : members_)
      if (std::string path = resolved_path(member); !path.empty()) resolved_all_->insert(std::move(path));
  }
  return resolved_all_->count(resolved) != 0;
}

}  // namespace brinzel
