// Where the 640 x 400 screen goes in the window, the window's size and title,
// and the names of the screenshots taken with F12.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "common/records.h"
#include "host/front_end.h"

namespace pavo {

struct ViewRect {
  int X = 0, Y = 0, W = 0, H = 0;

  bool operator==(const ViewRect&) const = default;
};

// How the screen is laid out in the window.
struct ScreenLayout {
  ScreenAspect Aspect = ScreenAspect::SquarePixels;
  bool IntegerScale = false;
};

// The screen's size at scale 1: 640 x 400 with square pixels, 640 x 480 on
// the 4:3 monitor.
ViewRect ScreenShape(ScreenAspect aspect);

// Where the screen goes in a drawable area of the given size, centred, the
// rest black: the largest rectangle of the screen's shape that fits or, with
// integer scale, the largest whole multiple of the shape's size that fits
// (the fitting rectangle when not even one does).
ViewRect ScreenRect(int width, int height, const ScreenLayout& layout);

// The window's scale: the one asked for (0: 2), lowered to the largest that
// fits the usable area of the display (never below 1).
struct WindowScale {
  int Scale = 2;
  bool Lowered = false;  // the scale asked for did not fit
};
WindowScale ChooseWindowScale(int requested, int usable_width, int usable_height,
                              ScreenAspect aspect);

// What the title names: "PAVO", the CEL path, the palette in use (the KCF
// file's name, or "grey ramp" for "mono"), its group and brightness, and,
// once the program has ended, with which exit code. Path bytes that are not
// UTF-8 are read as Shift-JIS; control characters are shown (VisibleText).
struct TitleFacts {
  std::string_view CelPath;  // empty: none taken yet
  std::string_view KcfPath;  // empty: none chosen yet
  int Group = 0;
  Brightness Shown = Brightness::Full;  // the brightness the palette is shown at
  std::optional<int> EndedCode;         // the program's exit code, once it has ended
};
std::string WindowTitle(const TitleFacts& facts);

// pavo-YYYYMMDD-HHMMSS.png for the given local time; the second and later
// attempts at the same second add -2, -3...
std::string ScreenshotFileName(const std::tm& time, int attempt);

}  // namespace pavo
