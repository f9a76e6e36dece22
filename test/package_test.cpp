// The Debian package made by cpack from this build tree, and the manual page,
// licence, changelog and completion in it: what a user gets from
// `apt install ./brinzel_*.deb`. lintian, Debian's package checker, must
// find nothing to warn about.
//
// The package is built from the test build, so it holds the sanitizer build
// of the tool; the test looks at its contents, not at its speed.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/options.h"
#include "support.h"
#include "usage_options.h"

namespace brinzel {
namespace {

using test::require_tool;
using test::run_program;
using test::run_result;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// "Field: value" lines of a control file; continuation lines are dropped.
std::map<std::string, std::string> control_fields(const std::string& control) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(control);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(": ");
    if (line.empty() || line[0] == ' ' || colon == std::string::npos) continue;
    fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return fields;
}

// dpkg-deb -c: the mode and path of every entry ("./usr/bin/brinzel").
std::map<std::string, std::string> package_entries(const std::string& listing) {
  std::map<std::string, std::string> entries;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string mode, owner, size, date, time, path;
    if (words >> mode >> owner >> size >> date >> time >> path) entries[path] = mode;
  }
  return entries;
}

// The manual rendered as a user sees it, at 80 columns, in plain ASCII;
// warnings from the formatter land in `err`.
run_result render_manual(const std::string& page, const std::string& dir) {
  return run_program(require_tool("/usr/bin/man"), {"--warnings", "-l", page}, dir, "",
                     {"MANWIDTH=80", "LC_ALL=C", "MANPAGER=cat", "PAGER=cat"});
}

