// The screen as shown: the frame's colours and the text cursor over its cell.
#include "screen/shown_pixels.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/test_machine.h"

namespace pavo {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kGraphics = 0xFF112233;

TEST(ShownPixels, CursorLinesFromTheFormWord) {
  struct Case {
    uint16_t Form;
    int RowHeight, Expected;
  };
  const Case cases[] = {
      {0x0141, 16, 2},   // the power-on underline
      {0x1F83, 16, 16},  // the free placement's block
      {0x0F01, 20, 20},  // a block fills a taller row too
      {0x0F01, 12, 12}, {0x0E01, 16, 15}, {0x0E01, 12, 12}, {0x0001, 16, 1}, {0x0701, 20, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CursorRowLines(c.Form, c.RowHeight), c.Expected)
        << std::hex << c.Form << std::dec << " in " << c.RowHeight;
  }
}

TEST(ShownPixels, CursorShowsSteadyOrBlinksByHalfSeconds) {
  struct Case {
    uint16_t Form;
    uint64_t Ms;
    bool Expected;
  };
  const Case cases[] = {
      {0x0002, 0, false},   {0x0140, 0, false},   {0x0003, 0, true},     {0x0003, 750, true},
      {0x1F83, 750, true},  {0x0141, 0, true},    {0x0141, 499, true},   {0x0141, 500, false},
      {0x0141, 999, false}, {0x0141, 1000, true}, {0x0141, 2600, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CursorVisible(c.Form, c.Ms), c.Expected)
        << std::hex << c.Form << std::dec << " at " << c.Ms;
  }
}

// The window's wait sleeps until the next change of CursorVisible: never
// for a hidden or steady cursor.
TEST(ShownPixels, TheWaitSleepsUntilTheBlinkChanges) {
  struct Case {
    uint16_t Form;
    uint64_t Ms;
    int Expected;
  };
  const Case cases[] = {
      {0x0002, 10, -1}, {0x0140, 10, -1}, {0x1F83, 10, -1},   {0x0003, 0, -1},     {0x0141, 0, 500},
      {0x0141, 1, 499}, {0x0141, 499, 1}, {0x0141, 500, 500}, {0x0141, 2600, 400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MsUntilBlinkChange(c.Form, c.Ms), c.Expected)
        << std::hex << c.Form << std::dec << " at " << c.Ms;
    if (c.Expected > 0) {
      EXPECT_NE(CursorVisible(c.Form, c.Ms + c.Expected), CursorVisible(c.Form, c.Ms));
      EXPECT_EQ(CursorVisible(c.Form, c.Ms + c.Expected - 1), CursorVisible(c.Form, c.Ms));
    }
  }
}

class ShownPixelsOfAFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_->Rgb[3][0] = 0x11, frame_->Rgb[3][1] = 0x22, frame_->Rgb[3][2] = 0x33;
    frame_->Rgb[kFrameTextWhite][0] = frame_->Rgb[kFrameTextWhite][1] =
        frame_->Rgb[kFrameTextWhite][2] = 0xFF;
    for (auto& row : frame_->Pixels) {
      for (auto& pixel : row) pixel = 3;
    }
  }
  uint32_t At(int x, int y) const { return argb_[y * kFrameWidth + x]; }
  // The frame's pixels with the cursor drawn for the machine as it stands.
  void Draw() {
    FrameToArgb(*frame_, argb_.data());
    DrawTextCursor(*machine_, *frame_, argb_.data());
  }
  // Pixels that differ from the frame without a cursor, as a box.
  struct Box {
    int Left = kFrameWidth, Top = kFrameHeight, Right = -1, Bottom = -1;
    bool operator==(const Box&) const = default;
  };
  Box Changed() const {
    std::vector<uint32_t> plain(argb_.size());
    FrameToArgb(*frame_, plain.data());
    Box box;
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        if (plain[y * kFrameWidth + x] == At(x, y)) continue;
        box.Left = std::min(box.Left, x), box.Right = std::max(box.Right, x);
        box.Top = std::min(box.Top, y), box.Bottom = std::max(box.Bottom, y);
      }
    }
    return box;
  }

  std::unique_ptr<Machine> machine_ = testing::NewMachine();
  std::unique_ptr<Frame> frame_ = std::make_unique<Frame>();
  std::vector<uint32_t> argb_ = std::vector<uint32_t>(kFrameWidth * kFrameHeight);
};

