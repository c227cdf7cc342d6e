// RETURN, DEL, UP and DOWN through the viewer in-process: the corner cycle,
// the choice between a move in display memory and a wipe and reload, both
// pages for a two-page picture, and the ends when the picture is lost.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/console.h"
#include "viewer/texts.h"
#include "viewer_fixtures.h"

namespace pavo::testing {
namespace {

using enum PositionMode;

struct CornerCase {
  const char* What;
  uint16_t Width;
  uint16_t Height;
  PositionMode Start;
  friend void PrintTo(const CornerCase& c, std::ostream* os) { *os << c.What; }
};

class ViewerReturnCycle : public ::testing::TestWithParam<CornerCase> {};

// Every RETURN leaves what a fresh draw at the next corner leaves, and four
// come back to the start.
TEST_P(ViewerReturnCycle, FourReturnsComeBackToTheirCorner) {
  const CornerCase& c = GetParam();
  ScratchDir dir;
  const auto bytes = StripedCel(c.Width, c.Height);
  const std::string cel = dir.Write("PIC.CEL", bytes);
  std::vector<std::unique_ptr<Pages>> pages;
  std::vector<PositionMode> modes;
  std::vector<CelInfo> infos;
  int rows_with_text = 0;
  auto run =
      RunViewer({"-" + std::to_string(static_cast<int>(c.Start)), cel, "mono"}, "RET RET RET RET",
                [&](ViewerRun& r, int) {
                  pages.push_back(PagesOf(*r.Pc));
                  modes.push_back(r.Program.Options.PositionMode);
                  infos.push_back(r.Program.Cel);
                  for (int row = 1; row <= 25; ++row) {
                    if (ScreenRowText(*r.Pc, row).find_first_not_of(' ') != std::string::npos) {
                      ++rows_with_text;
                    }
                  }
                });
  EXPECT_EQ(rows_with_text, 0);
  ASSERT_EQ(pages.size(), 5u);
  // The corner after each corner, by the mode's number (1 to 4).
  const PositionMode cycle[] = {TopLeft, TopRight, BottomLeft, BottomRight, TopLeft};
  PositionMode mode = c.Start;
  for (int wait = 0; wait < 5; ++wait) {
    if (wait > 0) mode = cycle[static_cast<int>(mode)];
    EXPECT_EQ(modes[wait], mode);
    EXPECT_TRUE(*pages[wait] == *DrawnAtCorner(bytes, mode, false)) << "wait " << wait;
    CelInfo shape;
    shape.Width = c.Width;
    shape.Height = c.Height;
    shape.ColumnBytes = static_cast<uint8_t>((c.Width + 7) / 8);
    const Origin o = CornerOrigin(shape, mode);
    EXPECT_EQ(infos[wait].Current.Column, o.Column);
    EXPECT_EQ(infos[wait].Current.Line, o.Line);
    EXPECT_EQ(infos[wait].Current.X, o.X);
    EXPECT_EQ(infos[wait].Current.Y, o.Y);
  }
  EXPECT_EQ(modes.back(), c.Start);
  // Each RETURN: the status line, then the move's size report on a line of
  // its own.
  const std::string moved = cel + " 表示中...\r\n" + std::to_string(c.Width) + " x " +
                            std::to_string(c.Height) + " pixcel\r\n";
  std::size_t count = 0;
  for (std::size_t at = 0; (at = run->Host.Transcript.find(moved, at)) != std::string::npos; ++at) {
    ++count;
  }
  EXPECT_EQ(count, 4u);
}

INSTANTIATE_TEST_SUITE_P(Table, ViewerReturnCycle,
                         ::testing::Values(CornerCase{"Small", 100, 50, BottomLeft},
                                           CornerCase{"FromTopLeft", 100, 50, TopLeft},
                                           CornerCase{"Widest", 320, 120, TopRight},
                                           CornerCase{"SharedColumn", 316, 400, BottomRight},
                                           CornerCase{"OnePixel", 1, 1, BottomLeft},
                                           CornerCase{"NoRows", 24, 0, BottomLeft}),
                         [](const auto& named) { return std::string(named.param.What); });

// Whether RETURN reads the file again: the file is removed just before the
// RETURN. A move does not notice; a reload ends the run with the message.
struct ReloadCase {
  const char* What;
  std::vector<std::string> Options;
  uint16_t Width;
  uint16_t Height;
  const char* Keys;  // the last key is the RETURN
  bool Reloads;
  friend void PrintTo(const ReloadCase& c, std::ostream* os) { *os << c.What; }
};

class ViewerReturnChoice : public ::testing::TestWithParam<ReloadCase> {};

TEST_P(ViewerReturnChoice, MovesInDisplayMemoryOrReadsTheFileAgain) {
  const ReloadCase& c = GetParam();
  ScratchDir dir;
  const std::string cel = dir.Write("PIC.CEL", StripedCel(c.Width, c.Height));
  std::vector<std::string> arguments = c.Options;
  arguments.push_back(cel);
  arguments.push_back("mono");
  const int last_wait = static_cast<int>(Keys(c.Keys).size()) - 1;
  auto run = RunViewer(arguments, c.Keys, [&](ViewerRun&, int wait) {
    if (wait == last_wait) std::filesystem::remove(cel);
  });
  const std::string& t = run->Host.Transcript;
  if (c.Reloads) {
    EXPECT_EQ(run->Code, 1);
    EXPECT_EQ(t.substr(t.rfind(" 表示中...\r\n")),
              " 表示中...\r\n" + std::string(texts::kCelNotFound) + "\r\n");
    EXPECT_EQ(run->Pc->Console.CursorFormWord & 3, 3);
    EXPECT_TRUE(run->Pc->Console.FunctionKeyLine);
  } else {
    EXPECT_EQ(run->Code, 255);
    EXPECT_TRUE(run->Program.State.CornerShown);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewerReturnChoice,
    ::testing::Values(
        ReloadCase{"SmallMoves", {}, 100, 50, "RET", false},
        ReloadCase{"LargestMoves", {}, 320, 400, "RET", false},
        ReloadCase{"TooWideReloads", {}, 321, 50, "RET", true},
        ReloadCase{"TooTallReloads", {"-P"}, 100, 401, "RET", true},
        ReloadCase{"TooTallWithoutTwoPageReloads", {}, 100, 401, "RET", true},
        ReloadCase{"AfterDownReloads", {"-P"}, 100, 50, "DOWN RET", true},
        ReloadCase{"AfterDownUpReloads", {"-P"}, 100, 50, "DOWN UP RET", true},
        ReloadCase{"UpDownWithoutTwoPageStillMoves", {}, 100, 50, "UP DOWN RET", false},
        ReloadCase{"AfterFreeStartReloads", {"-5"}, 100, 50, "SPACE RET", true},
        ReloadCase{"AfterCancelledFreeStartReloads", {"-5"}, 100, 50, "ESC RET", true},
        ReloadCase{"AfterDelReloads", {}, 100, 50, "DEL SPACE RET", true},
        ReloadCase{"AfterCancelledDelReloads", {}, 100, 50, "DEL ESC RET", true},
        ReloadCase{"AfterAReloadMovesAgain", {"-5"}, 100, 50, "ESC RET RET", false},
        ReloadCase{"AfterMovesStillMoves", {}, 100, 50, "RET RET RET", false}),
    [](const auto& named) { return std::string(named.param.What); });

// What RETURN leaves on both pages when it reads the file again: after a free
// placement, a cancelled DEL or a scroll the pages cleared, for a picture too
// large to move the old one erased at its corner; then the picture drawn anew
// at the next corner.
struct RedrawCase {
  const char* What;
  std::vector<std::string> Options;
  uint16_t Width;
  uint16_t Height;
  const char* Keys;
  PositionMode Corner;
  friend void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.What; }
};

class ViewerReturnRedraw : public ::testing::TestWithParam<RedrawCase> {};

TEST_P(ViewerReturnRedraw, LeavesAFreshDrawAtTheCorner) {
  const RedrawCase& c = GetParam();
  ScratchDir dir;
  const auto bytes = StripedCel(c.Width, c.Height);
  const std::string cel = dir.Write("PIC.CEL", bytes);
  std::vector<std::string> arguments = c.Options;
  arguments.push_back(cel);
  arguments.push_back("mono");
  auto run = RunViewer(arguments, c.Keys);
  EXPECT_EQ(run->Code, 255);
  const bool two_page = std::find(c.Options.begin(), c.Options.end(), "-P") != c.Options.end();
  EXPECT_TRUE(*PagesOf(*run->Pc) == *DrawnAtCorner(bytes, c.Corner, two_page));
  EXPECT_EQ(run->Program.Options.PositionMode, c.Corner);
  EXPECT_TRUE(run->Program.State.CornerShown);
  EXPECT_FALSE(run->Program.State.Scrolled);
  EXPECT_EQ(run->Pc->Display.AccessPage, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewerReturnRedraw,
    ::testing::Values(
        // A tall two-page picture placed away from the left edge: what it
        // left on either page must go.
        RedrawCase{
            "AfterFreeStartBothPages", {"-5", "-P"}, 100, 450, "RIGHT RIGHT SPACE RET", BottomLeft},
        RedrawCase{"AfterDelBothPages", {"-P"}, 100, 450, "DEL RIGHT RIGHT SPACE RET", BottomLeft},
        RedrawCase{"AfterDelOnePage", {}, 100, 50, "DEL RIGHT DOWN SPACE RET", BottomLeft},
        RedrawCase{"AfterCancelledDel", {}, 100, 50, "DEL RIGHT ESC RET", BottomLeft},
        RedrawCase{"AfterDownBothPages", {"-P"}, 100, 300, "DOWN RET", BottomRight},
        RedrawCase{"AfterUpTallPicture", {"-P", "-1"}, 200, 800, "UP RET", TopRight},
        // Erased where they stand: the parts the new place does not cover
        // must go, on page 1 too.
        RedrawCase{"WideErased", {}, 400, 100, "RET", BottomRight},
        RedrawCase{"TallErasedOnBothPages", {"-P", "-2"}, 100, 600, "RET", BottomLeft},
        RedrawCase{"TallErasedOnOnePage", {"-4"}, 200, 450, "RET", TopLeft}),
    [](const auto& named) { return std::string(named.param.What); });

TEST(ViewerDel, PlacesThePictureWhereTheCursorStands) {
  ScratchDir dir;
  const auto bytes = StripedCel(100, 50);
  const std::string cel = dir.Write("PIC.CEL", bytes);
  std::unique_ptr<Pages> after;
  ViewState state;
  PositionMode mode = TopLeft;
  int window_right = 0;
  auto run = RunViewer({cel, "mono"}, "DEL RIGHT RIGHT DOWN SPACE", [&](ViewerRun& r, int wait) {
    if (wait != 5) return;
    after = PagesOf(*r.Pc);
    state = r.Program.State;
    mode = r.Program.Options.PositionMode;
    window_right = r.Pc->Console.WindowRight;
  });
  ASSERT_TRUE(after);
  // Column 3, row 2 of the grid: byte column 2, line 16.
  auto expected = NewMachine();
  const int row_bytes = 50;
  std::vector<uint8_t> row(row_bytes + 16);
  for (int r = 0; r < 50; ++r) {
    std::fill(row.begin(), row.end(), 0);
    std::copy_n(bytes.begin() + 4 + r * row_bytes, row_bytes, row.begin());
    WritePlanarRow(*expected, 100, static_cast<uint16_t>(16 + r), 16, row.data());
  }
  EXPECT_TRUE(*after == *PagesOf(*expected));
  EXPECT_EQ(mode, FreePlacement);
  EXPECT_FALSE(state.CornerShown);
  EXPECT_FALSE(state.Scrolled);
  EXPECT_EQ(state.PreviousPositionMode, BottomLeft);
  EXPECT_EQ(window_right, 80);
  // The old place is wiped before the status line; the reader's prompt follows.
  EXPECT_NE(run->Host.Transcript.find(
                cel + " 表示中...\r\n100 x 50 pixcel　　[SPACE]:確定／[ESC]:中断\r\n"),
            std::string::npos);
}

TEST(ViewerDel, GoesOnWhenTheFileIsGone) {
  ScratchDir dir;
  const std::string cel = dir.Write("PIC.CEL", StripedCel(100, 50));
  auto run = RunViewer({cel, "mono"}, "DEL 3", [&](ViewerRun&, int wait) {
    if (wait == 0) std::filesystem::remove(cel);
  });
  EXPECT_EQ(run->Code, 255);
  auto blank = std::make_unique<Pages>();
  EXPECT_TRUE(*PagesOf(*run->Pc) == *blank);
  EXPECT_EQ(run->Program.State.CurrentGroup, 3);
}

TEST(ViewerScroll, UpAndDownRotateTheCanvasOnlyWithTwoPage) {
  ScratchDir dir;
  const auto bytes = StripedCel(200, 800);
  const std::string cel = dir.Write("PIC.CEL", bytes);
  for (bool two_page : {false, true}) {
    std::vector<std::unique_ptr<Pages>> pages;
    std::vector<bool> scrolled;
    std::vector<std::string> arguments = {cel, "mono"};
    if (two_page) arguments.insert(arguments.begin(), "-P");
    RunViewer(arguments, "DOWN UP UP", [&](ViewerRun& r, int) {
      pages.push_back(PagesOf(*r.Pc));
      scrolled.push_back(r.Program.State.Scrolled);
      EXPECT_EQ(r.Pc->Display.AccessPage, 0);
      EXPECT_EQ(r.Pc->Display.DisplayPage, 0);
    });
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(*pages[1] == *pages[0], !two_page);
    EXPECT_TRUE(*pages[2] == *pages[0]);  // DOWN then UP
    EXPECT_EQ(*pages[3] == *pages[0], !two_page);
    EXPECT_FALSE(scrolled[0]);
    EXPECT_EQ(scrolled[3], two_page);
    if (two_page) {
      // One DOWN shows rows 100 to 499 on page 0.
      EXPECT_EQ(0, std::memcmp(pages[1]->Bytes[0][0], pages[0]->Bytes[0][0] + 8000, 24000));
      EXPECT_EQ(0, std::memcmp(pages[1]->Bytes[0][0] + 24000, pages[0]->Bytes[1][0], 8000));
    }
  }
}

}  // namespace
}  // namespace pavo::testing
