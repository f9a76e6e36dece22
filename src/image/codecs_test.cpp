#include "image/codecs.h"

#include <gtest/gtest.h>

#include "image/bmp.h"
#include "image/png_read.h"
#include "image/tim.h"
#include "support.h"

namespace brinzel {
namespace {

using test::capture;
using test::temp_stream;

TEST(Codecs, OutputFormatNeedsAnExactExtensionAfterAtLeastOneCharacter) {
  // 1: BMP, 0: TIM, -1: no format.
  const std::pair<const char*, int> cases[] = {
      {"sheet.bmp", 1}, {"sheet.tim", 0},  {"a.bmp", 1},     {"a.tim", 0},
      {".bmp", -1},     {".tim", -1},      {"sheet.BMP", -1}, {"sheet.Tim", -1},
      {"sheet.gif", -1}, {"sheet", -1},    {"bmp", -1},      {"", -1},
      {"x.bmp.gif", -1}, {"x.gif.tim", 0},
  };
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    const output_codec* codec = output_codec_for(name);
    const int found = codec == nullptr ? -1 : codec->format == output_format::bmp ? 1 : 0;
    EXPECT_EQ(found, type);
  }
}

TEST(Codecs, ReplaceExtensionSwapsTheOutputFormatsExtensionWhole) {
  const std::pair<const char*, const char*> cases[] = {
      {"sheet.bmp", "sheet.json"},   {"sheet.tim", "sheet.json"},
      {"sheet.png", "sheet.json"},   {"x.bmp.tim", "x.bmp.json"},
      {"dir.v/s.png", "dir.v/s.json"}, {"sheet.gif", "sheet.gif.json"},
      {"sheet", "sheet.json"},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(replace_extension(name, ".json"), expected);
  }
  EXPECT_EQ(replace_extension("walk.tim", ""), "walk");
  EXPECT_EQ(replace_extension("walk.tim", ".preview.png"), "walk.preview.png");
}

TEST(Codecs, EveryOutputFormatHasItsWriter) {
  EXPECT_EQ(output_codec_of(output_format::bmp).write, &write_bitmap_file);
  EXPECT_STREQ(output_codec_of(output_format::bmp).label, "BMP");
  EXPECT_EQ(output_codec_of(output_format::tim).write, &write_bmp_to_tim);
  EXPECT_STREQ(output_codec_of(output_format::tim).label, "TIM");
  for (output_format format : {output_format::bmp, output_format::tim})
    EXPECT_EQ(output_codec_for(std::string("x") + output_codec_of(format).extension)->format, format);
}

TEST(Codecs, ReadersAreChosenBySignatureWithBmpForTheRest) {
  const std::uint8_t bmp[] = {'B', 'M', 0, 0};
  const std::uint8_t other[] = {0x89, 'P', 'N', 'G'};
  EXPECT_STREQ(input_codec_for(bmp, sizeof bmp).name, "BMP");
  EXPECT_STREQ(input_codec_for(other, sizeof other).name, "BMP");
  EXPECT_STREQ(input_codec_for(bmp, 1).name, "BMP");
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_STREQ(input_codec_for(png, sizeof png).name, "PNG");
  EXPECT_STREQ(input_codec_for(png, sizeof png - 1).name, "BMP");
  EXPECT_EQ(input_codec_for(png, sizeof png).read, &read_png_file);
}

TEST(Codecs, ReadImageReadsFromTheStartWhereverTheStreamStands) {
  bitmap_ptr source = test::make_bitmap(4, {"0123", "4567"});
  std::vector<std::uint8_t> file = test::encode_bmp(*source);
  file[0] = 'Q';  // an unknown signature is read as BMP all the same
  temp_stream stream(file);
  std::fseek(stream.get(), 30, SEEK_SET);
  capture out;
  bitmap_ptr image(read_image(stream.get()));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(test::art_of(*image), test::art_of(*source));
  EXPECT_EQ(image->codec.bmp->signature, 'Q' | ('M' << 8));
  EXPECT_EQ(out.console(), "");
}

}  // namespace
}  // namespace brinzel
