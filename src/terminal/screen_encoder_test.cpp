// The encoder's output as the terminals read it: kitty's and iTerm2's PNG of
// the frame (one base64 stream, chunked within kitty's bounds, an image
// replaced in place under the other of two ids), the symbols placed row by
// row, and sixel at block sizes down to nothing.
#include "terminal/screen_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screen/frame.h"
#include "screen/shown_pixels.h"
#include "support/terminal_images.h"

namespace pavo {
namespace {

using testing::LastItermImage;
using testing::LastKittyImage;
using testing::PixelImage;

// Bands of the sixteen palette colours, 40 pixels wide, and text white in
// the corner: the frame and its pixels.
struct Screen {
  std::unique_ptr<Frame> Shown = std::make_unique<Frame>();
  std::vector<uint32_t> Argb = std::vector<uint32_t>(kFrameWidth * kFrameHeight);
  Screen() {
    for (int i = 0; i < kFrameColours; ++i) {
      Shown->Rgb[i][0] = static_cast<uint8_t>(i * 15);
      Shown->Rgb[i][1] = static_cast<uint8_t>(255 - i * 13);
      Shown->Rgb[i][2] = static_cast<uint8_t>(i * 7);
    }
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        Shown->Pixels[y][x] =
            x < 16 && y < 16 && (x + y) % 3 == 0 ? kFrameTextWhite : static_cast<uint8_t>(x / 40);
      }
    }
    FrameToArgb(*Shown, Argb.data());
  }
  PixelImage Rgb() const {
    PixelImage image;
    image.Resize(kFrameWidth, kFrameHeight);
    for (size_t i = 0; i < Argb.size(); ++i) {
      image.Set(static_cast<int>(i % kFrameWidth), static_cast<int>(i / kFrameWidth),
                {static_cast<int>(Argb[i] >> 16 & 255), static_cast<int>(Argb[i] >> 8 & 255),
                 static_cast<int>(Argb[i] & 255)});
    }
    return image;
  }
};

TEST(ScreenEncoder, KittyImageIsTheScreensPngInOneBase64Stream) {
  const Screen screen;
  ScreenEncoder encoder(TerminalForm::Kitty);
  const PicturePlace place{3, 1, 96, 30, 8, 16};
  const std::string out = encoder.Encode(*screen.Shown, screen.Argb.data(), place, true);
  ASSERT_EQ(out.rfind("\x1B[2;4H\x1B_G", 0), 0u);
  const testing::KittyImage kitty = LastKittyImage(out);
  EXPECT_TRUE(testing::SamePixels(kitty.Image, screen.Rgb()));
  EXPECT_EQ(kitty.Control,
            "a=T,f=100,q=2,c=96,r=30,i=" + std::to_string(kKittyImageIds[0]) + ",p=1,C=1,m=1");
  EXPECT_LE(kitty.LongestChunk, kKittyChunk);
  EXPECT_GT(kitty.Chunks, 1u);
  // The whole redraw is within half as much again as the PNG file.
  EXPECT_LE(out.size(), kitty.Png.size() * 3 / 2);
}

// Each redraw goes under the other id, and the image drawn before is deleted
// only after it: the cells are never empty.
TEST(ScreenEncoder, KittyRedrawReplacesTheImageBeforeDeletingTheOld) {
  const Screen screen;
  ScreenEncoder encoder(TerminalForm::Kitty);
  const PicturePlace place{0, 0, 64, 20, 10, 20};
  const std::string first = encoder.Encode(*screen.Shown, screen.Argb.data(), place, true);
  EXPECT_EQ(first.find("a=d"), std::string::npos);
  for (const int turn : {1, 0}) {
    const uint32_t id = kKittyImageIds[turn], old = kKittyImageIds[1 - turn];
    const std::string again = encoder.Encode(*screen.Shown, screen.Argb.data(), place, true);
    const size_t image = again.find(",i=" + std::to_string(id) + ",p=1");
    const size_t last_chunk = again.find("m=0;");
    const size_t deleted = again.find("\x1B_Ga=d,d=I,q=2,i=" + std::to_string(old) + "\x1B\\");
    ASSERT_NE(image, std::string::npos) << id;
    ASSERT_NE(deleted, std::string::npos) << id;
    EXPECT_GT(deleted, last_chunk);
    EXPECT_EQ(again.find("d=A"), std::string::npos);
  }
  // Not in place (the terminal's own screen): no id to replace, the cursor
  // moved on below the image.
  const std::string kept = encoder.Encode(*screen.Shown, screen.Argb.data(), place, false);
  EXPECT_EQ(kept.find("i="), std::string::npos);
  EXPECT_EQ(kept.find("a=d"), std::string::npos);
  EXPECT_EQ(kept.substr(kept.size() - 2), "\r\n");
}

