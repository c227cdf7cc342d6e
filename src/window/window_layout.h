// Where the 640 x 400 screen goes in the window, the window's size and title,
// and the names of the screenshots taken with F12.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace pavo {

struct ViewRect {
  int X = 0, Y = 0, W = 0, H = 0;

  bool operator==(const ViewRect&) const = default;
};

// The largest rectangle of the screen's 16:10 shape that fits in a drawable
// area of the given size, centred: the rest stays black (letterbox).
ViewRect LetterboxRect(int width, int height);

// The window's default scale: 2, or the largest factor that fits the usable
// area of the display when 2 does not (never below 1).
int DefaultWindowScale(int usable_width, int usable_height);

// "PAVO" and the CEL path the viewer took from its command line (none when
// empty); bytes that are not UTF-8 show as U+FFFD.
std::string WindowTitle(std::string_view cel_path);

// pavo-YYYYMMDD-HHMMSS.png for the given local time; the second and later
// attempts at the same second add -2, -3...
std::string ScreenshotFileName(const std::tm& time, int attempt);

}  // namespace pavo