std::string text_of(const std::string& path) {
  const std::vector<std::uint8_t> bytes = test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(Package, DebianPackageHoldsToolManualAndExamples) {
  const std::string cpack = require_tool(BRINZEL_CPACK);
  const std::string dpkg = require_tool("/usr/bin/dpkg");
  const std::string dpkg_deb = require_tool("/usr/bin/dpkg-deb");
  const std::string groff = require_tool("/usr/bin/groff");
  const std::string gzip = require_tool("/usr/bin/gzip");
  const std::string lintian = require_tool("/usr/bin/lintian");
  test::temp_dir work;

  const run_result packed =
      run_program(cpack, {"-G", "DEB", "--config", BRINZEL_CPACK_CONFIG, "-B", work.path()}, work.path());
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  const run_result arch = run_program(dpkg, {"--print-architecture"}, work.path());
  ASSERT_EQ(arch.status, 0) << arch.err;
  const std::string deb_name =
      std::string("brinzel_") + BRINZEL_VERSION + "_" + trimmed(arch.out) + ".deb";
  std::vector<std::string> debs;
  for (const std::string& name : work.files())
    if (name.size() > 4 && name.substr(name.size() - 4) == ".deb") debs.push_back(name);
  ASSERT_EQ(debs, std::vector<std::string>{deb_name}) << packed.out;
  const std::string deb = work.file(deb_name);

  {
    SCOPED_TRACE("control fields");
    const run_result info = run_program(dpkg_deb, {"-f", deb}, work.path());
    ASSERT_EQ(info.status, 0) << info.err;
    const auto fields = control_fields(info.out);
    EXPECT_EQ(fields.count("Package") ? fields.at("Package") : "", "brinzel");
    EXPECT_EQ(fields.count("Version") ? fields.at("Version") : "", BRINZEL_VERSION);
    EXPECT_EQ(fields.count("Section") ? fields.at("Section") : "", "graphics");
    EXPECT_NE(fields.count("Maintainer") ? fields.at("Maintainer") : "", "");
    EXPECT_EQ(fields.count("Description") ? fields.at("Description") : "",
              "assemble sprite sheets from PNG and BMP frames");
    const std::string depends = fields.count("Depends") ? fields.at("Depends") : "";
    EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
    EXPECT_NE(depends.find("libstdc++6"), std::string::npos) << depends;
  }

  {
    SCOPED_TRACE("contents");
    const run_result listing = run_program(dpkg_deb, {"-c", deb}, work.path());
    ASSERT_EQ(listing.status, 0) << listing.err;
    const auto entries = package_entries(listing.out);
    std::map<std::string, std::string> expected = {
        {"./usr/bin/brinzel", "-rwxr-xr-x"},
        {"./usr/share/man/man1/brinzel.1.gz", "-rw-r--r--"},
        {"./usr/share/doc/brinzel/copyright", "-rw-r--r--"},
        {"./usr/share/doc/brinzel/changelog.gz", "-rw-r--r--"},
        {"./usr/share/bash-completion/completions/brinzel", "-rw-r--r--"},
        {"./usr/share/doc/brinzel/examples/make_frames.py", "-rw-r--r--"},
        {"./usr/share/doc/brinzel/examples/set_color.py", "-rw-r--r--"},
    };
    for (int frame = 1; frame <= 10; ++frame) {
      char name[64];
      std::snprintf(name, sizeof name, "./usr/share/doc/brinzel/examples/walk%04d.bmp", frame);
      expected[name] = "-rw-r--r--";
    }
    for (const auto& [path, mode] : expected) {
      SCOPED_TRACE(path);
      ASSERT_EQ(entries.count(path), 1u) << listing.out;
      EXPECT_EQ(entries.at(path), mode);
    }
    // Files only where the package manager expects them: under /usr, not
    // under /usr/local, and nothing from the build or test tree.
    for (const auto& [path, mode] : entries) {
      if (mode[0] != '-') continue;
      EXPECT_EQ(expected.count(path), 1u) << "unexpected file " << path;
    }
  }

  const std::string root = work.file("root");
  const run_result unpacked = run_program(dpkg_deb, {"-x", deb, root}, work.path());
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;

  {
    SCOPED_TRACE("lintian");
    // Tags of every level down to warnings; information and pedantic tags
    // are not shown. Its only other output is a note on standard error
    // about running as root.
    const run_result linted = run_program(lintian, {"--fail-on", "error,warning", deb}, work.path());
    EXPECT_EQ(linted.status, 0) << linted.out << linted.err;
    EXPECT_EQ(linted.out, "");
  }

  // Compressed files hold exactly their sources; the manual page and the
  // changelog are compressed as policy asks (checked by lintian above).
  const auto unzipped = [&](const std::string& path) {
    const run_result plain = run_program(gzip, {"-dc", path}, work.path());
    EXPECT_EQ(plain.status, 0) << path << plain.err;
    return plain.out;
  };
  {
    SCOPED_TRACE("licence, changelog and completion");
    const std::string doc = root + "/usr/share/doc/brinzel/";
    EXPECT_EQ(text_of(doc + "copyright"), text_of(test::source_dir() + "/packaging/copyright"));
    EXPECT_NE(text_of(doc + "copyright").find("\nLicense: GPL-3+\n"), std::string::npos);
    const std::string changelog = unzipped(doc + "changelog.gz");
    EXPECT_EQ(changelog, text_of(test::source_dir() + "/packaging/changelog"));
    EXPECT_EQ(changelog.rfind(std::string("brinzel (") + BRINZEL_VERSION + ") ", 0), 0u) << changelog;
    EXPECT_EQ(text_of(root + "/usr/share/bash-completion/completions/brinzel"),
              text_of(test::source_dir() + "/completion/brinzel"));
  }

  {
    SCOPED_TRACE("manual page");
    const std::string page = root + "/usr/share/man/man1/brinzel.1.gz";
    const run_result shown = render_manual(page, work.path());
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.out.rfind("BRINZEL(1)", 0), 0u) << shown.out.substr(0, 200);
    const std::string source = unzipped(page);
    EXPECT_EQ(source, text_of(test::source_dir() + "/docs/brinzel.1"));
    const std::string plain_page = work.file("brinzel.1");
    test::write_text(plain_page, source);
    const run_result checked = run_program(groff, {"-man", "-ww", "-z", plain_page}, work.path());
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.err, "");
    // The title line names the version that the package carries.
    const std::string title = source.substr(source.find("\n.TH "), 80);
    EXPECT_NE(title.find(std::string("\"brinzel ") + BRINZEL_VERSION + "\""), std::string::npos) << title;
  }

  {
    SCOPED_TRACE("the packaged tool on the packaged frames");
    const std::string tool = root + "/usr/bin/brinzel";
    const run_result usage = run_program(tool, {"-?"}, work.path());
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.out.find("\nUsage:  brinzel <arguments> <outfile>"), std::string::npos) << usage.out;

    // The same job with the packaged tool on the packaged frames and with
    // the built tool on the frames in the source tree gives the same sheet.
    const std::vector<std::string> job = {"-cw", "-crb", "-t20", "-tc", "-h32", "-r5",
                                          "-f",  "walk0001.bmp+", "--", "walk.tim"};
    test::temp_dir installed;
    test::temp_dir built;
    for (int frame = 1; frame <= 10; ++frame) {
      char name[16];
      std::snprintf(name, sizeof name, "walk%04d.bmp", frame);
      std::filesystem::copy_file(root + "/usr/share/doc/brinzel/examples/" + name, installed.file(name));
      std::filesystem::copy_file(test::source_dir() + "/examples/" + name, built.file(name));
    }
    const run_result from_package = run_program(tool, job, installed.path());
    ASSERT_EQ(from_package.status, 0) << from_package.out;
    const run_result from_build = run_program(test::brinzel_bin(), job, built.path());
    ASSERT_EQ(from_build.status, 0) << from_build.out;
    EXPECT_EQ(from_package.out, from_build.out);
    const std::vector<std::uint8_t> sheet = test::read_file(installed.file("walk.tim"));
    EXPECT_GT(sheet.size(), 544u);
    EXPECT_EQ(sheet, test::read_file(built.file("walk.tim")));
  }
}

