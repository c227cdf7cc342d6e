// The real program in a real window: pavo runs under an X server of the
// test's own, xdotool types into its window and ImageMagick's import grabs the
// window's pixels, which must be the headless screenshot of the same keys,
// scaled. Skipped only where no X server can be started.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/png_reader.h"
#include "support/test_machine.h"
#include "viewer_fixtures.h"
#include "window_support.h"

// Last: Xlib's macros (None, Bool, Status...) must not meet the headers above.
#include <X11/Xlib.h>

namespace pavo::testing {
namespace {

constexpr int kScale = 2;
constexpr int kLongMs = 30000;  // no step of a sound run comes near this
constexpr char kWindowTitle[] = "^PAVO - PIC\\.CEL$";

// How often the process has gone to sleep and woken, over all its threads.
long long WakeUps(pid_t pid) {
  long long total = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
    std::istringstream status(ReadWholeFile((task.path() / "status").string()));
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:")) total += std::stoll(line.substr(24));
    }
  }
  return total;
}

// Asks the window to close, as a window manager's close button does
// (WM_DELETE_WINDOW). Xlib is loaded here so that the test binary needs no
// link to it.
bool RequestClose(const std::string& display_name, unsigned long window) {
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (xlib == nullptr) return false;
  auto open = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(xlib, "XOpenDisplay"));
  auto intern = reinterpret_cast<decltype(&XInternAtom)>(dlsym(xlib, "XInternAtom"));
  auto send = reinterpret_cast<decltype(&XSendEvent)>(dlsym(xlib, "XSendEvent"));
  auto flush = reinterpret_cast<decltype(&XFlush)>(dlsym(xlib, "XFlush"));
  auto close = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(xlib, "XCloseDisplay"));
  bool sent = false;
  if (open != nullptr && intern != nullptr && send != nullptr && flush != nullptr &&
      close != nullptr) {
    if (Display* display = open(display_name.c_str())) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = intern(display, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(intern(display, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      sent = send(display, window, False, NoEventMask, &event) != 0;
      flush(display);
      close(display);
    }
  }
  dlclose(xlib);
  return sent;
}

// Why the grabbed window does not show the screenshot scaled by kScale, or
// empty when it does. Pixels that differ only inside one text cell are the
// text cursor, which the screenshot never shows.
std::string Mismatch(const RgbImage& grab, const DecodedPng& shot) {
  if (!shot.Ok) return "no screenshot: " + shot.Error;
  if (!grab.Ok()) return "no grab";
  if (grab.Width != shot.Width * kScale || grab.Height != shot.Height * kScale) {
    return "the window is " + std::to_string(grab.Width) + " x " + std::to_string(grab.Height);
  }
  int left = grab.Width, top = grab.Height, right = -1, bottom = -1;
  std::string first;
  for (int y = 0; y < grab.Height; ++y) {
    for (int x = 0; x < grab.Width; ++x) {
      const auto c = shot.Colour(x / kScale, y / kScale);
      const uint32_t expected = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
      if (grab.At(x, y) == expected) continue;
      if (first.empty()) {
        char text[96];
        std::snprintf(text, sizeof text, "first at (%d, %d): %06X, not %06X", x, y, grab.At(x, y),
                      expected);
        first = text;
      }
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  const bool one_cell =
      left / (8 * kScale) == right / (8 * kScale) && top / (16 * kScale) == bottom / (16 * kScale);
  return one_cell ? std::string() : "pixels differ, " + first;
}

// Why the grab of a window resized to 900 x 900 does not show the screenshot
// letterboxed: 900 x 562 at line 169, black above and below. Sampled at the
// centres of screen pixels, where the nearest pixel is never in doubt.
std::string LetterboxMismatch(const RgbImage& grab, const DecodedPng& shot) {
  constexpr int kTop = 169, kHeight = 562, kWidth = 900;
  if (grab.Width != kWidth || grab.Height != kWidth) {
    return "the window is " + std::to_string(grab.Width) + " x " + std::to_string(grab.Height);
  }
  for (int y = 0; y < grab.Height; ++y) {
    if (y >= kTop && y < kTop + kHeight) continue;
    for (int x = 0; x < grab.Width; ++x) {
      if (grab.At(x, y) != 0) return "no black band at line " + std::to_string(y);
    }
  }
  for (int sy = 0; sy < shot.Height; sy += 3) {
    for (int sx = 0; sx < shot.Width; sx += 3) {
      const int x = static_cast<int>((sx + 0.5) * kWidth / shot.Width);
      const int y = kTop + static_cast<int>((sy + 0.5) * kHeight / shot.Height);
      const auto c = shot.Colour(sx, sy);
      if (grab.At(x, y) != (uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2])) {
        return "screen pixel " + std::to_string(sx) + ", " + std::to_string(sy) + " differs";
      }
    }
  }
  return {};
}

class WindowXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (x_.Display().empty()) GTEST_SKIP() << "no X server can be started here: " << x_.Why();
    dir_.Write("PIC.CEL", StripedCel(96, 64));
    dir_.Write("PIC.KCF", KcfBytes());
  }

  std::string Path(const std::string& name) const { return dir_ / name; }

  // The screenshot of a headless run of the same picture with the key script.
  DecodedPng Headless(const std::string& keys, const std::string& shot) {
    ChildProcess run({PAVO_BINARY, "--display=headless", "--keys=" + keys, "--screenshot=" + shot,
                      "PIC.CEL", "PIC.KCF"},
                     "", dir_.Path().string(), Path("headless.out"), Path("headless.err"));
    EXPECT_EQ(run.Wait(kLongMs), 0) << keys;
    return ReadPng(Path(shot));
  }

  // Starts the program in a window and returns the window's id (0: none).
  unsigned long StartInWindow() {
    pavo_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{PAVO_BINARY, "--display=window",
                                 "--scale=" + std::to_string(kScale), "--screenshot=window.png",
                                 "PIC.CEL", "PIC.KCF"},
        x_.Display(), dir_.Path().string(), Path("window.out"), Path("window.err"));
    const ToolRun found =
        Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", kWindowTitle});
    if (found.ExitCode != 0) {
      ADD_FAILURE() << "no window titled " << kWindowTitle << ": " << found.Err
                    << ReadWholeFile(Path("window.err"));
      return 0;
    }
    const unsigned long id = std::stoul(found.Out);
    Tool({"xdotool", "windowfocus", "--sync", std::to_string(id)});
    return id;
  }

  ToolRun Tool(const std::vector<std::string>& argv) {
    return RunTool(argv, x_.Display(), dir_.Path().string(), kLongMs);
  }

  RgbImage Grab(unsigned long id) {
    const std::string file = Path("grab.ppm");
    std::filesystem::remove(file);
    const ToolRun run =
        Tool({"import", "-window", std::to_string(id), "-depth", "8", "ppm:" + file});
    grab_error_ = run.Err;
    return ReadPpm(file);
  }

  // Grabs the window until it shows the screenshot; the last mismatch when
  // it never does.
  std::string WaitUntilShows(unsigned long id, const DecodedPng& shot) {
    std::string why;
    for (const long long end = MonotonicMs() + kLongMs; MonotonicMs() < end; SleepMs(100)) {
      why = Mismatch(Grab(id), shot);
      if (why == "no grab") why += ": " + grab_error_;
      if (why.empty()) return why;
    }
    return why;
  }

  void Type(const std::string& keysym) { Tool({"xdotool", "key", keysym}); }

  std::string Transcript() const { return ReadWholeFile(Path("window.out")); }

  // Waits until the transcript holds the text.
  bool WaitForTranscript(const std::string& text) {
    for (const long long end = MonotonicMs() + kLongMs; MonotonicMs() < end; SleepMs(50)) {
      if (Transcript().find(text) != std::string::npos) return true;
    }
    return false;
  }

  XvfbServer x_;
  ScratchDir dir_;
  std::unique_ptr<ChildProcess> pavo_;
  std::string grab_error_;
};

