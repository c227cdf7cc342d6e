// The window host in-process, on an X server of the test's own: when the
// window opens, the order of scripted and typed keys, the keys that stay with
// the host, STOP, what follows the program's end and the pictures picked in
// the window. Key presses and drops are SDL events put in SDL's queue.
#include "window/window_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "screen/frame.h"
#include "support/png_reader.h"
#include "support/test_machine.h"
#include "viewer/viewer.h"
#include "window/window_layout.h"
#include "window/window_test_support.h"

namespace pavo::testing {
namespace {

// One X server for every test of this process: SDL's video, once started,
// stays connected to it.
const XvfbServer& SharedServer() {
  static XvfbServer server;
  return server;
}

void PushKey(SDL_Keycode key, uint16_t modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  event.key.keysym.mod = modifiers;
  event.key.state = SDL_PRESSED;
  SDL_PushEvent(&event);
}

void PushText(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  SDL_strlcpy(event.text.text, text, sizeof event.text.text);
  SDL_PushEvent(&event);
}

void PushWindowClose() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&event);
}

void PushDrop(const std::string& path) {
  SDL_Event event{};
  event.type = SDL_DROPFILE;
  event.drop.file = SDL_strdup(path.c_str());
  SDL_PushEvent(&event);
}

// Runs an action on SDL's timer thread after a delay, as a user who acts
// while the host waits.
class Later {
 public:
  Later(uint32_t delay_ms, std::function<void()> action) : action_(std::move(action)) {
    id_ = SDL_AddTimer(delay_ms, &Later::Fire, this);
  }
  ~Later() { SDL_RemoveTimer(id_); }
  Later(const Later&) = delete;
  Later& operator=(const Later&) = delete;

 private:
  static uint32_t Fire(uint32_t, void* self) {
    static_cast<Later*>(self)->action_();
    return 0;
  }
  std::function<void()> action_;
  SDL_TimerID id_ = 0;
};

int KeyEventsQueued() {
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
}

class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SharedServer().Display().empty()) {
      GTEST_SKIP() << "no X server can be started here: " << SharedServer().Why();
    }
    ::setenv("DISPLAY", SharedServer().Display().c_str(), 1);
    std::string why;
    ASSERT_TRUE(WindowVideoAvailable(why)) << why;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    auto recording = std::make_unique<RecordingHost>();
    inner_ = recording.get();
    viewer_.CelPath = "PIC.CEL";
    host_ = std::make_unique<WindowHost>(std::move(recording), Options());
    machine_ = NewMachine();
    machine_->Host = host_.get();
  }

  WindowOptions Options() {
    WindowOptions options;
    options.Choices.Scale = 1;
    options.ScreenshotDirectory = dir_.Path().string();
    options.Program = &viewer_;
    options.Notice = [this](std::string_view text) { notices_ += text; };
    return options;
  }

  // A host of other options in place of the first.
  void Reopen(const WindowOptions& options) {
    host_.reset();
    auto recording = std::make_unique<RecordingHost>();
    inner_ = recording.get();
    host_ = std::make_unique<WindowHost>(std::move(recording), options);
    machine_->Host = host_.get();
  }

  void EnterGraphics() {
    machine_->Graphics.GraphicsOn = true;
    host_->GraphicsModeChanged(*machine_);
  }

  std::vector<uint8_t> TakeQueue() { return ReadTypedKeys(*machine_); }

  ScratchDir dir_;
  Viewer viewer_;  // the viewer's records, for the title and the pictures beside
  RecordingHost* inner_ = nullptr;
  std::string notices_;
  std::unique_ptr<WindowHost> host_;
  std::unique_ptr<Machine> machine_;
};

TEST_F(WindowHostTest, OpensOnlyWhenGraphicsModeIsEntered) {
  host_->ConsoleOutput(*machine_, "banner\r\n");
  host_->GraphicsModeChanged(*machine_);  // graphics still off
  EXPECT_FALSE(host_->WindowOpen());
  // A wait before graphics mode is the inner host's alone.
  inner_->KeyGroups = {{'7'}};
  host_->WaitForKey(*machine_);
  EXPECT_EQ(TakeQueue(), std::vector<uint8_t>{'7'});
  host_->WaitForKey(*machine_);
  EXPECT_TRUE(TakeQueue().empty());
  EXPECT_FALSE(host_->WindowOpen());

  EnterGraphics();
  EXPECT_TRUE(host_->WindowOpen());
  EXPECT_EQ(inner_->GraphicsModeChanges, 2);
  machine_->Graphics.GraphicsOn = false;
  host_->GraphicsModeChanged(*machine_);  // leaving graphics mode keeps the window
  EXPECT_TRUE(host_->WindowOpen());
  host_->Close();
  EXPECT_FALSE(host_->WindowOpen());
  EXPECT_EQ(inner_->Transcript, "banner\r\n");
}

