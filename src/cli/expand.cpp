// Argument expansion before parsing. The shell has already expanded
// wildcards in what was typed; what remains is the response file: an
// argument "@name" stands for the words of the file `name`.
#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "cli/expand.h"

namespace brinzel {

namespace {

// A response file may name another; a file that names itself would never
// end, so expansion stops this many files deep and leaves the argument as
// it stands.
constexpr int max_response_depth = 16;

// What all response files of a run together may contribute. A file that
// names itself a few times over would otherwise multiply its words at every
// level, and a huge file would be read whole into memory.
constexpr std::size_t max_response_words = 65536;
constexpr std::size_t max_response_bytes = std::size_t{16} << 20;

struct response_budget {
  std::size_t words = 0;
  std::size_t bytes = 0;
  bool exceeded = false;

  // Counts one word more; false once past the limit.
  bool take_word() {
    if (++words > max_response_words) exceeded = true;
    return !exceeded;
  }
};

struct word {
  std::string text;
  bool quoted = false;  // held a double-quoted part: taken literally
};

// The whole file, or false when it is not a regular file (a directory, a
// named pipe, a device) or cannot be opened or read. Reading stops, with
// the budget marked exceeded, once the run's response files hold more text
// than the budget allows.
bool read_whole_file(const std::string& path, std::string& contents, response_budget& budget) {
  // Look before opening: opening a named pipe would wait for a writer.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    budget.bytes += n;
    if (budget.bytes > max_response_bytes) {
      budget.exceeded = true;
      break;
    }
    contents.append(chunk, n);
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
}

// Splits at blanks. A double quote starts or ends a quoted part, inside
// which blanks belong to the word; the quotes themselves are dropped. At
// most `limit` words: more could not be used.
std::vector<word> split_words(const std::string& text, std::size_t limit) {
  std::vector<word> words;
  std::size_t k = 0;
  while (k < text.size() && words.size() < limit) {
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
// nothing matches; each name is a word of the budget.
void add_matches(const std::string& pattern, std::vector<std::string>& out, response_budget& budget) {
  glob_t found{};
  if (::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0) {
    if (found.gl_pathc > max_response_words - budget.words) {
      budget.exceeded = true;
    } else {
      std::vector<std::string> names(found.gl_pathv, found.gl_pathv + found.gl_pathc);
      std::sort(names.begin(), names.end());
      out.insert(out.end(), names.begin(), names.end());
      budget.words += names.size();
    }
  } else if (budget.take_word()) {
    out.push_back(pattern);
  }
  ::globfree(&found);
}

// `from_file`: the argument is a word of a response file, and counts.
void expand_one(const std::string& argument, int depth, std::vector<std::string>& out,
                response_budget& budget, bool from_file) {
  std::string contents;
  if (argument.empty() || argument[0] != '@' || depth >= max_response_depth ||
      !read_whole_file(argument.substr(1), contents, budget)) {
    if (budget.exceeded || (from_file && !budget.take_word())) return;
    out.push_back(argument);
    return;
  }
  for (const word& w : split_words(contents, max_response_words - budget.words + 1)) {
    if (budget.exceeded) return;
    if (w.quoted) {
      if (budget.take_word()) out.push_back(w.text);
    } else if (!w.text.empty() && w.text[0] == '@') {
      expand_one(w.text, depth + 1, out, budget, true);
    } else if (w.text.find_first_of("*?") != std::string::npos) {
      add_matches(w.text, out, budget);
    } else if (budget.take_word()) {
      out.push_back(w.text);
    }
  }
}

}  // namespace

bool expand_arguments(int argc, char** argv, std::vector<std::string>& args) {
  args.clear();
  if (argc <= 0) return true;
  args.emplace_back(argv[0]);
  response_budget budget;
  for (int i = 1; i < argc && !budget.exceeded; ++i) expand_one(argv[i], 0, args, budget, false);
  return !budget.exceeded;
}

}  // namespace brinzel