TEST_F(WindowXvfb, KeysTypedInTheWindowShowWhatTheScriptShows) {
  // What the screen shows after each step: the headless run of the keys so
  // far, ended by ROLL DOWN and an end key that changes nothing shown.
  const DecodedPng loaded = Headless("ROLLDOWN TAB", "loaded.png");
  const DecodedPng group3 = Headless("3 ROLLDOWN TAB", "group3.png");
  const DecodedPng half = Headless("3 INS ROLLDOWN ESC", "half.png");
  const DecodedPng moved = Headless("3 INS RET ROLLDOWN ESC", "moved.png");
  const DecodedPng ended = Headless("3 INS RET ROLLDOWN ROLLUP TAB", "ended.png");
  ASSERT_TRUE(loaded.Ok && group3.Ok && half.Ok && moved.Ok && ended.Ok);

  const unsigned long id = StartInWindow();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(WaitUntilShows(id, loaded), "");
  Type("3");
  EXPECT_EQ(WaitUntilShows(id, group3), "");
  Type("Insert");
  EXPECT_EQ(WaitUntilShows(id, half), "");
  Type("Return");
  EXPECT_EQ(WaitUntilShows(id, moved), "");
  // ROLL DOWN, then ROLL UP: the function-key line comes back at the end only
  // when Page Down reached the program as ROLL UP.
  Type("Prior");
  Type("Next");
  SleepMs(300);
  EXPECT_EQ(Mismatch(Grab(id), moved), "");
  Type("Tab");
  EXPECT_EQ(pavo_->Wait(kLongMs), 0) << ReadWholeFile(Path("window.err"));

  const DecodedPng shot = ReadPng(Path("window.png"));
  ASSERT_TRUE(shot.Ok) << shot.Error;
  EXPECT_EQ(shot.Width, ended.Width);
  EXPECT_EQ(shot.Height, ended.Height);
  EXPECT_TRUE(shot.Indices == ended.Indices && shot.Palette == ended.Palette)
      << "the window run's screenshot differs from the script's";
  EXPECT_EQ(ReadWholeFile(Path("window.err")), "");
}