TEST_F(WindowHostTest, ShowsTheComposedFrameWithTheFunctionKeyLine) {
  // The power-on console shows the function-key line and a blinking
  // underline cursor in the first cell.
  ASSERT_TRUE(machine_->Console.FunctionKeyLine);
  machine_->Palette[0] = {0, 0, 9};
  machine_->Console.Cells[2][4].Ch = U'K';
  EnterGraphics();
  const std::string& display = SharedServer().Display();
  const PavoRun found = RunTool(
      {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^PAVO - PIC\\.CEL$"}, display);
  ASSERT_EQ(found.ExitCode, 0) << found.Err;
  const std::string grab_file = dir_ / "grab.ppm";
  RunTool({"import", "-window", std::to_string(std::stoul(found.Out)), "-depth", "8",
           "ppm:" + grab_file},
          display);
  const RgbImage grab = ReadPpm(grab_file);
  ASSERT_EQ(grab.Width, kFrameWidth);
  ASSERT_EQ(grab.Height, kFrameHeight);

  auto frame = std::make_unique<Frame>();
  ComposeFrame(*machine_, *frame);
  int differing_outside_cursor = 0, bottom_row_white = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint8_t* rgb = frame->Rgb[frame->Pixels[y][x]];
      const uint32_t expected = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
      const bool cursor = x < 8 && y >= 14 && y < 16;
      if (grab.At(x, y) != expected && !cursor) ++differing_outside_cursor;
      if (y >= 384 && grab.At(x, y) == 0xFFFFFF) ++bottom_row_white;
    }
  }
  EXPECT_EQ(differing_outside_cursor, 0);
  // Ten reverse-video fields of six cells, less their labels.
  EXPECT_GT(bottom_row_white, 10 * 6 * 8 * 16 / 2);
}

TEST_F(WindowHostTest, ScriptKeysComeFirstThenTheUsersOnce) {
  EnterGraphics();
  inner_->KeyGroups = {{'1'}, {0, 0x38}};
  PushKey(SDLK_2);  // a digit key types through its text
  PushText("2");
  PushKey(SDLK_KP_3);  // a keypad digit types on its key, not again as text
  PushText("3");
  PushKey(SDLK_INSERT);
  PushKey(SDLK_F11);  // the host's keys never reach the program
  PushKey(SDLK_F11);
  PushKey(SDLK_LSHIFT);
  PushText("x");
  PushKey(SDLK_END);

  host_->WaitForKey(*machine_);
  EXPECT_EQ(TakeQueue(), std::vector<uint8_t>{'1'});
  host_->PollKeys(*machine_);  // the user's keys wait for the script's end
  EXPECT_TRUE(TakeQueue().empty());
  host_->WaitForKey(*machine_);
  EXPECT_EQ(TakeQueue(), (std::vector<uint8_t>{0, 0x38}));
  host_->WaitForKey(*machine_);
  EXPECT_EQ(TakeQueue(), (std::vector<uint8_t>{'2', '3', 0, 0x38, 'x', 0, 0x3F}));
  EXPECT_FALSE(StopPending(*machine_));

  // Once the script is used up, a poll hands over what was typed.
  PushKey(SDLK_PAGEDOWN);
  host_->PollKeys(*machine_);
  EXPECT_EQ(TakeQueue(), (std::vector<uint8_t>{0, 0x36}));
  host_->PollKeys(*machine_);
  EXPECT_TRUE(TakeQueue().empty());
}

TEST_F(WindowHostTest, StopComesFromItsKeysAndFromClosingTheWindow) {
  EnterGraphics();
  struct Case {
    const char* Name;
    std::function<void()> Press;
  };
  const Case cases[] = {
      {"Ctrl+C", [] { PushKey(SDLK_c, KMOD_LCTRL); }},
      {"Pause", [] { PushKey(SDLK_PAUSE); }},
      {"quit",
       [] {
         SDL_Event event{};
         event.type = SDL_QUIT;
         SDL_PushEvent(&event);
       }},
      {"close", [] { PushWindowClose(); }},
  };
  for (const Case& c : cases) {
    c.Press();
    host_->WaitForKey(*machine_);
    EXPECT_TRUE(StopPending(*machine_)) << c.Name;
    EXPECT_TRUE(machine_->Console.KeyQueue.empty()) << c.Name;
    // The program's next key read acts on it (and so takes it back).
    EXPECT_EQ(RunUntilExit([this] { ReadKeyByte(*machine_); }), 255) << c.Name;
  }
}

