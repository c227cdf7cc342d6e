// The terminal front end in real terminals, under an X server of the test's
// own: Debian's xterm as a VT340 (sixel), with TERM=xterm-256color and
// nothing else to say what it is, so that pavo must ask, and kitty (on Mesa's
// software OpenGL). ImageMagick's import grabs the terminal's window:
// the picture must be the screenshot scaled, kitty must never show the
// picture's cells empty while a key redraws it, xterm must show the sixel
// image in a window wider than 1000 pixels and in one with spare pixels
// below its cells, and Ctrl+Z must keep the picture where no shell takes the
// job. Skipped, with the reason, where a terminal or the X server cannot run.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/png_reader.h"
#include "support/scratch_dir.h"
#include "viewer_fixtures.h"
#include "window/window_test_support.h"

namespace pavo::testing {
namespace {

constexpr int kLongMs = 30000;

// Blocks of 40 x 40 pixels in the fifteen colours.
int Blocks(int x, int y) {
  return (x / 40 + y / 40) % 15 + 1;
}

bool OnPath(const std::string& program) {
  return RunPavo({"-c", "command -v " + program}, {.Program = "sh", .DiscardErr = true}).ExitCode ==
         0;
}

// A terminal on the test's X server running pavo on the fixture, and what
// is seen of it.
class RealTerminal {
 public:
  // terminal: the terminal's command up to the program it runs.
  RealTerminal(const std::vector<std::string>& terminal, const std::string& pavo_arguments) {
    dir_.Write("PIC.CEL", CelBytes(640, 400, Blocks));
    dir_.Write("PIC.KCF", KcfBytes());
    if (x_.Display().empty()) {
      why_ = x_.Why();
      return;
    }
    // TERM as over SSH; kitty's KITTY_WINDOW_ID stays (its answers to the
    // questions, on a busy machine, can come after the wait for them).
    const std::string script =
        "cd '" + dir_.Path().string() +
        "' && env TERM=xterm-256color '" PAVO_BINARY "' --display=terminal --verbose " +
        pavo_arguments + " PIC.CEL PIC.KCF 2>err.txt; echo $? >code; sleep 60";
    std::vector<std::string> argv(terminal.begin() + 1, terminal.end());
    argv.insert(argv.end(), {"sh", "-c", script});
    terminal_ = std::make_unique<PavoProcess>(
        argv, PavoRunOptions{.Program = terminal.front(),
                             .Display = x_.Display(),
                             .Environment = {{"LIBGL_ALWAYS_SOFTWARE", "1"}},
                             .DiscardErr = true,
                             .TimeoutMs = 3000});
    const PavoRun found =
        Tool({"xdotool", "search", "--sync", "--onlyvisible", "--class", terminal.front()});
    if (found.ExitCode != 0 || found.Out.empty()) {
      why_ = terminal.front() + " opened no window here";
      return;
    }
    window_ = std::stoul(found.Out.substr(0, found.Out.find('\n')));
    Tool({"xdotool", "mousemove", "--window", std::to_string(window_), "5", "5"});
  }
  ~RealTerminal() {
    if (terminal_ != nullptr) terminal_->Signal(SIGKILL);
  }

  const std::string& Why() const { return why_; }
  const ScratchDir& Dir() const { return dir_; }

  PavoRun Tool(const std::vector<std::string>& argv) {
    return RunTool(argv, x_.Display(), kLongMs);
  }
  void Key(const std::string& keysym) {
    Tool({"xdotool", "windowfocus", "--sync", std::to_string(window_)});
    Tool({"xdotool", "key", keysym});
  }
  void Resize(int width, int height) {
    Tool({"xdotool", "windowsize", "--sync", std::to_string(window_), std::to_string(width),
          std::to_string(height)});
  }
  RgbImage Grab() {
    const std::string file = dir_ / "grab.ppm";
    Tool({"import", "-window", std::to_string(window_), "-depth", "8", "ppm:" + file});
    return ReadPpm(file);
  }
  // pavo's exit code once it has ended, -1 before.
  int Code() const {
    const std::string code = ReadWholeFile(dir_ / "code");
    return code.empty() ? -1 : std::stoi(code);
  }

