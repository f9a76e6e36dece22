#include "cli/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/codec_messages.h"
#include "colour/palette.h"
#include "image/codecs.h"
#include "base/report.h"

namespace brinzel {

namespace {

// Bytes of a frame read in one piece: files up to this size (nearly every
// frame) are read with one system call and then decoded from memory.
constexpr std::size_t whole_read_size = 1 << 16;

// The stream buffer of a larger file read for its header and colour table
// alone: a few blocks, where the whole buffer would read 64 KiB of pixels
// the pass does not look at.
constexpr std::size_t header_buffer_size = 1 << 12;

// Opens `name` for reading when it is a regular file: the descriptor, or -1.
// Opening does not wait for a writer (a named pipe is refused once open),
// and the same call's status gives the size.
int open_regular(const std::string& name, struct stat& info) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
  ::close(fd);
  return -1;
}

// Reads the file of `expected` bytes from `fd` into `buffer` (room for
// `expected` + 1), asking for a byte more than expected to see its end.
// The count read: `expected` when the file is as measured.
std::size_t read_measured(int fd, char* buffer, std::size_t expected) {
  std::size_t got = 0;
  while (got <= expected) {
    const ssize_t n = ::read(fd, buffer + got, expected + 1 - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    // A read that stops at the measured size has met the end.
    if (got == expected) break;
  }
  return got;
}

// Opens the input `name` and reads it with `read` (which gets a stream at
// the file's start). A frame of up to 64 KiB is read with one system call
// and `read` works on it in memory; a larger one is read through a 64 KiB
// buffer, or a 4 KiB one when `part` asks for the colour table alone. The
// buffers are declared first, so that the stream reading from them is
// closed before they go.
template <class Result, class Read>
Result read_input(const std::string& name, read_part part, Read read) {
  char buffer[whole_read_size];
  // The buffer of a stream over the bytes read into `buffer`.
  char stream_buffer[8192];
  struct stat info {};
  const int fd = open_regular(name, info);
  if (fd < 0) {
    to_both("\n-E- Error reading %s", name.c_str());
    return Result{};
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > 0 && size < sizeof buffer) {
    const std::size_t got = read_measured(fd, buffer, static_cast<std::size_t>(size));
    if (got > 0 && got <= size) {
      if (const file_ptr memory{::fmemopen(buffer, got, "rb")}) {
        ::close(fd);
        std::setvbuf(memory.get(), stream_buffer, _IOFBF, sizeof stream_buffer);
        return read(memory.get());
      }
    }
    // Grown or emptied since it was measured, or no memory stream: the
    // reader reads it from the disk (from its start) after all.
  }
  const file_ptr file{::fdopen(fd, "rb")};
  if (!file) {
    ::close(fd);
    to_both("\n-E- Error reading %s", name.c_str());
    return Result{};
  }
  std::setvbuf(file.get(), buffer, _IOFBF, part == read_part::whole ? sizeof buffer : header_buffer_size);
  return read(file.get());
}

}  // namespace

bool input_is_readable(const std::string& name, input_check* check) {
  // Look before opening: opening a named pipe would wait for a writer (or
  // let one waiting go on), and a device may act on being opened.
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // Opening the file is the test that it may be read; its first bytes are
  // all the check reads.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  std::uint8_t head[color_table_head_size];
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::read(fd, head + got, sizeof head - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (check != nullptr) *check = {{info.st_dev, info.st_ino}, has_color_table(head, got)};
  return true;
}

bitmap_ptr load_input(const std::string& name, read_part part, std::optional<bmp_fields>* header) {
  return read_input<bitmap_ptr>(name, part, [&](std::FILE* file) {
    bitmap_read read = read_image(file, part);
    report_codec_failure(read.status, name);
    if (header != nullptr) *header = read.bmp;
    return std::move(read.image);
  });
}

frame_image load_frame(const std::string& name) {
  return read_input<frame_image>(name, read_part::whole, [&](std::FILE* file) {
    frame_image frame = read_frame(file);
    report_codec_failure(frame.status, name);
    return frame;
  });
}

bitmap_ptr load_input(const std::string& name, palette_maker* colours, bool first, bool* without_table,
                      std::optional<bmp_fields>* header) {
  if (colours == nullptr) return load_input(name, read_part::whole, header);
  frame_image frame = load_frame(name);
  if (!frame) return nullptr;
  if (without_table != nullptr) *without_table = frame.rgba != nullptr;
  return colours->map(frame, first);
}

}  // namespace brinzel
