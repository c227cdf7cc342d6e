// The real program in a real window: pavo runs under an X server of the
// test's own (no window manager), xdotool types into its window and
// ImageMagick's import grabs the window's pixels, which must be the headless
// screenshot of the same keys, scaled. Also: what follows the program's end,
// full screen, the scale, aspect and integer-scale options, the title and
// browsing the picture's folder. Skipped only where no X server can be
// started.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/picture_pairs.h"
#include "support/png_reader.h"
#include "support/test_machine.h"
#include "viewer/texts.h"
#include "viewer_fixtures.h"
#include "window/window_test_support.h"

// Last: Xlib's macros (None, Bool, Status...) must not meet the headers above.
#include <X11/Xlib.h>

namespace pavo::testing {
namespace {

constexpr int kScale = 2;
constexpr int kLongMs = 30000;  // no step of a sound run comes near this
constexpr char kWindowTitle[] = "^PAVO - PIC\\.CEL - PIC\\.KCF, group 0, 100%$";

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

struct Placement {
  int Width, Height;  // the window's
  int X, Y, W, H;     // the screen's rectangle in it; black around it
};

// Why the grab does not show the screenshot at the placement. Sampled at the
// centres of screen pixels, where the nearest pixel is never in doubt.
std::string PlacementMismatch(const RgbImage& grab, const DecodedPng& shot, const Placement& at) {
  if (!shot.Ok) return "no screenshot: " + shot.Error;
  if (grab.Width != at.Width || grab.Height != at.Height) {
    return "the window is " + std::to_string(grab.Width) + " x " + std::to_string(grab.Height);
  }
  for (int y = 0; y < grab.Height; ++y) {
    for (int x = 0; x < grab.Width; ++x) {
      const bool inside = x >= at.X && x < at.X + at.W && y >= at.Y && y < at.Y + at.H;
      if (!inside && grab.At(x, y) != 0) {
        return "not black at " + std::to_string(x) + ", " + std::to_string(y);
      }
    }
  }
  for (int sy = 0; sy < shot.Height; sy += 3) {
    for (int sx = 0; sx < shot.Width; sx += 3) {
      const int x = at.X + static_cast<int>((sx + 0.5) * at.W / shot.Width);
      const int y = at.Y + static_cast<int>((sy + 0.5) * at.H / shot.Height);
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
    const PavoRun run = RunPavo(
        {"--display=headless", "--keys=" + keys, "--screenshot=" + shot, "PIC.CEL", "PIC.KCF"},
        {.Directory = dir_.Path().string(), .TimeoutMs = kLongMs});
    EXPECT_EQ(run.ExitCode, 0) << keys << run.Err;
    return ReadPng(Path(shot));
  }

  // Starts the program in a window with the host options on the files, and
  // returns the window's id once it shows (0: none).
  unsigned long StartInWindow(const std::vector<std::string>& options = {},
                              const std::vector<std::string>& files = {"PIC.CEL", "PIC.KCF"}) {
    std::vector<std::string> args = {"--display=window", "--scale=" + std::to_string(kScale),
                                     "--screenshot=window.png"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), files.begin(), files.end());
    pavo_ = std::make_unique<PavoProcess>(args, PavoRunOptions{.Directory = dir_.Path().string(),
                                                               .Display = x_.Display(),
                                                               .TimeoutMs = kLongMs});
    return FindWindow("^PAVO - ");
  }

  // The window whose title matches the pattern, once it shows (0: none).
  unsigned long FindWindow(const std::string& pattern) {
    // A search can die of an X error when a window it looks at goes away
    // under it (a short-lived window of the toolkit's), and on a loaded
    // machine the server can refuse a new client for a moment: search again
    // then.
    PavoRun found;
    for (int attempt = 0; attempt < 5; ++attempt) {
      found = Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", pattern});
      if (found.ExitCode == 0) break;
      const bool refused = found.Err.find("Can't open display") != std::string::npos;
      if (!refused && found.Err.find("X Error") == std::string::npos) break;
      if (refused) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (found.ExitCode != 0) {
      pavo_->Pump(0);
      ADD_FAILURE() << "no window titled " << pattern << ": " << found.Err << pavo_->Err();
      return 0;
    }
    const unsigned long id = std::stoul(found.Out);
    Tool({"xdotool", "windowfocus", "--sync", std::to_string(id)});
    return id;
  }

  // The window's title, as UTF-8.
  std::string Title(unsigned long id) {
    std::string name = Tool({"xdotool", "getwindowname", std::to_string(id)}).Out;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }

  // Waits until the title is the one given; the last title when it never is.
  std::string WaitForTitle(unsigned long id, const std::string& title) {
    std::string now;
    for (const long long end = NowMs() + kLongMs; NowMs() < end; SleepMs(50)) {
      now = Title(id);
      if (now == title) break;
    }
    return now;
  }

  // Grabs the window until it shows the screenshot at the placement; the
  // last mismatch when it never does.
  std::string WaitUntilPlaced(unsigned long id, const DecodedPng& shot, const Placement& at) {
    std::string why;
    for (const long long end = NowMs() + kLongMs; NowMs() < end; SleepMs(100)) {
      why = PlacementMismatch(Grab(id), shot, at);
      if (why.empty()) break;
    }
    return why;
  }

  PavoRun Tool(const std::vector<std::string>& argv) {
    return RunTool(argv, x_.Display(), kLongMs);
  }

  RgbImage Grab(unsigned long id) {
    const std::string file = Path("grab.ppm");
    std::filesystem::remove(file);
    const PavoRun run =
        Tool({"import", "-window", std::to_string(id), "-depth", "8", "ppm:" + file});
    grab_error_ = run.Err;
    return ReadPpm(file);
  }

  // Grabs the window until it shows the screenshot; the last mismatch when
  // it never does.
  std::string WaitUntilShows(unsigned long id, const DecodedPng& shot) {
    std::string why;
    for (const long long end = NowMs() + kLongMs; NowMs() < end; SleepMs(100)) {
      why = Mismatch(Grab(id), shot);
      if (why == "no grab") why += ": " + grab_error_;
      if (why.empty()) return why;
    }
    return why;
  }

  void Type(const std::string& keysym) { Tool({"xdotool", "key", keysym}); }

  // The window run's transcript so far.
  std::string Transcript() {
    pavo_->Pump(0);
    return pavo_->Out();
  }

  bool WaitForTranscript(const std::string& text) { return pavo_->WaitFor(text, kLongMs); }

  XvfbServer x_;
  ScratchDir dir_;
  std::unique_ptr<PavoProcess> pavo_;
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
  EXPECT_EQ(Title(id), "PAVO - PIC.CEL - PIC.KCF, group 0, 100%");
  EXPECT_EQ(WaitUntilShows(id, loaded), "");
  // The title follows the palette keys.
  Type("3");
  EXPECT_EQ(WaitUntilShows(id, group3), "");
  EXPECT_EQ(Title(id), "PAVO - PIC.CEL - PIC.KCF, group 3, 100%");
  Type("Insert");
  EXPECT_EQ(WaitUntilShows(id, half), "");
  EXPECT_EQ(Title(id), "PAVO - PIC.CEL - PIC.KCF, group 3, 50%");
  Type("Return");
  EXPECT_EQ(WaitUntilShows(id, moved), "");
  // ROLL DOWN, then ROLL UP: the function-key line comes back at the end only
  // when Page Down reached the program as ROLL UP.
  Type("Prior");
  Type("Next");
  SleepMs(300);
  EXPECT_EQ(Mismatch(Grab(id), moved), "");
  // TAB leaves the picture: the window stays, saying so, until a key.
  Type("Tab");
  const std::string ended_title =
      "PAVO - PIC.CEL - PIC.KCF, group 3, 100% - ended, exit code 0: press a key to close";
  EXPECT_EQ(WaitForTitle(id, ended_title), ended_title);
  EXPECT_EQ(Mismatch(Grab(id), ended), "");
  EXPECT_TRUE(pavo_->Pump(200)) << "the window did not wait for a key";
  Type("space");
  const PavoRun window_run = pavo_->Finish();
  EXPECT_EQ(window_run.ExitCode, 0) << window_run.Err;

  const DecodedPng shot = ReadPng(Path("window.png"));
  ASSERT_TRUE(shot.Ok) << shot.Error;
  EXPECT_EQ(shot.Width, ended.Width);
  EXPECT_EQ(shot.Height, ended.Height);
  EXPECT_TRUE(shot.Indices == ended.Indices && shot.Palette == ended.Palette)
      << "the window run's screenshot differs from the script's";
  EXPECT_EQ(window_run.Err, "");
}

TEST_F(WindowXvfb, LetterboxF12ScreenshotHelpCursorAndClosingAsStop) {
  const DecodedPng loaded = Headless("ROLLDOWN TAB", "loaded.png");
  ASSERT_TRUE(loaded.Ok);
  const unsigned long id = StartInWindow();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(WaitUntilShows(id, loaded), "");

  // Resized, the window keeps the screen's shape; the screenshot stays 640 x 400.
  Tool({"xdotool", "windowsize", std::to_string(id), "900", "900"});
  EXPECT_EQ(WaitUntilPlaced(id, loaded, {900, 900, 0, 169, 900, 562}), "");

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
  for (const long long end = NowMs() + kLongMs; NowMs() < end; SleepMs(100)) {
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
  const PavoRun window_run = pavo_->Finish();
  EXPECT_EQ(window_run.ExitCode, 255) << window_run.Err;
  const std::string& ending = window_run.Out;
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

  pavo_->Signal(SIGTERM);
  const PavoRun window_run = pavo_->Finish();
  EXPECT_EQ(window_run.ExitCode, 255) << window_run.Err;
  const std::string& ending = window_run.Out;
  EXPECT_EQ(ending.substr(ending.size() - 3), "^C\n");
}

TEST_F(WindowXvfb, EndingsThatLeaveTheScreenWaitForAKeyTheOthersCloseAtOnce) {
  dir_.Write("WIDE.CEL", StripedCel(648, 8));
  struct Case {
    const char* Name;
    std::vector<std::string> Options;
    std::vector<std::string> Files;
    const char* Key;  // typed in the window (xdotool's name), or none
    int Code;
    const char* EndedTitle;  // nullptr: the window closes at once
    // The transcript's end, on standard output while the ended window waits.
    std::string_view LastWords = {};
  };
  const Case cases[] = {
      {"Esc",
       {},
       {"PIC.CEL", "PIC.KCF"},
       "Escape",
       0,
       "PAVO - PIC.CEL - PIC.KCF, group 0, 50% - ended, exit code 0: press a key to close",
       "pixcel"},
      // Messages after graphics mode: the palette cannot be read, the
      // picture is too wide.
      {"NoPalette",
       {},
       {"PIC.CEL", "NONE.KCF"},
       nullptr,
       1,
       "PAVO - PIC.CEL - NONE.KCF, group 0, 100% - ended, exit code 1: press a key to close",
       texts::kKcfNotFound},
      {"TooWide",
       {},
       {"WIDE.CEL", "mono"},
       nullptr,
       1,
       "PAVO - WIDE.CEL - grey ramp, group 0, 100% - ended, exit code 1: press a key to close",
       texts::kCelTooLarge},
      {"Bs", {}, {"PIC.CEL", "PIC.KCF"}, "BackSpace", 0, nullptr},
      {"CloseAtEnd", {"--close-at-end"}, {"PIC.CEL", "PIC.KCF"}, "Tab", 0, nullptr},
      {"KeysOnlyFromTheScript", {"--keys=3 ESC"}, {"PIC.CEL", "PIC.KCF"}, nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args = {"--display=window"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    args.insert(args.end(), c.Files.begin(), c.Files.end());
    pavo_ = std::make_unique<PavoProcess>(args, PavoRunOptions{.Directory = dir_.Path().string(),
                                                               .Display = x_.Display(),
                                                               .TimeoutMs = kLongMs});
    if (c.Key != nullptr) {
      ASSERT_NE(FindWindow("^PAVO - "), 0u);
      Type(c.Key);
    }
    if (c.EndedTitle != nullptr) {
      const unsigned long id = FindWindow(" - ended, exit code ");
      ASSERT_NE(id, 0u);
      EXPECT_EQ(Title(id), c.EndedTitle);
      EXPECT_TRUE(pavo_->Pump(200)) << "the window did not wait";
      EXPECT_NE(pavo_->Out().find(std::string(c.LastWords) + "\n"), std::string::npos)
          << pavo_->Out();
      // Closing the window lets it go as a key does; the exit code stays
      // the program's.
      ASSERT_TRUE(RequestClose(x_.Display(), id));
    }
    const PavoRun run = pavo_->Finish();
    EXPECT_EQ(run.ExitCode, c.Code) << run.Err;
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Err, "");
  }
}

TEST_F(WindowXvfb, FullScreenWithoutAWindowManagerCoversTheDisplay) {
  // The test's X server is 1600 x 1200 and runs no window manager.
  const DecodedPng loaded = Headless("ROLLDOWN TAB", "loaded.png");
  ASSERT_TRUE(loaded.Ok);
  const unsigned long id = StartInWindow({"--fullscreen"});
  ASSERT_NE(id, 0u);
  const Placement full{1600, 1200, 0, 100, 1600, 1000};
  EXPECT_EQ(WaitUntilPlaced(id, loaded, full), "");
  const std::string geometry = Tool({"xdotool", "getwindowgeometry", std::to_string(id)}).Out;
  EXPECT_NE(geometry.find("Position: 0,0"), std::string::npos) << geometry;
  // F11 twice: the window of scale 2, then full screen again, each drawn
  // right at once.
  Type("F11");
  EXPECT_EQ(WaitUntilPlaced(id, loaded, {1280, 800, 0, 0, 1280, 800}), "");
  Type("F11");
  EXPECT_EQ(WaitUntilPlaced(id, loaded, full), "");
  Type("BackSpace");
  const PavoRun run = pavo_->Finish();
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
}

TEST_F(WindowXvfb, AScaleTooLargeForTheDisplayAspectAndIntegerScale) {
  const DecodedPng loaded = Headless("ROLLDOWN TAB", "loaded.png");
  ASSERT_TRUE(loaded.Ok);
  // On a 1600 x 1200 display the 4:3 screen (640 x 480 at scale 1) fits
  // twice.
  const unsigned long id = StartInWindow({"--scale=16", "--aspect=4:3", "--integer-scale"});
  ASSERT_NE(id, 0u);
  EXPECT_EQ(WaitUntilPlaced(id, loaded, {1280, 960, 0, 0, 1280, 960}), "");
  Tool({"xdotool", "windowsize", std::to_string(id), "900", "900"});
  EXPECT_EQ(WaitUntilPlaced(id, loaded, {900, 900, 130, 210, 640, 480}), "");
  Type("BackSpace");
  const PavoRun run = pavo_->Finish();
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "pavo: --scale=16 does not fit the display (1600 x 1200); scale 2\n");
}

TEST_F(WindowXvfb, TheTitleAndBrowsingThePicturesFolder) {
  // In byte order: PIC.CEL, ROSE_表.CEL (a Shift-JIS name), WIDE.CEL.
  const std::string rose = "ROSE_\x95\x5C.CEL";
  dir_.Write(rose, StripedCel(96, 64));
  dir_.Write("WIDE.CEL", StripedCel(648, 8));
  const unsigned long id = StartInWindow({}, {"-1", "PIC.CEL", "PIC.KCF"});
  ASSERT_NE(id, 0u);
  Type("ctrl+Next");
  const std::string rose_title = "PAVO - ROSE_表.CEL - PIC.KCF, group 0, 100%";
  EXPECT_EQ(WaitForTitle(id, rose_title), rose_title);
  // There is none before the first: the run goes on.
  Type("ctrl+Prior");
  Type("ctrl+Prior");
  EXPECT_EQ(WaitForTitle(id, "PAVO - PIC.CEL - PIC.KCF, group 0, 100%"),
            "PAVO - PIC.CEL - PIC.KCF, group 0, 100%");
  // The last run ends with the program's message: its exit code is the
  // process's.
  Type("ctrl+Next");
  Type("ctrl+Next");
  const std::string wide =
      "PAVO - WIDE.CEL - PIC.KCF, group 0, 100% - ended, exit code 1: press a key to close";
  EXPECT_EQ(WaitForTitle(id, wide), wide);
  Type("x");
  const PavoRun run = pavo_->Finish();
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  // Each run has the same arguments but the picture.
  const std::string statuses[] = {"PIC.CEL 読み込み中  96 x 64 pixcel",
                                  rose + " 読み込み中  96 x 64 pixcel",
                                  "WIDE.CEL 読み込み中  648 x 8 pixcel"};
  for (const std::string& status : statuses) {
    EXPECT_NE(run.Out.find(status), std::string::npos) << status;
  }
  EXPECT_EQ(run.Err, "pavo: no *.CEL before PIC.CEL in its directory\n");
}

// Browsing a folder of pairs that pavo-convert wrote, with no palette named:
// each picture the window goes on to is shown in its own palette, as the
// headless run shows it with that palette named, and one without its own
// in the palette the search finds.
TEST_F(WindowXvfb, BrowsingShowsEachPictureInItsOwnPalette) {
  std::filesystem::remove(Path("PIC.CEL"));
  std::filesystem::remove(Path("PIC.KCF"));
  const PavoRun made = MakePicturePairs(dir_);
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  const std::vector<PicturePair>& pairs = PicturePairs();
  const unsigned long id = StartInWindow({}, {pairs[0].Picture});
  ASSERT_NE(id, 0u);
  std::string err = "pavo: palette: A1.KCF (first *.KCF beside the picture)\n";
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    const PicturePair& pair = pairs[i];
    const std::string shot = "pair" + std::to_string(i) + ".png";
    const PavoRun headless = RunPavo({"--display=headless", "--keys=ROLLDOWN TAB",
                                      "--screenshot=" + shot, pair.Picture, pair.Palette},
                                     {.Directory = dir_.Path().string(), .TimeoutMs = kLongMs});
    ASSERT_EQ(headless.ExitCode, 0) << headless.Err;
    Type("ctrl+Next");
    const std::string title = "PAVO - " + pair.Picture + " - " + pair.Palette + ", group 0, 100%";
    EXPECT_EQ(WaitForTitle(id, title), title);
    EXPECT_EQ(WaitUntilShows(id, ReadPng(Path(shot))), "") << pair.Picture;
    err += "pavo: palette: " + pair.Palette + " (" +
           (pair.Own ? "own palette" : "first *.KCF beside the picture") + ")\n";
  }
  Type("BackSpace");
  const PavoRun run = pavo_->Finish();
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, err);
}

// auto on a terminal: the window where one opens, else the terminal itself.
TEST_F(WindowXvfb, AutoOnATerminalPrefersTheWindow) {
  PavoRunOptions options{.Directory = dir_.Path().string(),
                         .Display = x_.Display(),
                         .Environment = {{"TERM", "xterm-256color"}},
                         .Terminal = true,
                         .TimeoutMs = kLongMs,
                         .OutputOnTerminal = true};
  pavo_ = std::make_unique<PavoProcess>(std::vector<std::string>{"PIC.CEL", "PIC.KCF"}, options);
  EXPECT_NE(FindWindow("^PAVO - "), 0u);
  pavo_->Signal(SIGTERM);
  const PavoRun in_window = pavo_->Finish();
  EXPECT_EQ(in_window.ExitCode, 255) << in_window.Err;
  EXPECT_EQ(in_window.Out.find("\x1B[?1049h"), std::string::npos);

  options.Display = ":999999";  // no server there
  const PavoRun in_terminal = RunPavo({"--keys=TAB", "PIC.CEL", "PIC.KCF"}, options);
  EXPECT_EQ(in_terminal.ExitCode, 0) << in_terminal.Err;
  EXPECT_NE(in_terminal.Out.find("\x1B[?1049h"), std::string::npos);
}

TEST(WindowNone, TheMessageNamesTheDisplayAndAutoRunsHeadlessSilently) {
  ScratchDir dir;
  dir.Write("PIC.CEL", StripedCel(16, 16));
  // A display no server listens on.
  int number = 990;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
  const std::string display = ":" + std::to_string(number);
  const PavoRun refused = RunPavo({"--display=window", "PIC.CEL"},
                                  {.Directory = dir.Path().string(), .Display = display});
  EXPECT_EQ(refused.ExitCode, 2);
  EXPECT_EQ(refused.Err, "pavo: no window can be opened here: DISPLAY=" + display +
                             ": cannot open display \"" + display + "\"; use --display=headless\n");
  const PavoRun headless = RunPavo({"--keys=TAB", "PIC.CEL", "mono"},
                                   {.Directory = dir.Path().string(), .Display = display});
  EXPECT_EQ(headless.ExitCode, 0);
  EXPECT_EQ(headless.Err, "");
  EXPECT_NE(headless.Out.find("PIC.CEL 読み込み中"), std::string::npos);
}

// The display lost under the running program: the X server killed, the
// program's connection killed by another client (xdotool windowkill), its
// window destroyed by another client (xdotool windowclose). Each time the
// program says so in one line, writes the screenshot of what it showed and
// ends with exit code 70.
TEST_F(WindowXvfb, LosingTheDisplayWritesTheScreenshotAndExits70) {
  const DecodedPng loaded = Headless("ROLLDOWN TAB", "loaded.png");
  ASSERT_TRUE(loaded.Ok);
  for (const std::string how : {"windowclose", "windowkill", "the server killed"}) {
    SCOPED_TRACE(how);
    std::filesystem::remove(Path("window.png"));
    const unsigned long id = StartInWindow();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(WaitUntilShows(id, loaded), "");
    if (how == "the server killed") {
      x_.Kill();
    } else {
      Tool({"xdotool", how, std::to_string(id)});
    }
    const PavoRun run = pavo_->Finish();
    EXPECT_EQ(run.ExitCode, 70);
    const std::string& err = run.Err;
    EXPECT_EQ(err.find("pavo: the display was lost ("), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const DecodedPng shot = ReadPng(Path("window.png"));
    ASSERT_TRUE(shot.Ok) << shot.Error;
    EXPECT_EQ(shot.Indices, loaded.Indices);
    EXPECT_EQ(shot.Palette, loaded.Palette);
  }
}

// A Wayland compositor of the test's own: Debian's weston, drawing into the
// test's X server (its x11 backend: its headless one has no seat, under
// which SDL's video itself crashes), with its socket in a runtime directory
// of the test's own.
class WestonServer {
 public:
  WestonServer(const std::string& x_display, const std::filesystem::path& runtime)
      : runtime_(runtime) {
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    server_ = std::make_unique<PavoProcess>(
        std::vector<std::string>{"--backend=x11-backend.so", "--socket=" + std::string(kSocket),
                                 "--width=1400", "--height=1000", "--idle-time=0"},
        PavoRunOptions{.Program = "weston",
                       .Display = x_display,
                       .Environment = {{"XDG_RUNTIME_DIR", runtime_.string()}},
                       .DiscardErr = true,
                       .TimeoutMs = 3000});
    for (const long long end = NowMs() + 15000; NowMs() < end; SleepMs(50)) {
      if (std::filesystem::exists(runtime_ / kSocket)) return;
      if (!server_->Pump(0)) break;  // it ended
    }
    why_ = "weston did not start (is Debian's weston installed?)";
  }
  ~WestonServer() { Kill(); }
  WestonServer(const WestonServer&) = delete;
  WestonServer& operator=(const WestonServer&) = delete;

  bool Running() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  // What a client needs to find it.
  std::vector<std::pair<std::string, std::string>> Environment() const {
    return {{"WAYLAND_DISPLAY", kSocket}, {"XDG_RUNTIME_DIR", runtime_.string()}};
  }
  // Ends the compositor at once, as a crash of it would.
  void Kill() {
    if (killed_) return;
    killed_ = true;
    server_->Signal(SIGKILL);
    server_->Finish();
  }

 private:
  static constexpr char kSocket[] = "pavo-test-wayland";
  std::filesystem::path runtime_;
  std::unique_ptr<PavoProcess> server_;
  std::string why_;
  bool killed_ = false;
};

// The Wayland compositor killed under the running program: as with the X
// server, one line, the screenshot of what it showed, exit code 70.
TEST_F(WindowXvfb, LosingTheWaylandCompositorWritesTheScreenshotAndExits70) {
  const DecodedPng loaded = Headless("ROLLDOWN TAB", "loaded.png");
  ASSERT_TRUE(loaded.Ok);
  WestonServer weston(x_.Display(), dir_.Path() / "runtime");
  if (!weston.Running()) GTEST_SKIP() << weston.Why();
  pavo_ = std::make_unique<PavoProcess>(
      std::vector<std::string>{"--display=window", "--screenshot=window.png", "PIC.CEL", "PIC.KCF"},
      PavoRunOptions{.Directory = dir_.Path().string(),
                     .Environment = weston.Environment(),
                     .TimeoutMs = kLongMs});
  // Drawn and waiting for a key: the process has gone quiet.
  ASSERT_TRUE(WaitForTranscript("pixcel\n")) << pavo_->Err();
  for (const long long end = NowMs() + kLongMs; NowMs() < end;) {
    const long long before = WakeUps(pavo_->Pid());
    SleepMs(300);
    if (WakeUps(pavo_->Pid()) - before <= 1) break;
  }
  weston.Kill();
  const PavoRun run = pavo_->Finish();
  EXPECT_EQ(run.ExitCode, 70) << run.Err;
  EXPECT_EQ(run.Err,
            "pavo: the display was lost (the connection to the Wayland compositor ended)\n");
  const DecodedPng shot = ReadPng(Path("window.png"));
  ASSERT_TRUE(shot.Ok) << shot.Error;
  EXPECT_EQ(shot.Indices, loaded.Indices);
  EXPECT_EQ(shot.Palette, loaded.Palette);
}

}  // namespace
}  // namespace pavo::testing