 private:
  ScratchDir dir_;
  XvfbServer x_;
  std::unique_ptr<PavoProcess> terminal_;
  unsigned long window_ = 0;
  std::string why_;
};

// Where the picture is in a grab: the box of the pixels that are not the
// terminal's black.
struct Box {
  int X = 0, Y = 0, W = 0, H = 0;
};

Box PictureBox(const RgbImage& grab) {
  int left = grab.Width, top = grab.Height, right = -1, bottom = -1;
  for (int y = 0; y < grab.Height; ++y) {
    for (int x = 0; x < grab.Width; ++x) {
      if (grab.At(x, y) == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// How many of the blocks' centres in the upper part of the screen (the
// function-key line apart) differ from the screenshot's colour in the
// picture's box by more than the tolerance.
int BlocksAmiss(const RgbImage& grab, const Box& box, const DecodedPng& shot, int tolerance) {
  if (!shot.Ok || box.W == 0) return -1;
  int amiss = 0;
  for (int by = 20; by < 360; by += 40) {
    for (int bx = 20; bx < 640; bx += 40) {
      const auto expected = shot.Colour(bx, by);
      const uint32_t got = grab.At(box.X + bx * box.W / 640, box.Y + by * box.H / 400);
      const int channels[3] = {static_cast<int>(got >> 16 & 255), static_cast<int>(got >> 8 & 255),
                               static_cast<int>(got & 255)};
      for (int c = 0; c < 3; ++c) {
        if (std::abs(channels[c] - expected[c]) > tolerance) {
          ++amiss;
          break;
        }
      }
    }
  }
  return amiss;
}

// The screen at the first key wait, as a headless run shows it.
DecodedPng HeadlessShot(const ScratchDir& dir) {
  RunPavo({"--display=headless", "--keys=TAB", "--screenshot=base.png", "PIC.CEL", "PIC.KCF"},
          {.Directory = dir.Path().string()});
  return ReadPng(dir / "base.png");
}

// Grabs until the picture shows, at most a while; the last grab.
RgbImage GrabPicture(RealTerminal& terminal, const DecodedPng& shot, int tolerance) {
  RgbImage grab;
  for (int attempt = 0; attempt < 60; ++attempt) {
    grab = terminal.Grab();
    if (grab.Ok() && BlocksAmiss(grab, PictureBox(grab), shot, tolerance) == 0) return grab;
    SleepMs(250);
  }
  return grab;
}

#define SKIP_WITHOUT(program) \
  if (!OnPath(program)) GTEST_SKIP() << program " is not installed (tools/install-deps.sh test)"

TEST(RealTerminal, KittyShowsTheScreenAndNeverAnEmptyPicture) {
  SKIP_WITHOUT("kitty");
  RealTerminal kitty({"kitty", "--config=NONE", "-o", "initial_window_width=1000", "-o",
                      "initial_window_height=700", "-o", "remember_window_size=no"},
                     "");
  if (!kitty.Why().empty()) GTEST_SKIP() << kitty.Why();
  const DecodedPng shot = HeadlessShot(kitty.Dir());
  RgbImage grab = GrabPicture(kitty, shot, 2);
  const Box box = PictureBox(grab);
  ASSERT_EQ(BlocksAmiss(grab, box, shot, 2), 0) << ReadWholeFile(kitty.Dir() / "err.txt");
  // Palette group 3 redraws every pixel: every grab meanwhile shows a whole
  // picture, the old one or the new.
  kitty.Key("3");
  int empty = 0;
  for (int i = 0; i < 40; ++i) {
    const RgbImage during = kitty.Grab();
    const Box seen = PictureBox(during);
    if (seen.W < box.W * 9 / 10 || seen.H < box.H * 9 / 10) ++empty;
  }
  EXPECT_EQ(empty, 0);
  kitty.Key("Tab");
  for (int i = 0; i < 100 && kitty.Code() < 0; ++i) SleepMs(100);
  EXPECT_EQ(kitty.Code(), 0) << ReadWholeFile(kitty.Dir() / "err.txt");
  EXPECT_NE(ReadWholeFile(kitty.Dir() / "err.txt").find(" as kitty ("), std::string::npos)
      << ReadWholeFile(kitty.Dir() / "err.txt");
}

struct XtermCase {
  const char* Name;
  int Width, Height;  // the window resized to, 0 for as opened
};

class RealXterm : public ::testing::TestWithParam<XtermCase> {};

// Sixel in xterm, its limit 1000 x 1000 pixels: the picture shows in a
// window wider than that, and in one whose cells leave spare pixels below.
TEST_P(RealXterm, ShowsTheSixelPicture) {
  SKIP_WITHOUT("xterm");
  const XtermCase& c = GetParam();
  RealTerminal xterm(
      {"xterm", "-ti", "vt340", "-bg", "black", "-fg", "white", "-geometry", "180x50", "-xrm",
       "XTerm*numColorRegisters: 256", "-xrm", "XTerm*sixelScrolling: true", "-e"},
      "");
  if (!xterm.Why().empty()) GTEST_SKIP() << xterm.Why();
  if (c.Width > 0) xterm.Resize(c.Width, c.Height);
  const DecodedPng shot = HeadlessShot(xterm.Dir());
  const RgbImage grab = GrabPicture(xterm, shot, 8);
  const Box box = PictureBox(grab);
  EXPECT_EQ(BlocksAmiss(grab, box, shot, 8), 0) << ReadWholeFile(xterm.Dir() / "err.txt");
  EXPECT_LE(box.W, 1000);
  // Its top row is there: nothing scrolled away.
  EXPECT_LT(box.Y, grab.Height / 2);
  xterm.Key("Tab");
  for (int i = 0; i < 100 && xterm.Code() < 0; ++i) SleepMs(100);
  EXPECT_EQ(xterm.Code(), 0) << ReadWholeFile(xterm.Dir() / "err.txt");
  EXPECT_NE(ReadWholeFile(xterm.Dir() / "err.txt").find(" as sixel (the terminal's device"),
            std::string::npos)
      << "[" << ReadWholeFile(xterm.Dir() / "err.txt") << "] code " << xterm.Code();
}

INSTANTIATE_TEST_SUITE_P(Windows, RealXterm,
                         ::testing::Values(XtermCase{"WiderThanItsLimit", 0, 0},
                                           XtermCase{"SparePixelsBelowTheCells", 900, 611}),
                         [](const ::testing::TestParamInfo<XtermCase>& test) {
                           return std::string(test.param.Name);
                         });

// `xterm -e pavo`: no shell takes the job, so Ctrl+Z leaves the picture.
TEST(RealTerminal, CtrlZUnderXtermKeepsThePicture) {
  SKIP_WITHOUT("xterm");
  RealTerminal xterm(
      {"xterm", "-fa", "DejaVu Sans Mono", "-fs", "10", "-ti", "vt340", "-bg", "black", "-fg",
       "white", "-geometry", "100x32", "-xrm", "XTerm*numColorRegisters: 256", "-e"},
      "");
  if (!xterm.Why().empty()) GTEST_SKIP() << xterm.Why();
  const DecodedPng shot = HeadlessShot(xterm.Dir());
  const RgbImage before = GrabPicture(xterm, shot, 8);
  ASSERT_EQ(BlocksAmiss(before, PictureBox(before), shot, 8), 0);
  xterm.Key("ctrl+z");
  SleepMs(500);
  const RgbImage after = xterm.Grab();
  EXPECT_EQ(BlocksAmiss(after, PictureBox(after), shot, 8), 0);
  xterm.Key("Tab");
  for (int i = 0; i < 100 && xterm.Code() < 0; ++i) SleepMs(100);
  EXPECT_EQ(xterm.Code(), 0);
}

}  // namespace
}  // namespace pavo::testing
