// One key press for the program's yes/no questions.
#pragma once

namespace brinzel {

// Flushes standard output, then reads one key. On a terminal the key is
// taken in raw mode (no echo, no Enter needed; the terminal is restored
// before returning); otherwise one byte is read from standard input.
// Returns the key, or -1 at end of input or on a read error, which every
// question treats as a key that declines.
[[nodiscard]] int read_key();

// The answer the command line gives every question ("-y", "-n"), or none.
enum class preset_answer { none, yes, no };

// The key that answers a question: 'y' for preset_answer::yes and -1 (end
// of input) for preset_answer::no, after flushing standard output, without
// reading standard input; read_key() otherwise.
[[nodiscard]] int answer_question(preset_answer preset);

}  // namespace brinzel
