// Test support: images drawn in code, an independent BMP encoder, output
// capture, temporary directories and running the real binary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/report.h"
#include "image/bitmap.h"

namespace brinzel::test {

// A palette of `count` entries where every entry differs from every other:
// entry i = (i, 255 - i, (i * 37) & 255, i & 3). Entry 0 is (0, 255, 0, 0).
std::vector<color_entry> numbered_palette(std::uint32_t count);

// A record drawn from rows of characters, one pixel per character:
// '0'-'9' are indices 0-9, 'a'-'z' 10-35, 'A'-'Z' 36-61. The palette is
// numbered_palette unless given (and is padded to the entry count with
// zeros). Storage comes from the library's allocator, so release_bitmap
// releases it.
bitmap_ptr make_bitmap(std::uint16_t bit_count, const std::vector<std::string>& art,
                       std::vector<color_entry> palette = {});

// A record of the given size whose pixel (x, y) is pixel(x, y).
template <class F>
bitmap_ptr make_bitmap_by(std::uint16_t bit_count, std::uint32_t width, std::uint32_t height,
                          F pixel, std::vector<color_entry> palette = {});

// A record of the given size, all pixels `value`.
bitmap_ptr make_filled(std::uint16_t bit_count, std::uint32_t width, std::uint32_t height,
                       std::uint8_t value, std::vector<color_entry> palette = {});

// The pixels as rows of characters in make_bitmap's alphabet ('?' beyond it).
std::vector<std::string> art_of(const bitmap& image);

// The pixels as rows of bytes, for images that use the whole index range.
using pixel_rows = std::vector<std::vector<std::uint8_t>>;
pixel_rows pixels_of(const bitmap& image);

// The palette as a vector (color_count entries).
std::vector<color_entry> palette_of(const bitmap& image);

// A BMP file of the record, written straight from the file layout (14-byte
// header, 40-byte info header, full colour table, rows bottom first, padded
// to 4 bytes), independently of the program's writer.
std::vector<std::uint8_t> encode_bmp(const bitmap& image);

// A PNG file of the given picture, written with libspng's encoder:
// `pixels` holds one byte per pixel (indices, or grey levels), rows top
// first; they are packed at `bit_depth` (1, 2, 4, 8 or 16, 16 only for
// grey and truecolour, where every byte is doubled) for `color_type` (0 grey,
// 2 truecolour, 3 palette, 4 grey with alpha, 6 truecolour with alpha; for
// 2, 4 and 6 each pixel's byte is repeated over the channels). `palette`
// gives the PLTE (type 3); `alpha`, when not empty, the tRNS (type 3: one
// value per entry; type 0: alpha[0] is the transparent grey level).
struct png_picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 8;
  std::uint8_t color_type = 3;
  std::vector<std::uint8_t> pixels;
  std::vector<color_entry> palette;
  std::vector<std::uint8_t> alpha;
  bool interlaced = false;  // Adam7
  // When not empty: the rows' samples as stored (big-endian for 16 bits,
  // no filter byte), in place of `pixels`.
  std::vector<std::uint8_t> raw;
  // Type 2: the tRNS colour key (red, green, blue at the file's depth).
  std::vector<std::uint16_t> key;
};
std::vector<std::uint8_t> encode_png(const png_picture& picture);

// A BMP file of 24 or 32 bits per pixel holding `rgba` (width x height
// pixels, four bytes each, rows top first). 24 bits: blue, green, red.
// 32 bits with compression 0: blue, green, red, alpha byte. With compression
// 3 each pixel is the word that `masks` (red, green, blue, alpha) make from
// the channels, each channel's 8 bits scaled to its mask's width; a header
// of 40 bytes gets the first three masks behind it, a longer one (52, 56,
// 108, 124) carries them inside. `top_down` stores the rows top first with
// a negative height.
struct bmp_truecolour {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bit_count = 24;
  std::uint32_t compression = 0;
  std::uint32_t header_size = 40;
  std::uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
  bool top_down = false;
  std::vector<std::uint8_t> rgba;
};
std::vector<std::uint8_t> encode_bmp_truecolour(const bmp_truecolour& picture);