TEST_F(WindowXvfb, LetterboxF12ScreenshotHelpCursorAndClosingAsStop) {
  const DecodedPng loaded = Headless("ROLLDOWN TAB", "loaded.png");
  ASSERT_TRUE(loaded.Ok);
  const unsigned long id = StartInWindow();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(WaitUntilShows(id, loaded), "");

  // Resized, the window keeps the screen's shape; the screenshot stays 640 x 400.
  Tool({"xdotool", "windowsize", std::to_string(id), "900", "900"});
  std::string letterbox;
  for (const long long end = MonotonicMs() + kLongMs; MonotonicMs() < end; SleepMs(100)) {
    letterbox = LetterboxMismatch(Grab(id), loaded);
    if (letterbox.empty()) break;
  }
  EXPECT_EQ(letterbox, "");

  Type("F12");
  ASSERT_TRUE(WaitForTranscript(".png\n"));
  // The notice stands on a line of its own after the status line.
  const std::string transcript = Transcript();
  const size_t notice = transcript.find("pixcel\npavo: screenshot written to pavo-");
  ASSERT_NE(notice, std::string::npos) << transcript;
  const size_t name = transcript.find("pavo-", notice + 7);
  const std::string file = transcript.substr(name, transcript.find('\n', name) - name);
  const DecodedPng shot = ReadPng(Path(file));
  ASSERT_TRUE(shot.Ok) << shot.Error;
  EXPECT_EQ(shot.Indices, loaded.Indices);
  EXPECT_EQ(shot.Palette, loaded.Palette);

  Type("End");
  EXPECT_TRUE(WaitForTranscript("何かキーを押して下さい．．．"));
  EXPECT_NE(Transcript().find("<HELP>      : ヘルプ表示"), std::string::npos);
  EXPECT_NE(Transcript().find("*****  PIC.CEL : 96 x 64 pixcel  *****\n"), std::string::npos);

  // Free placement shows its steady block cursor on the first cell: reverse
  // video, so mostly white where the text screen is otherwise mostly black.
  Type("space");
  Type("Delete");
  EXPECT_TRUE(WaitForTranscript("[SPACE]:確定／[ESC]:中断"));
  int white_share = 0;
  for (const long long end = MonotonicMs() + kLongMs; MonotonicMs() < end; SleepMs(100)) {
    const RgbImage grab = Grab(id);
    if (grab.Width != 900) continue;
    int white = 0, all = 0;
    for (int y = 171; y < 190; ++y) {  // inside the first cell, 11 x 22 pixels at line 169
      for (int x = 1; x < 10; ++x, ++all) white += grab.At(x, y) == 0xFFFFFF;
    }
    white_share = 100 * white / all;
    if (white_share >= 60) break;
  }
  EXPECT_GE(white_share, 60) << "no block cursor on the first cell";

  ASSERT_TRUE(RequestClose(x_.Display(), id));
  EXPECT_EQ(pavo_->Wait(kLongMs), 255) << ReadWholeFile(Path("window.err"));
  const std::string ending = Transcript();
  EXPECT_EQ(ending.substr(ending.size() - 3), "^C\n");
}

// At a wait for a key, with the cursor hidden (the key command loop) or
// steady (free placement), the window sleeps until something happens: fewer
// than two wake-ups a second; a signal still ends the wait as STOP.
TEST_F(WindowXvfb, SleepsAtAKeyWaitAndASignalEndsIt) {
  constexpr int kQuietMs = 3000;
  const DecodedPng loaded = Headless("ROLLDOWN TAB", "loaded.png");
  ASSERT_TRUE(loaded.Ok);
  const unsigned long id = StartInWindow();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(WaitUntilShows(id, loaded), "");
  const auto wake_ups_while_left_alone = [this] {
    SleepMs(300);  // what the last step set off is over
    const long long before = WakeUps(pavo_->Pid());
    SleepMs(kQuietMs);
    return WakeUps(pavo_->Pid()) - before;
  };
  EXPECT_LT(wake_ups_while_left_alone(), 2 * kQuietMs / 1000) << "hidden cursor";
  Type("Delete");
  ASSERT_TRUE(WaitForTranscript("[SPACE]:確定／[ESC]:中断"));
  EXPECT_LT(wake_ups_while_left_alone(), 2 * kQuietMs / 1000) << "steady block cursor";

  ::kill(pavo_->Pid(), SIGTERM);
  EXPECT_EQ(pavo_->Wait(kLongMs), 255) << ReadWholeFile(Path("window.err"));
  const std::string ending = Transcript();
  EXPECT_EQ(ending.substr(ending.size() - 3), "^C\n");
}

}  // namespace
}  // namespace pavo::testing