TEST_F(WindowHostTest, F12WritesTheScreenAndSaysSoOnALineOfItsOwn) {
  // Names of this second and the next few already taken by links that lead
  // nowhere: F12 takes the next free name, never their place.
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> links;
  for (int second = 0; second < 5; ++second) {
    const std::time_t then = now + second;
    std::tm local{};
    localtime_r(&then, &local);
    links.push_back(dir_ / ScreenshotFileName(local, 1));
    std::filesystem::create_symlink("nowhere", links.back());
  }
  EnterGraphics();
  machine_->Palette[0] = {15, 0, 8};
  machine_->Console.Cells[0][0].Ch = U'A';
  host_->ConsoleOutput(*machine_, "PIC.CEL 96 x 64 pixcel");
  PushKey(SDLK_F12);
  PushKey(SDLK_F12);
  PushKey(SDLK_RETURN);
  host_->WaitForKey(*machine_);
  EXPECT_EQ(TakeQueue(), std::vector<uint8_t>{13});

  // Two notices, the first after a line end, each naming a file of its own.
  const std::string prefix = "pavo: screenshot written to ";
  ASSERT_EQ(notices_.substr(0, 2), "\r\n");
  std::vector<std::string> paths;
  for (size_t at = 2; at < notices_.size();) {
    const size_t end = notices_.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << notices_;
    ASSERT_EQ(notices_.substr(at, prefix.size()), prefix) << notices_;
    paths.push_back(notices_.substr(at + prefix.size(), end - at - prefix.size()));
    at = end + 2;
  }
  ASSERT_EQ(paths.size(), 2u) << notices_;
  EXPECT_NE(paths[0], paths[1]);
  for (const std::string& path : paths) {
    EXPECT_EQ(std::filesystem::path(path).parent_path(), dir_.Path()) << path;
    EXPECT_EQ(std::filesystem::path(path).filename().string().substr(0, 5), "pavo-") << path;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
  EXPECT_EQ(inner_->Transcript, "PIC.CEL 96 x 64 pixcel");
  for (const std::string& link : links) {
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
  }

  auto frame = std::make_unique<Frame>();
  ComposeFrame(*machine_, *frame);
  const DecodedPng png = ReadPng(paths[0]);
  ASSERT_TRUE(png.Ok) << png.Error;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint8_t* rgb = frame->Rgb[frame->Pixels[y][x]];
      ASSERT_EQ(png.Colour(x, y), (std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]}))
          << x << ", " << y;
    }
  }
  EXPECT_EQ(png.Colour(639, 399), (std::array<uint8_t, 3>{255, 0, 136}));
}