// Sets a PNG chunk's stored CRC to the CRC of its type and data (zlib's
// crc32), after a test changed the chunk that starts at `offset` (its
// length field).
void fix_png_crc(std::vector<std::uint8_t>& png, std::size_t offset);

// A PNG file built chunk by chunk: the signature, then each chunk as
// length, type, data and CRC (zlib's crc32).
std::vector<std::uint8_t> png_signature();
std::vector<std::uint8_t> png_chunk(const std::string& type, const std::vector<std::uint8_t>& data);

// zlib's compress2 of `data` at `level` (0 stores it: every byte as it is).
std::vector<std::uint8_t> zlib_compress(const std::vector<std::uint8_t>& data, int level = 9);

// A BMP file of width x height at `bit_count` whose pixel data is the given
// RLE stream (compression 1 for 8 bits, 2 for 4 bits) after a full
// numbered_palette table.
std::vector<std::uint8_t> rle_bmp(std::uint16_t bit_count, std::uint32_t width,
                                  std::uint32_t height, const std::vector<std::uint8_t>& stream);

// A TIM file as its bytes say, read field by field from the file layout
// independently of the program's writer: the CLUT block (position, width
// in entries, rows, and every entry row by row) and the image block
// (position, the padded width in pixels, height, one index per pixel, rows
// top first). `valid` is false when the bytes are too short for what the
// headers announce.
struct tim_file {
  bool valid = false;
  std::uint32_t bits = 0;  // 4 or 8
  std::uint32_t clut_x = 0, clut_y = 0, clut_width = 0, clut_rows = 0;
  std::vector<std::uint16_t> clut;
  std::uint32_t image_x = 0, image_y = 0, width = 0, height = 0;
  std::vector<std::uint8_t> pixels;

  // The 15-bit colour of pixel (x, y) drawn through CLUT row `row`.
  [[nodiscard]] std::uint16_t color(std::uint32_t x, std::uint32_t y, std::uint32_t row) const {
    return clut[row * clut_width + pixels[std::size_t{y} * width + x]];
  }
};
tim_file decode_tim(const std::vector<std::uint8_t>& bytes);

// Byte-level mutators for building damaged or unusual files.
void set_u16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value);
void set_u32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
std::uint16_t get_u16(const std::vector<std::uint8_t>& bytes, std::size_t offset);
std::uint32_t get_u32(const std::vector<std::uint8_t>& bytes, std::size_t offset);

std::vector<std::uint8_t> read_file(const std::string& path);
std::string read_text(const std::string& path);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
void write_text(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Names of the regular files in the directory, sorted.
  std::vector<std::string> files() const;

 private:
  std::string path_;
};

// A reporter that keeps what it is handed: every piece in `console`, those
// for both also in `log` (what an unquieted console and the log would show).
class kept_report final : public reporter {
 public:
  void console(const std::string& text) override { console_text += text; }
  void both(const std::string& text) override {
    console_text += text;
    log_text += text;
  }
  std::string console_text;
  std::string log_text;
};

// The message report_codec_failure (image/codec_messages.h) prints for
// `status`, "" when it is ok: the console's text, with the log's appended
// after " | log: " when the log does not repeat it exactly.
std::string codec_message(const codec_status& status, const std::string& name = "");

// Points the library's console and log streams at memory for the lifetime
// of the object; a log is attached only when `with_log` is true. The
// console is not quiet when it starts and when it ends.
class capture {
 public:
  explicit capture(bool with_log = true);
  ~capture();
  capture(const capture&) = delete;
  capture& operator=(const capture&) = delete;
  std::string console();
  std::string log();

 private:
  std::FILE* saved_console_;
  std::FILE* saved_log_;
  char* console_buf_ = nullptr;
  std::size_t console_size_ = 0;
  char* log_buf_ = nullptr;
  std::size_t log_size_ = 0;
  std::FILE* console_;
  std::FILE* log_;
};