// Every option of the usage text is in the manual, and so are those it
// leaves out.
TEST(Package, ManualNamesEveryOptionOfTheUsageText) {
  test::temp_dir work;
  const run_result usage = run_program(test::brinzel_bin(), {"-?"}, work.path());
  ASSERT_EQ(usage.status, 1);
  const run_result shown = render_manual(test::source_dir() + "/docs/brinzel.1", work.path());
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.err, "");

  // The manual writes the coordinates of -cr#,#, -org#,# and -plt#,# as X and Y,
  // and the size of -max#,# as W and H.
  std::vector<std::string> options = test::usage_options(usage.out);
  for (const char* option : {"-cr", "-org", "-plt"})
    std::replace(options.begin(), options.end(), option + std::string("#,#"), option + std::string("X,Y"));
  std::replace(options.begin(), options.end(), std::string("-max#,#"), std::string("-maxW,H"));
  ASSERT_EQ(options.size(), usage_lines().size()) << usage.out;
  for (const char* unlisted : {"-debug", "--help", "--version"}) options.push_back(unlisted);
  for (const std::string& option : options) {
    SCOPED_TRACE(option);
    // As an entry of the option list: indented, at the start of a line.
    EXPECT_NE(shown.out.find("\n       " + option + " "), std::string::npos);
  }
  for (const char* short_name : {"-a-", "-a+"}) {
    SCOPED_TRACE(short_name);
    EXPECT_NE(shown.out.find(std::string(" (or ") + short_name + ")"), std::string::npos);
  }
  // Every spelling the parser takes is in the text as a word of its own,
  // followed by its number where it takes one (# or, for coordinates and
  // sizes, X and W).
  for (const std::string& word : option_words()) {
    const std::size_t number = word.find('#');
    const std::string spelling = word.substr(0, number);
    const std::string may_follow = number == std::string::npos ? " ),\n" : "#XW";
    SCOPED_TRACE(spelling);
    bool found = false;
    for (std::size_t at = shown.out.find(spelling); at != std::string::npos && !found;
         at = shown.out.find(spelling, at + 1)) {
      const std::size_t end = at + spelling.size();
      found = at > 0 && std::string(" (\n").find(shown.out[at - 1]) != std::string::npos &&
              end < shown.out.size() && may_follow.find(shown.out[end]) != std::string::npos;
    }
    EXPECT_TRUE(found);
  }
}

}  // namespace
}  // namespace brinzel
