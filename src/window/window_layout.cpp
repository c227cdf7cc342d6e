#include "window/window_layout.h"

#include <algorithm>
#include <cstdio>

#include "common/text_codec.h"
#include "screen/frame.h"

namespace pavo {

ViewRect LetterboxRect(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  ViewRect rect;
  if (width * kFrameHeight <= height * kFrameWidth) {
    rect.W = width;
    rect.H = width * kFrameHeight / kFrameWidth;
  } else {
    rect.H = height;
    rect.W = height * kFrameWidth / kFrameHeight;
  }
  rect.X = (width - rect.W) / 2;
  rect.Y = (height - rect.H) / 2;
  return rect;
}

int DefaultWindowScale(int usable_width, int usable_height) {
  const int fits = std::min(usable_width / kFrameWidth, usable_height / kFrameHeight);
  return std::clamp(fits, 1, 2);
}

std::string WindowTitle(std::string_view cel_path) {
  std::string title = "PAVO";
  if (cel_path.empty()) return title;
  title += " - ";
  while (!cel_path.empty()) {
    const Utf8Char utf8 = DecodeUtf8(cel_path);
    if (utf8.Status == Utf8Status::Valid) {
      title += cel_path.substr(0, utf8.Length);
      cel_path.remove_prefix(utf8.Length);
    } else {
      AppendUtf8(title, kReplacementCharacter);
      cel_path.remove_prefix(1);
    }
  }
  return title;
}

std::string ScreenshotFileName(const std::tm& time, int attempt) {
  char name[64];
  std::snprintf(name, sizeof name, "pavo-%04d%02d%02d-%02d%02d%02d", time.tm_year + 1900,
                time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  std::string result = name;
  if (attempt > 1) {
    result += '-';
    result += std::to_string(attempt);
  }
  result += ".png";
  return result;
}

}  // namespace pavo