// A file stream over a temporary file, for the readers and writers.
class temp_stream {
 public:
  temp_stream();
  explicit temp_stream(const std::vector<std::uint8_t>& contents);
  ~temp_stream();
  temp_stream(const temp_stream&) = delete;
  temp_stream& operator=(const temp_stream&) = delete;
  std::FILE* get() const { return file_; }
  std::vector<std::uint8_t> contents() const;

 private:
  std::FILE* file_;
};

struct run_result {
  int status = -1;        // exit status, or 128 + signal
  std::string out;        // standard output
  std::string err;        // standard error
};

// Runs `program` with `args` in `dir`, feeding `input` on standard input
// (then closing it). Extra environment entries are "NAME=value".
run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& dir, const std::string& input = "",
                       const std::vector<std::string>& extra_env = {});

// The program running on a pseudo-terminal (standard input, output and
// error), as its session leader, in `dir`.
class terminal_run {
 public:
  terminal_run(const std::string& program, const std::vector<std::string>& args, const std::string& dir);
  ~terminal_run();
  terminal_run(const terminal_run&) = delete;
  terminal_run& operator=(const terminal_run&) = delete;
  // Reads what the program writes until `text` shows up; false when it does
  // not within ten seconds or the terminal closes.
  bool read_until(const std::string& text);
  // Types `keys` (no Enter follows).
  void type(const std::string& keys);
  // Sends `signal_number` to the program.
  void signal(int signal_number);
  // Waits for the program; its exit status, or 128 + signal. A program
  // that has not ended is killed first when `kill_first` is set.
  int wait(bool kill_first = false);
  // Everything read so far.
  const std::string& seen() const { return seen_; }
  // The terminal's local modes (echo, line editing, signals) now, and
  // before the program started.
  unsigned long local_modes() const;
  unsigned long local_modes_before() const { return modes_before_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  int pid_ = -1;
  unsigned long modes_before_ = 0;
  std::string seen_;
};

// The program with standard input closed (from /dev/null) and its console
// (standard output and error) going into a pipe of one page that nothing
// reads, in `dir`: once the pipe is full, the program waits in its next
// console write, so that a run printing more than a page cannot end before
// the test lets it.
class stalled_console_run {
 public:
  stalled_console_run(const std::string& program, const std::vector<std::string>& args, const std::string& dir);
  ~stalled_console_run();
  stalled_console_run(const stalled_console_run&) = delete;
  stalled_console_run& operator=(const stalled_console_run&) = delete;
  // Closes the pipe's reading end: the program's next console write (or the
  // one it waits in) raises SIGPIPE, as when `| head` has gone.
  void close_reader();
  // Sends `signal_number` to the program.
  void signal(int signal_number);
  // Waits for the program; its exit status, or 128 + signal.
  int wait();

 private:
  int reader_ = -1;
  int pid_ = -1;
};

// The paths of the binaries under test.
std::string brinzel_bin();
std::string brinzel_faults_bin();
std::string brinzel_plain_bin();
std::string source_dir();

// The path of an external tool; fails the current test (loudly, not a skip)
// when it is not installed.
std::string require_tool(const std::string& path);

// Writes `source` as show.c in `dir`, compiles it with the system's C
// compiler as strict C99 (warnings are errors) and runs it there. The
// compiler's result when it fails, else the program's.
run_result run_c99_program(const temp_dir& dir, const std::string& source);

// What every log begins with.
constexpr const char* log_banner = "\nBrinzel\n\n\no Comparing color tables...";

// Debian's own python3 (Pillow is installed for it), not whatever is first on PATH.
constexpr const char* system_python = "/usr/bin/python3";

template <class F>
bitmap_ptr make_bitmap_by(std::uint16_t bit_count, std::uint32_t width, std::uint32_t height,
                          F pixel, std::vector<color_entry> palette) {
  bitmap_ptr image = make_filled(bit_count, width, height, 0, std::move(palette));
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      image->rows[y][x] = static_cast<std::uint8_t>(pixel(x, y));
  return image;
}

}  // namespace brinzel::test
