// Argument expansion before parsing. The shell has already expanded
// wildcards in what was typed; what remains is the response file: an
// argument "@name" stands for the words of the file `name`.
#include <glob.h>

#include <algorithm>
#include <cstdio>

#include "cli/expand.h"

namespace brinzel {

namespace {

// A response file may name another; a file that names itself would never
// end, so expansion stops this many files deep and leaves the argument as
// it stands.
constexpr int max_response_depth = 16;

struct word {
  std::string text;
  bool quoted = false;  // held a double-quoted part: taken literally
};

// The whole file, or false when it cannot be opened or read (a directory
// opens but does not read).
bool read_whole_file(const std::string& path, std::string& contents) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) contents.append(chunk, n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
}

// Splits at blanks. A double quote starts or ends a quoted part, inside
// which blanks belong to the word; the quotes themselves are dropped.
std::vector<word> split_words(const std::string& text) {
  std::vector<word> words;
  std::size_t k = 0;
  while (k < text.size()) {
    if (is_blank(text[k])) {
      ++k;
      continue;
    }
    word w;
    bool in_quotes = false;
    for (; k < text.size() && (in_quotes || !is_blank(text[k])); ++k) {
      if (text[k] == '"') {
        in_quotes = !in_quotes;
        w.quoted = true;
      } else {
        w.text += text[k];
      }
    }
    words.push_back(std::move(w));
  }
  return words;
}

// The names matching `pattern` in byte order, or the pattern itself when
// nothing matches.
void add_matches(const std::string& pattern, std::vector<std::string>& out) {
  glob_t found{};
  if (::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0) {
    std::vector<std::string> names(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    std::sort(names.begin(), names.end());
    out.insert(out.end(), names.begin(), names.end());
  } else {
    out.push_back(pattern);
  }
  ::globfree(&found);
}

void expand_one(const std::string& argument, int depth, std::vector<std::string>& out) {
  std::string contents;
  if (argument.empty() || argument[0] != '@' || depth >= max_response_depth ||
      !read_whole_file(argument.substr(1), contents)) {
    out.push_back(argument);
    return;
  }
  for (const word& w : split_words(contents)) {
    if (w.quoted) {
      out.push_back(w.text);
    } else if (!w.text.empty() && w.text[0] == '@') {
      expand_one(w.text, depth + 1, out);
    } else if (w.text.find_first_of("*?") != std::string::npos) {
      add_matches(w.text, out);
    } else {
      out.push_back(w.text);
    }
  }
}

}  // namespace

std::vector<std::string> expand_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  if (argc <= 0) return args;
  args.emplace_back(argv[0]);
  for (int i = 1; i < argc; ++i) expand_one(argv[i], 0, args);
  return args;
}

}  // namespace brinzel
