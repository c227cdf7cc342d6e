#include "window/window_layout.h"

#include <algorithm>
#include <cstdio>

#include "screen/frame.h"

namespace pavo {

namespace {

// An option word begins with "-", or with "/" when it is two characters long.
bool IsOptionWord(std::string_view argument) {
  if (argument.empty()) return false;
  return argument[0] == '-' || (argument[0] == '/' && argument.size() == 2);
}

// Length of the valid UTF-8 sequence at the start of text, 0 when there is none.
size_t Utf8SequenceLength(std::string_view text) {
  const auto lead = static_cast<uint8_t>(text[0]);
  size_t length = 0;
  uint32_t min = 0;
  uint32_t value = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, value = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if ((byte & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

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

std::string WindowTitle(const std::vector<std::string>& arguments) {
  std::string title = "PAVO";
  for (const std::string& argument : arguments) {
    if (IsOptionWord(argument)) continue;
    title += " - ";
    std::string_view rest = argument;
    while (!rest.empty()) {
      const size_t length = Utf8SequenceLength(rest);
      if (length == 0) {
        title += "\xEF\xBF\xBD";
        rest.remove_prefix(1);
      } else {
        title += rest.substr(0, length);
        rest.remove_prefix(length);
      }
    }
    break;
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
