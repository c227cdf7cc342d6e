// The window's layout: letterbox, default scale, title and screenshot names.
#include "window/window_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace pavo {
namespace {

TEST(WindowLayout, LetterboxKeepsTheScreensShapeCentred) {
  struct Case {
    int Width, Height;
    ViewRect Expected;
  };
  const Case cases[] = {
      {640, 400, {0, 0, 640, 400}},
      {1280, 800, {0, 0, 1280, 800}},
      {1920, 1080, {96, 0, 1728, 1080}},
      {1000, 1000, {0, 187, 1000, 625}},
      {641, 400, {0, 0, 640, 400}},
      {320, 401, {0, 100, 320, 200}},
      {0, 0, {}},
      {-5, 100, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LetterboxRect(c.Width, c.Height), c.Expected) << c.Width << " x " << c.Height;
  }
}

TEST(WindowLayout, DefaultScaleIsTwoUnlessItDoesNotFit) {
  struct Case {
    int Width, Height, Expected;
  };
  const Case cases[] = {{1920, 1080, 2}, {3840, 2160, 2}, {1280, 800, 2},
                        {1279, 1024, 1}, {1280, 799, 1},  {600, 300, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultWindowScale(c.Width, c.Height), c.Expected) << c.Width << " x " << c.Height;
  }
}

TEST(WindowLayout, TitleNamesTheCelPath) {
  struct Case {
    std::string CelPath;
    std::string Expected;
  };
  const Case cases[] = {
      {"", "PAVO"},
      {"PIC.CEL", "PAVO - PIC.CEL"},
      {"/home/u/P.CEL", "PAVO - /home/u/P.CEL"},
      {"\xE7\xB5\xB5.CEL", "PAVO - \xE7\xB5\xB5.CEL"},
      // Shift-JIS bytes are no UTF-8.
      {"\x8A\x47.CEL", "PAVO - \xEF\xBF\xBD\x47.CEL"},
      {"A\xC3", "PAVO - A\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowTitle(c.CelPath), c.Expected);
}

TEST(WindowLayout, ScreenshotNamesCarryDateAndTime) {
  std::tm time{};
  time.tm_year = 2024 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 9;
  time.tm_hour = 7;
  time.tm_min = 5;
  time.tm_sec = 3;
  EXPECT_EQ(ScreenshotFileName(time, 1), "pavo-20240309-070503.png");
  EXPECT_EQ(ScreenshotFileName(time, 2), "pavo-20240309-070503-2.png");
}

}  // namespace
}  // namespace pavo
