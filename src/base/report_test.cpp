/*
 * Checks that a quiet console passes only error and warning lines, plus whatever a shown line goes
 * on to print, while the log still gets every to_both text unchanged. Each case is a list of calls
 * and the console text expected after them. Every case runs once through the free functions and
 * once through a run_reporter, so both paths must filter alike. A console_unfiltered object alive
 * around a call lets that call's text through whole.
 */
#include "base/report.h"

#include <optional>

#include <gtest/gtest.h>

#include "support.h"

namespace brinzel {
namespace {

// One call: to the console only or to both, and whether a console_unfiltered
// lives around it (a question).
struct piece {
  // True sends the text with to_both, which also reaches the log; false sends it to the console
  // only, so the expected log leaves it out.
  bool both;
  const char* text;
  bool unfiltered = false;
};

TEST(Report, AQuietConsoleShowsOnlyErrorAndWarningLines) {
  struct quiet_case {
    const char* name;
    bool quiet;
    std::vector<piece> pieces;
    std::string console;
  };
  // In the third case the hidden line "\n    * Concatenating" is followed by "-E- Could not
  // allocate...", which gains its own "\n" on the console. In contrast, "-E- e" after the shown
  // "\n-W- w" stays on that line.
  const quiet_case cases[] = {
      {"progress hidden, errors and warnings shown", true,
       {{true, "\n  - Reading a.bmp"}, {true, "  Entry #5  "},
        {false, "\n-E- Color tables are not the same:  a.bmp b.bmp"},
        {true, "\n    * Concatenating"}, {true, " (new row)"},
        {true, "\n-W- Frame b.bmp cannot be sampled within one texture page"}},
       "\n-E- Color tables are not the same:  a.bmp b.bmp"
       "\n-W- Frame b.bmp cannot be sampled within one texture page"},
      {"a piece continues where its line went", true,
       {{true, "\n-E- Bitmaps have differing bit depths.  Cannot combine"},
        {true, " 4-bit and 8-bit bitmaps."}, {true, "\n    * Cropping"}, {true, "  Row "},
        {false, "  12\b\b\b\b"}, {true, "Done..."}},
       "\n-E- Bitmaps have differing bit depths.  Cannot combine 4-bit and 8-bit bitmaps."},
      {"an error that continues a hidden line starts its own", true,
       {{true, "\n    * Concatenating"}, {true, "-E- Could not allocate memory for color info"},
        {true, "\n-W- w"}, {true, "-E- e"}},
       "\n-E- Could not allocate memory for color info\n-W- w-E- e"},
      {"a piece of several lines, a line split before its flag", true,
       {{true, "\n-I- a\n-E- b\n    c\n-W- d"}, {false, "\n"}, {false, "-W- e"}, {true, "\n\n-I- f"}},
       "\n-E- b\n-W- d\n-W- e"},
      {"a question shows whole", true,
       {{true, "\n  - Reading b.bmp"},
        {false, "\n-E- Color tables are not the same:  a.bmp b.bmp", true},
        {false, "\n    y uses the first table for every frame (pixels keep their indices)", true},
        {false, "\n", true}, {false, "\nContinue anyway?", true}, {true, "\n  - Reading c.bmp"},
        {true, "  Entry #2  "}},
       "\n-E- Color tables are not the same:  a.bmp b.bmp"
       "\n    y uses the first table for every frame (pixels keep their indices)"
       "\n\nContinue anyway?"},
      {"not quiet: everything", false,
       {{true, "\n  - Reading a.bmp"}, {true, "  Entry #5  "}, {false, "\n-I- x\n-E- y"}},
       "\n  - Reading a.bmp  Entry #5  \n-I- x\n-E- y"},
  };
  // The same through the reporter the run hands operations and stages.
  for (const bool through_reporter : {false, true}) {
    for (const quiet_case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (through_reporter ? " (run_reporter)" : ""));
      std::string log;
      test::capture out(true);
      run_reporter reporter;
      // The quiet setting is set again for every case, since the last case turns it off and the
      // loop runs the cases twice.
      set_quiet_console(c.quiet);
      for (const piece& p : c.pieces) {
        std::optional<console_unfiltered> question;
        // Emplacing keeps the console_unfiltered alive until the end of this iteration, so it
        // surrounds the call below.
        if (p.unfiltered) question.emplace();
        if (p.both) {
          if (through_reporter) reporter.to_both("%s", p.text);
          else to_both("%s", p.text);
          log += p.text;
        } else if (through_reporter) {
          reporter.console(p.text);
        } else {
          to_console("%s", p.text);
        }
      }
      EXPECT_EQ(out.console(), c.console);
      EXPECT_EQ(out.log(), log) << "the log is never quieted";
    }
  }
}

}  // namespace
}  // namespace brinzel
