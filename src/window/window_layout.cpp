/*
 * Works out, from the numbers and strings passed in, where the screen sits in the window, how
 * large the window opens, what its title says and what a screenshot is called. ScreenRect and
 * ChooseWindowScale both take their proportions from ScreenShape, so a change there reaches both.
 * Nothing is kept here between calls.
 */
#include "window/window_layout.h"

#include <algorithm>
#include <cstdio>

#include "common/text_codec.h"
#include "common/visible_text.h"
#include "platform/dos.h"
#include "screen/frame.h"
#include "viewer/texts.h"

namespace pavo {

namespace {

// The screen's height on the 4:3 monitor, at the screen's width.
constexpr int kTubeHeight = kFrameWidth * 3 / 4;  // 480

}  // namespace

ViewRect ScreenShape(ScreenAspect aspect) {
  return {0, 0, kFrameWidth, aspect == ScreenAspect::FourByThree ? kTubeHeight : kFrameHeight};
}

ViewRect ScreenRect(int width, int height, const ScreenLayout& layout) {
  if (width <= 0 || height <= 0) return {};
  const ViewRect shape = ScreenShape(layout.Aspect);
  ViewRect rect;
  const int whole = std::min(width / shape.W, height / shape.H);
  if (layout.IntegerScale && whole >= 1) {
    rect.W = shape.W * whole;
    rect.H = shape.H * whole;
  } else if (width * shape.H <= height * shape.W) {
    // Cross-multiplying compares the proportions without rounding: 900 x 900 with square pixels
    // gives 360000 <= 576000, so the width limits and the result is 900 x 562 at Y 169.
    rect.W = width;
    rect.H = width * shape.H / shape.W;
  } else {
    rect.H = height;
    rect.W = height * shape.W / shape.H;
  }
  rect.X = (width - rect.W) / 2;
  rect.Y = (height - rect.H) / 2;
  return rect;
}

WindowScale ChooseWindowScale(int requested, int usable_width, int usable_height,
                              ScreenAspect aspect) {
  const ViewRect shape = ScreenShape(aspect);
  const int fits = std::max(1, std::min(usable_width / shape.W, usable_height / shape.H));
  WindowScale choice;
  choice.Scale = std::min(requested > 0 ? requested : 2, fits);
  // A request of 0 never exceeds fits, so the default 2 cut to 1 is not reported as lowered.
  choice.Lowered = requested > fits;
  return choice;
}

std::string WindowTitle(const TitleFacts& facts) {
  std::string title = "PAVO";
  if (facts.CelPath.empty()) return title;
  title += " - " + HostTextToUtf8(VisibleText(facts.CelPath));
  // Group and brightness describe the palette, so they wait until one is chosen.
  if (!facts.KcfPath.empty()) {
    const std::string_view kcf = facts.KcfPath;
    title += " - ";
    title += kcf == texts::kMono
                 ? std::string("grey ramp")
                 : HostTextToUtf8(VisibleText(kcf.substr(SplitPath(kcf).Directory.size())));
    title += ", group " + std::to_string(facts.Group);
    title += facts.Shown == Brightness::Full ? ", 100%" : ", 50%";
  }
  // Tests for presence, not value: exit code 0 is announced too.
  if (facts.EndedCode) {
    title += " - ended, exit code " + std::to_string(*facts.EndedCode) + ": press a key to close";
  }
  return title;
}

std::string ScreenshotFileName(const std::tm& time, int attempt) {
  char name[64];
  // std::tm counts years from 1900 and months from 0; zero padding keeps the names in time order.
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
