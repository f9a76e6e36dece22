#include "image/codecs.h"

#include <gtest/gtest.h>

#include "image/bmp.h"
#include "image/png_read.h"
#include "support.h"

namespace brinzel {
namespace {

using test::capture;
using test::temp_stream;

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