TEST(ScreenEncoder, ItermImageIsTheScreensPng) {
  const Screen screen;
  ScreenEncoder encoder(TerminalForm::Iterm);
  const PicturePlace place{3, 1, 64, 20, 10, 20};
  const std::string out = encoder.Encode(*screen.Shown, screen.Argb.data(), place, true);
  ASSERT_EQ(out.rfind("\x1B[2;4H\x1B]1337;File=", 0), 0u);
  const testing::ItermImage iterm = LastItermImage(out);
  EXPECT_EQ(iterm.Keys, "size=" + std::to_string(iterm.Png.size()) +
                            ";inline=1;width=64;height=20;preserveAspectRatio=1");
  EXPECT_TRUE(testing::SamePixels(iterm.Image, screen.Rgb()));
  EXPECT_LE(out.size(), iterm.Png.size() * 3 / 2);
}

// The PNG is 4-bit where the screen has at most sixteen colours, as the
// screenshot is.
TEST(ScreenEncoder, PngOfSixteenColoursIsFourBit) {
  Screen screen;
  for (auto& row : screen.Shown->Pixels) {
    std::replace(row, row + kFrameWidth, kFrameTextWhite, uint8_t{0});
  }
  FrameToArgb(*screen.Shown, screen.Argb.data());
  ScreenEncoder encoder(TerminalForm::Iterm);
  const std::string out =
      encoder.Encode(*screen.Shown, screen.Argb.data(), {0, 0, 64, 20, 10, 20}, true);
  const testing::ItermImage iterm = LastItermImage(out);
  ASSERT_GT(iterm.Png.size(), 25u);
  EXPECT_EQ(iterm.Png[24], 4);  // IHDR's bit depth
}

TEST(ScreenEncoder, SymbolsArePlacedRowByRowOrFollowTheCursor) {
  const Screen screen;
  ScreenEncoder encoder(TerminalForm::Symbols256);
  const PicturePlace place{2, 1, 40, 12, 8, 16};
  const std::string in_place = encoder.Encode(*screen.Shown, screen.Argb.data(), place, true);
  for (int row = 0; row < 12; ++row) {
    EXPECT_NE(in_place.find("\x1B[" + std::to_string(2 + row) + ";3H"), std::string::npos) << row;
  }
  EXPECT_EQ(in_place.find('\n'), std::string::npos);
  // 256 colours: no 24-bit colour sequences.
  EXPECT_EQ(in_place.find("38;2;"), std::string::npos);
  // Not in place: each row on a line of its own, indented to the column.
  const std::string following = encoder.Encode(*screen.Shown, screen.Argb.data(), place, false);
  EXPECT_EQ(following.find("\x1B[2;3H"), std::string::npos);
  EXPECT_EQ(std::count(following.begin(), following.end(), '\n'), 12);
  EXPECT_EQ(following.rfind("\r\x1B[2C", 0), 0u);
}

// A block too small for a sixel band gets nothing (libchafa's sixel encoder
// divides by zero on it); from one band up, an image.
TEST(ScreenEncoder, SixelBlocksOfEverySmallSize) {
  const Screen screen;
  ScreenEncoder encoder(TerminalForm::Sixel);
  for (int height = 1; height <= 13; ++height) {
    for (const int columns : {1, 3}) {
      const PicturePlace place{0, 0, columns, 1, 1, height};
      const std::string out = encoder.Encode(*screen.Shown, screen.Argb.data(), place, true);
      EXPECT_EQ(out.find("\x1BP") != std::string::npos, height >= kSixelBand) << height;
    }
  }
  EXPECT_EQ(encoder.Encode(*screen.Shown, screen.Argb.data(), {0, 0, 0, 0, 8, 16}, true), "");
}

}  // namespace
}  // namespace pavo
