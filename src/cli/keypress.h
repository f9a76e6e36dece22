// One key press for the program's yes/no questions.
#pragma once

namespace brinzel {

// Flushes standard output, then reads one key. On a terminal the key is
// taken in raw mode (no echo, no Enter needed; the terminal is restored
// before returning); otherwise one byte is read from standard input.
// Returns the key, or -1 at end of input or on a read error, which every
// question treats as a key that declines.
[[nodiscard]] int read_key();

}  // namespace brinzel