TEST_F(WindowHostTest, AnEndingThatLeavesTheScreenWaitsForAKeyOrTheClose) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0) << SDL_GetError();
  constexpr uint32_t kUserMs = 200;
  struct Case {
    const char* Name;
    ProgramEnding Ending;
    bool CloseAtEnd = false;
    bool ScriptGiven = false;
    bool ScriptUsedUp = false;
    bool Waits = false;
  };
  const Case cases[] = {
      {"Esc", {0, true}, false, false, false, true},
      {"AMessage", {1, true}, false, false, false, true},
      {"TheUsersKeysAfterTheScript", {0, true}, false, true, true, true},
      {"Bs", {0, false}},
      {"Stop", {255, false, true}},
      {"CloseAtEnd", {0, true}, true},
      {"KeysOnlyFromTheScript", {0, true}, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WindowOptions options = Options();
    options.Choices.CloseAtEnd = c.CloseAtEnd;
    options.ScriptGiven = c.ScriptGiven;
    Reopen(options);
    EnterGraphics();
    if (c.ScriptUsedUp) {
      PushText("1");
      host_->WaitForKey(*machine_);
      EXPECT_EQ(TakeQueue(), std::vector<uint8_t>{'1'});
    }
    // Keys that let nothing go: Shift alone, a key held from before, the
    // text of a key.
    PushKey(SDLK_LSHIFT);
    SDL_Event held{};
    held.type = SDL_KEYDOWN;
    held.key.keysym.sym = SDLK_ESCAPE;
    held.key.repeat = 1;
    SDL_PushEvent(&held);
    PushText("x");
    {
      const uint64_t start = SDL_GetTicks64();
      Later user(kUserMs, [] { PushKey(SDLK_a); });
      EXPECT_EQ(host_->ProgramEnded(*machine_, c.Ending), "");
      EXPECT_FALSE(host_->WindowOpen());
      if (c.Waits) {
        EXPECT_GE(SDL_GetTicks64() - start, kUserMs);
        EXPECT_EQ(KeyEventsQueued(), 0);
      } else {
        // Closed at once: the keys were never looked at.
        EXPECT_GE(KeyEventsQueued(), 2);
      }
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EXPECT_FALSE(StopPending(*machine_));
  }

  // Closing the window lets it go, and so does a signal's STOP from the
  // terminal, which the exit code does not take.
  const std::function<void()> releases[] = {
      [] { PushWindowClose(); },
      [this] { PressStop(*machine_); },
  };
  for (const auto& release : releases) {
    Reopen(Options());
    EnterGraphics();
    Later user(kUserMs, release);
    EXPECT_EQ(host_->ProgramEnded(*machine_, {0, true}), "");
    EXPECT_FALSE(host_->WindowOpen());
    EXPECT_FALSE(StopPending(*machine_));
  }
  // A STOP that came before the wait ends the run as STOP, at once.
  Reopen(Options());
  EnterGraphics();
  PressStop(*machine_);
  EXPECT_EQ(host_->ProgramEnded(*machine_, {0, true}), "");
  EXPECT_FALSE(host_->WindowOpen());
  EXPECT_TRUE(StopPending(*machine_));
}

TEST_F(WindowHostTest, PicturesPickedInTheWindowEndTheRunAndFollowInTheSearchsOrder) {
  for (const char* name : {"B.cel", "C.CEL", "a.CEL", "d.txt", ".e.CEL"}) dir_.Write(name, {0});
  viewer_.CelPath = dir_ / "C.CEL";
  EnterGraphics();

  // Ctrl+Page Down: the next in byte order; the run ends at its key wait with
  // exit code 0, and a key typed after the pick waits for the next run.
  PushKey(SDLK_PAGEDOWN, KMOD_LCTRL);
  PushText("5");
  EXPECT_EQ(RunUntilExit([this] { host_->WaitForKey(*machine_); }), 0);
  EXPECT_TRUE(TakeQueue().empty());
  EXPECT_EQ(host_->ProgramEnded(*machine_, {0, true}), dir_ / "a.CEL");
  ASSERT_TRUE(host_->WindowOpen());

  viewer_.CelPath = dir_ / "a.CEL";
  host_->WaitForKey(*machine_);
  EXPECT_EQ(TakeQueue(), std::vector<uint8_t>{'5'});
  // Past the last there is none; picked twice, the second goes on from the
  // first.
  PushKey(SDLK_PAGEDOWN, KMOD_RCTRL);
  PushText("6");
  host_->WaitForKey(*machine_);
  EXPECT_EQ(TakeQueue(), std::vector<uint8_t>{'6'});
  PushKey(SDLK_PAGEUP, KMOD_LCTRL);
  PushKey(SDLK_PAGEUP, KMOD_LCTRL);
  EXPECT_EQ(RunUntilExit([this] { host_->WaitForKey(*machine_); }), 0);
  EXPECT_EQ(host_->ProgramEnded(*machine_, {0, true}), dir_ / "B.cel");

  // A dropped file: a CEL picture is the next; anything else is not.
  viewer_.CelPath = dir_ / "B.cel";
  PushDrop(dir_ / "d.txt");
  PushText("7");
  host_->WaitForKey(*machine_);
  EXPECT_EQ(TakeQueue(), std::vector<uint8_t>{'7'});
  PushDrop("/elsewhere/PIC.cel");
  EXPECT_EQ(RunUntilExit([this] { host_->WaitForKey(*machine_); }), 0);
  EXPECT_EQ(host_->ProgramEnded(*machine_, {0, true}), "/elsewhere/PIC.cel");

  // After the end the window waits, and a pick starts the next run too.
  viewer_.CelPath = dir_ / "B.cel";
  PushKey(SDLK_PAGEDOWN, KMOD_LCTRL);
  EXPECT_EQ(host_->ProgramEnded(*machine_, {1, true}), dir_ / "C.CEL");
  EXPECT_TRUE(host_->WindowOpen());

  // STOP after a pick ends the process all the same.
  viewer_.CelPath = dir_ / "C.CEL";
  PushKey(SDLK_PAGEUP, KMOD_LCTRL);
  PushKey(SDLK_PAUSE);
  EXPECT_EQ(RunUntilExit([this] { host_->WaitForKey(*machine_); }), 0);
  EXPECT_EQ(host_->ProgramEnded(*machine_, {0, true}), "");
  EXPECT_FALSE(host_->WindowOpen());
}

}  // namespace
}  // namespace pavo::testing
