// The encoder's output in the forms the process tests do not draw: iTerm2's
// inline image, whole and opaque, and the symbols placed row by row.
#include "terminal/screen_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/frame.h"
#include "terminal/base64.h"

namespace pavo {
namespace {

// Bands of colour 40 pixels wide, opaque.
std::vector<uint32_t> Bands() {
  std::vector<uint32_t> argb(kFrameWidth * kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint32_t level = static_cast<uint32_t>(x / 40) * 17;
      argb[static_cast<size_t>(y) * kFrameWidth + x] = 0xFF000000u | level << 16 | (255 - level);
    }
  }
  return argb;
}

uint32_t Little(const std::vector<uint8_t>& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
  return value;
}

TEST(ScreenEncoder, ItermImageIsTheWholeScreenOpaque) {
  ScreenEncoder encoder(TerminalForm::Iterm);
  const PicturePlace place{3, 1, 64, 20, 10, 20};  // the screen's own 640 x 400 pixels
  const std::vector<uint32_t> argb = Bands();
  const std::string out = encoder.Encode(argb.data(), place, true);
  ASSERT_EQ(out.rfind("\x1B[2;4H\x1B]1337;File=", 0), 0u);
  const size_t colon = out.find(':'), bell = out.find('\a');
  std::vector<uint8_t> tiff;
  ASSERT_TRUE(DecodeBase64(std::string_view(out).substr(colon + 1, bell - colon - 1), tiff));
  // The TIFF file's one strip of RGBA pixels: the screen's colours, opaque.
  ASSERT_EQ(Little(tiff, 0, 2), 0x4949u);
  const size_t directory = Little(tiff, 4, 4);
  uint32_t width = 0, height = 0, strip = 0;
  for (size_t e = 0; e < Little(tiff, directory, 2); ++e) {
    const size_t at = directory + 2 + e * 12;
    const uint32_t value = Little(tiff, at + 8, Little(tiff, at + 2, 2) == 3 ? 2 : 4);
    if (Little(tiff, at, 2) == 256) width = value;
    if (Little(tiff, at, 2) == 257) height = value;
    if (Little(tiff, at, 2) == 273) strip = value;
  }
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 400u);
  int wrong = 0;
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    const uint8_t* p = &tiff[strip + i * 4];
    const uint32_t expected = argb[i];
    wrong += p[0] != (expected >> 16 & 255) || p[1] != (expected >> 8 & 255) ||
             p[2] != (expected & 255) || p[3] != 255;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(ScreenEncoder, SymbolsArePlacedRowByRowOrFollowTheCursor) {
  ScreenEncoder encoder(TerminalForm::Symbols256);
  const PicturePlace place{2, 1, 40, 12, 8, 16};
  const std::vector<uint32_t> argb = Bands();
  const std::string in_place = encoder.Encode(argb.data(), place, true);
  for (int row = 0; row < 12; ++row) {
    EXPECT_NE(in_place.find("\x1B[" + std::to_string(2 + row) + ";3H"), std::string::npos) << row;
  }
  EXPECT_EQ(in_place.find('\n'), std::string::npos);
  // 256 colours: no 24-bit colour sequences.
  EXPECT_EQ(in_place.find("38;2;"), std::string::npos);
  const std::string following = encoder.Encode(argb.data(), place, false);
  EXPECT_EQ(following.find("\x1B[2;3H"), std::string::npos);
  EXPECT_EQ(std::count(following.begin(), following.end(), '\n'), 12);
}

// A large terminal gets an image of at most twice the screen's pixels, which
// it stretches over all the cells.
TEST(ScreenEncoder, KittyImageOfALargeTerminalIsStretchedByIt) {
  ScreenEncoder encoder(TerminalForm::Kitty);
  const PicturePlace place{0, 0, 192, 60, 20, 40};  // 3840 x 2400 pixels
  const std::vector<uint32_t> argb = Bands();
  const std::string out = encoder.Encode(argb.data(), place, true);
  EXPECT_NE(out.find("\x1B_Ga=T,f=32,s=1152,v=780,c=192,r=60"), std::string::npos)
      << out.substr(0, 80);
}

TEST(ScreenEncoder, KittyImagesAreMadeOpaqueAcrossChunks) {
  // An image of three pixels over two chunks, the second pixel half
  // transparent, its alpha in the second chunk.
  const uint8_t first[] = {1, 2, 3, 255, 4, 5};
  const uint8_t second[] = {6, 128, 7, 8, 9, 0};
  std::string bytes = "\x1B_Ga=T,f=32,s=3,v=1,m=1\x1B\\\x1B_Gm=1;";
  AppendBase64(first, sizeof first, bytes);
  bytes += "\x1B\\\x1B_Gm=1;";
  AppendBase64(second, sizeof second, bytes);
  bytes += "\x1B\\\x1B_Gm=0\x1B\\";
  MakeImagesOpaque(bytes);
  std::vector<uint8_t> pixels;
  for (size_t at = bytes.find(";"); at != std::string::npos; at = bytes.find(";", at + 1)) {
    ASSERT_TRUE(DecodeBase64(
        std::string_view(bytes).substr(at + 1, bytes.find('\x1B', at) - at - 1), pixels));
  }
  EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}));
}

}  // namespace
}  // namespace pavo
