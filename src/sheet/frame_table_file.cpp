#include "sheet/frame_table_file.h"

#include "base/report.h"
#include "sheet/formats.h"

namespace brinzel {

std::string frame_table_name(const std::string& output_name, frame_table_format format) {
  return replace_extension(output_name, frame_table_kind_of(format).extension);
}

int write_frame_table(const sheet_plan& plan, frame_table_format format, const std::string& name,
                      std::FILE* stream) {
  std::string text;
  // Building the text needs ordinary heap memory; running out of it fails
  // the table like a full disk.
  try {
    text = frame_table_kind_of(format).make(records_of(plan));
  } catch (...) {
    text.clear();
  }
  if (text.empty() || std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
      std::fflush(stream) != 0) {
    to_both("\n-E- Error writing frame table %s", name.c_str());
    return 1;
  }
  return 0;
}

}  // namespace brinzel
