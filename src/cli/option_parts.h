// The pieces the command-line parser reads arguments with; declared apart
// from cli/options.h so that their own tests can reach them.
#pragma once

#include <cstdint>
#include <string>

#include "cli/files.h"

namespace brinzel {

// The decimal number that starts `skip` characters into `text` and runs to
// its end: -1 at any non-digit and for a value above 2147483647, 0 when
// empty.
[[nodiscard]] std::int32_t read_str(const std::string& text, std::size_t skip);

// "-crX,Y" coordinates: skips to the first digit, reads X, a ',', then Y
// (no digits give 0) up to the end of the text. 0 on success; 1 when the
// text is not of that form or a coordinate is above 2147483647 (x and y
// may then hold partial values).
[[nodiscard]] int read_x_y(const std::string& text, std::int32_t& x, std::int32_t& y);

// The leading characters of an argument before its first decimal digit, at
// most four: "-cr12,5" gives "-cr", "-debug" gives "-deb", "5" gives "".
[[nodiscard]] std::string option_prefix(const std::string& argument);

// True when the last component of `argument` (after its last '/') holds a
// '+': the argument is a sequential input.
[[nodiscard]] bool is_sequence(const std::string& argument);

// The step of a sequential input: the decimal number after the first '+'
// of its last component (leading blanks and a sign allowed, stops at the first non-digit) when
// it is greater than 0, else 1. Values beyond 2147483647 give 2147483647.
[[nodiscard]] std::int32_t get_increment(const std::string& argument);

// The starting number of a sequential input, found in its last component
// (after the last '/'). When a '+' comes before any '.' there, gives 0 with
// `digits` 4 and leaves `argument` whole. Otherwise the run of digits just
// before that first '.' is the number and `digits` its length (1 to 9):
// gives it and cuts `argument` where the number begins (the base keeps any
// folder and prefix). Gives -1 and leaves `argument` and `digits` alone
// when no digit or more than nine precede that '.'.
[[nodiscard]] std::int32_t get_starting_frame(std::string& argument, int& digits);

// The name of a sequence's file before its extension: `base` followed by
// `number` written with at least `digits` digits, zero-padded
// ("fall-" with 100 and 2 digits gives "fall-100"). Four digits are
// cat_num's: exactly four, and a number above 9999 gives `base` alone after
// cat_num's message.
[[nodiscard]] std::string sequence_name(const std::string& base, std::uint64_t number, int digits);

// The extension the names of a sequence end in: as typed, from the first
// '.' of the last component up to the '+' after it ("frames/Hero0001.PNG+2"
// gives ".PNG"); ".bmp" when a '+' comes first in the last component.
[[nodiscard]] std::string sequence_extension(const std::string& argument);

// True when `name` is a regular file that opens for binary reading (the
// file is closed again). Directories, devices and pipes are not. What the
// check found goes to `check` when given.
[[nodiscard]] bool opens_for_reading(const std::string& name, input_check* check = nullptr);

}  // namespace brinzel