TEST_F(ShownPixelsOfAFrame, FrameColoursBecomeArgb) {
  frame_->Rgb[7][0] = 0xAA, frame_->Rgb[7][1] = 0x00, frame_->Rgb[7][2] = 0x55;
  frame_->Pixels[0][0] = 7;
  frame_->Pixels[399][639] = kFrameTextWhite;
  FrameToArgb(*frame_, argb_.data());
  EXPECT_EQ(At(0, 0), 0xFFAA0055u);
  EXPECT_EQ(At(1, 0), kGraphics);
  EXPECT_EQ(At(639, 399), kWhite);
}

TEST_F(ShownPixelsOfAFrame, BlockCursorReversesItsCell) {
  machine_->Console.CursorColumn = 3;
  machine_->Console.CursorRow = 2;
  machine_->Console.CursorFormWord = 0x1F83;
  frame_->Pixels[20][17] = kFrameTextWhite;  // a character's pixel in the cell
  Draw();
  EXPECT_EQ(Changed(), (Box{16, 16, 23, 31}));
  EXPECT_EQ(At(16, 16), kWhite);
  EXPECT_EQ(At(17, 20), kBlack);
  EXPECT_EQ(At(23, 31), kWhite);
}

TEST_F(ShownPixelsOfAFrame, CursorStandsWhereTheFormAndModeSay) {
  struct Case {
    int Column, Row, TextLines;
    uint16_t Form;
    Box Expected;
  };
  const Case cases[] = {
      {1, 1, 25, 0x0141, {0, 14, 7, 15}},          // underline at the first cell
      {80, 25, 25, 0x0141, {632, 398, 639, 399}},  // the last cell
      {80, 25, 25, 0x0F01, {632, 384, 639, 399}},
      {2, 20, 20, 0x0F01, {8, 380, 15, 399}},  // 20-line rows are 20 lines high
      {2, 3, 31, 0x0F01, {8, 24, 15, 35}},     // 31-line rows 12
      {1, 26, 25, 0x0F01, {}},                 // below the screen
      {0, 1, 25, 0x0F01, {}},
      {81, 1, 25, 0x0F01, {}},
  };
  for (const Case& c : cases) {
    machine_->Console.CursorColumn = c.Column;
    machine_->Console.CursorRow = c.Row;
    machine_->Console.TextLines = c.TextLines;
    machine_->Console.CursorFormWord = c.Form;
    Draw();
    EXPECT_EQ(Changed(), c.Expected) << c.Column << ", " << c.Row << " in " << c.TextLines;
  }
}

// A blink draws the cursor's cell alone anew: from pixels with the cursor
// drawn, the cell converted again gives the frame without it, and the cursor
// drawn once more the first pixels, wherever the cursor stands.
TEST_F(ShownPixelsOfAFrame, TheCursorsCellAloneHoldsWhatABlinkChanges) {
  frame_->Pixels[20][17] = kFrameTextWhite;
  for (int row = 1; row <= 25; ++row) {
    machine_->Console.CursorColumn = 1 + (row * 7) % kTextColumns;
    machine_->Console.CursorRow = row;
    machine_->Console.CursorFormWord = row % 2 == 0 ? 0x1F83 : 0x0141;
    Draw();
    const std::vector<uint32_t> shown = argb_;
    const PixelRect cell = CursorCell(*machine_);
    ASSERT_GT(cell.W, 0) << row;
    RectToArgb(*frame_, cell, argb_.data());
    EXPECT_EQ(Changed(), Box{}) << row;
    DrawTextCursor(*machine_, *frame_, argb_.data());
    EXPECT_EQ(argb_, shown) << row;
  }
  machine_->Console.CursorRow = 26;
  EXPECT_EQ(CursorCell(*machine_).W, 0);
}

}  // namespace
}  // namespace pavo
