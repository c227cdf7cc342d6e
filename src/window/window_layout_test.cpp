// The window's layout: where the screen goes, the window's scale, the title
// and the screenshot names.
#include "window/window_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace pavo {
namespace {

// The four layouts pair each aspect with integer scale off and on.
constexpr ScreenLayout kFitting{ScreenAspect::SquarePixels, false};
constexpr ScreenLayout kWhole{ScreenAspect::SquarePixels, true};
constexpr ScreenLayout kTube{ScreenAspect::FourByThree, false};
constexpr ScreenLayout kWholeTube{ScreenAspect::FourByThree, true};

TEST(WindowLayout, TheScreenKeepsItsShapeCentred) {
  struct Case {
    int Width, Height;
    ScreenLayout Layout;
    ViewRect Expected;
  };
  // Odd remainders round down, so the spare pixel of black falls on the right or at the bottom:
  // 1279 - 640 leaves 639, and X is 319. In the 500 x 500 case no whole multiple fits, the height
  // becomes 500 * 400 / 640 = 312, and Y is 188 / 2 = 94. An area without a positive size gives
  // the empty rectangle.
  const Case cases[] = {
      {640, 400, kFitting, {0, 0, 640, 400}},
      {1280, 800, kFitting, {0, 0, 1280, 800}},
      {1920, 1080, kFitting, {96, 0, 1728, 1080}},
      {1000, 1000, kFitting, {0, 187, 1000, 625}},
      {641, 400, kFitting, {0, 0, 640, 400}},
      {320, 401, kFitting, {0, 100, 320, 200}},
      {0, 0, kFitting, {}},
      {-5, 100, kFitting, {}},
      // Whole multiples only, black around them.
      {1920, 1080, kWhole, {320, 140, 1280, 800}},
      {1279, 1000, kWhole, {319, 300, 640, 400}},
      {1600, 1000, kWhole, {160, 100, 1280, 800}},
      // Smaller than the screen: as large as fits after all.
      {500, 500, kWhole, {0, 94, 500, 312}},
      // The 4:3 monitor: 640 x 480, each pixel 1.2 times as tall as wide.
      {640, 480, kTube, {0, 0, 640, 480}},
      {1920, 1080, kTube, {240, 0, 1440, 1080}},
      {1000, 1000, kTube, {0, 125, 1000, 750}},
      {1920, 1080, kWholeTube, {320, 60, 1280, 960}},
      {1279, 959, kWholeTube, {319, 239, 640, 480}},
  };
  for (const Case& c : cases) {
    // The size and layout are streamed because the cases share one test and have no names of their
    // own to tell which failed.
    EXPECT_EQ(ScreenRect(c.Width, c.Height, c.Layout), c.Expected)
        << c.Width << " x " << c.Height << (c.Layout.IntegerScale ? " whole" : "")
        << (c.Layout.Aspect == ScreenAspect::FourByThree ? " 4:3" : "");
  }
}

TEST(WindowLayout, TheScaleAskedForIsLoweredToWhatFitsTheDisplay) {
  struct Case {
    int Requested, Width, Height;
    ScreenAspect Aspect;
    int Scale;
    bool Lowered;
  };
  constexpr ScreenAspect kSquare = ScreenAspect::SquarePixels;
  constexpr ScreenAspect k43 = ScreenAspect::FourByThree;
  // The scale is set by the tighter direction: 3840 x 2160 holds 6 screens across but 5 down, so
  // 16 becomes 5. The 4:3 shape is taller, so 1920 x 1200 holds only 1200 / 480 = 2 of it. Sizes
  // one pixel short, such as 1279 or 799, check that a scale that almost fits is refused.
  const Case cases[] = {
      // The default: 2, or less when 2 does not fit, without a notice.
      {0, 1920, 1080, kSquare, 2, false},
      {0, 1280, 800, kSquare, 2, false},
      {0, 1279, 1024, kSquare, 1, false},
      {0, 1280, 799, kSquare, 1, false},
      {0, 600, 300, kSquare, 1, false},
      {0, 1920, 1080, k43, 2, false},
      {0, 1920, 959, k43, 1, false},
      // Asked for: kept when it fits, else the largest that fits.
      {3, 3840, 2160, kSquare, 3, false},
      {16, 3840, 2160, kSquare, 5, true},
      {16, 1600, 1200, kSquare, 2, true},
      {2, 1600, 1200, kSquare, 2, false},
      {3, 1920, 1200, k43, 2, true},
      {4, 600, 300, kSquare, 1, true},
      {1, 600, 300, kSquare, 1, false},
  };
  for (const Case& c : cases) {
    const WindowScale got = ChooseWindowScale(c.Requested, c.Width, c.Height, c.Aspect);
    EXPECT_EQ(got.Scale, c.Scale) << c.Requested << " on " << c.Width << " x " << c.Height;
    EXPECT_EQ(got.Lowered, c.Lowered) << c.Requested << " on " << c.Width << " x " << c.Height;
  }
}

constexpr Brightness kFull = Brightness::Full;
constexpr Brightness kHalf = Brightness::Half;

// TitleFacts holds views, not copies, so the paths passed in must outlive the result. The string
// literals used here do.
TitleFacts Facts(std::string_view cel, std::string_view kcf = {}, int group = 0,
                 Brightness brightness = kFull, std::optional<int> ended = std::nullopt) {
  TitleFacts facts;
  facts.CelPath = cel;
  facts.KcfPath = kcf;
  facts.Group = group;
  facts.Shown = brightness;
  facts.EndedCode = ended;
  return facts;
}

TEST(WindowLayout, TitleNamesThePictureThePaletteInUseAndTheEnd) {
  struct Case {
    TitleFacts Facts;
    std::string Expected;
  };
  // Without a palette the group and brightness are left out too, but the exit code is still shown.
  // An exit code of 0 must appear as well, since what counts is that the optional is set, not its
  // value. The pals\B.CCB case shows that a backslash also ends the directory part.
  const Case cases[] = {
      {Facts(""), "PAVO"},
      {Facts("PIC.CEL"), "PAVO - PIC.CEL"},
      {Facts("/home/u/P.CEL", "/home/u/A.KCF"), "PAVO - /home/u/P.CEL - A.KCF, group 0, 100%"},
      {Facts("P.CEL", "pals\\B.CCB", 7, kHalf), "PAVO - P.CEL - B.CCB, group 7, 50%"},
      {Facts("P.CEL", "mono", 3), "PAVO - P.CEL - grey ramp, group 3, 100%"},
      {Facts("\xE7\xB5\xB5.CEL"), "PAVO - \xE7\xB5\xB5.CEL"},
      // Bytes that are no UTF-8 are Shift-JIS, as on the text screen.
      {Facts("ROSE_\x95\x5C.CEL", "\x8E\xCA.KCF"), "PAVO - ROSE_表.CEL - 写.KCF, group 0, 100%"},
      {Facts("A\xFF.CEL"), "PAVO - A\xEF\xBF\xBD.CEL"},
      {Facts("P.CEL", "P.KCF", 3, kHalf, 0),
       "PAVO - P.CEL - P.KCF, group 3, 50% - ended, exit code 0: press a key to close"},
      {Facts("P.CEL", "", 0, kFull, 1), "PAVO - P.CEL - ended, exit code 1: press a key to close"},
      // Control characters are shown, never sent on.
      {Facts("\x1B]0;owned\x07.CEL", "\x1B[2J.KCF"),
       "PAVO - ^[]0;owned^G.CEL - ^[[2J.KCF, group 0, 100%"},
      {Facts("a\nb\x7F\xC2\x9B.CEL"), "PAVO - a^Jb^?<U+009B>.CEL"},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowTitle(c.Facts), c.Expected);
}

// Single-digit fields check the zero padding, without which the names would vary in length and not
// sort by time.
TEST(WindowLayout, ScreenshotNamesCarryDateAndTime) {
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so 124 and 2 must come out as 2024 and 03.
  time.tm_year = 2024 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 9;
  time.tm_hour = 7;
  time.tm_min = 5;
  time.tm_sec = 3;
  // The first attempt has no suffix; numbering starts with -2 at the second.
  EXPECT_EQ(ScreenshotFileName(time, 1), "pavo-20240309-070503.png");
  EXPECT_EQ(ScreenshotFileName(time, 2), "pavo-20240309-070503-2.png");
}

}  // namespace
}  // namespace pavo
