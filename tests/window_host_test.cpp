// The window host in-process, on an X server of the test's own: when the
// window opens, the order of scripted and typed keys, the keys that stay with
// the host, and STOP. Key presses are SDL events put in SDL's queue.
#include "host/window_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/frame.h"
#include "support/png_reader.h"
#include "support/test_machine.h"
#include "window_support.h"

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

class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SharedServer().display().empty()) {
      GTEST_SKIP() << "no X server can be started here: " << SharedServer().why();
    }
    ::setenv("DISPLAY", SharedServer().display().c_str(), 1);
    std::string why;
    ASSERT_TRUE(WindowVideoAvailable(why)) << why;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    auto recording = std::make_unique<RecordingHost>();
    inner = recording.get();
    WindowOptions options;
    options.scale = 1;
    options.screenshot_directory = dir.path().string();
    options.notice = [this](std::string_view text) { notices += text; };
    host = std::make_unique<WindowHost>(std::move(recording), std::move(options));
    machine = NewMachine();
    machine->host = host.get();
    machine->dos.arguments = {"-5", "PIC.CEL"};
  }

  void EnterGraphics() {
    machine->graphics.graphics_on = true;
    host->GraphicsModeChanged(*machine);
  }

  std::vector<uint8_t> TakeQueue() {
    std::vector<uint8_t> keys(machine->console.key_queue.begin(), machine->console.key_queue.end());
    machine->console.key_queue.clear();
    return keys;
  }

  ScratchDir dir;
  RecordingHost* inner = nullptr;
  std::string notices;
  std::unique_ptr<WindowHost> host;
  std::unique_ptr<Machine> machine;
};

TEST_F(WindowHostTest, OpensOnlyWhenGraphicsModeIsEntered) {
  host->ConsoleOutput(*machine, "banner\r\n");
  host->GraphicsModeChanged(*machine);  // graphics still off
  EXPECT_FALSE(host->window_open());
  // A wait before graphics mode is the inner host's alone.
  inner->key_groups = {{'7'}};
  host->WaitForKey(*machine);
  EXPECT_EQ(TakeQueue(), std::vector<uint8_t>{'7'});
  host->WaitForKey(*machine);
  EXPECT_TRUE(TakeQueue().empty());
  EXPECT_FALSE(host->window_open());

  EnterGraphics();
  EXPECT_TRUE(host->window_open());
  EXPECT_EQ(inner->graphics_mode_changes, 2);
  machine->graphics.graphics_on = false;
  host->GraphicsModeChanged(*machine);  // leaving graphics mode keeps the window
  EXPECT_TRUE(host->window_open());
  host->Close();
  EXPECT_FALSE(host->window_open());
  EXPECT_EQ(inner->transcript, "banner\r\n");
}

TEST_F(WindowHostTest, ShowsTheComposedFrameWithTheFunctionKeyLine) {
  // The power-on console shows the function-key line and a blinking
  // underline cursor in the first cell.
  ASSERT_TRUE(machine->console.function_key_line);
  machine->palette[0] = {0, 0, 9};
  machine->console.cells[2][4].ch = U'K';
  EnterGraphics();
  const std::string& display = SharedServer().display();
  const ToolRun found =
      RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^PAVO - PIC\\.CEL$"},
              display, dir.path().string());
  ASSERT_EQ(found.exit_code, 0) << found.err;
  const std::string grab_file = dir / "grab.ppm";
  RunTool({"import", "-window", std::to_string(std::stoul(found.out)), "-depth", "8",
           "ppm:" + grab_file},
          display, dir.path().string());
  const RgbImage grab = ReadPpm(grab_file);
  ASSERT_EQ(grab.width, kFrameWidth);
  ASSERT_EQ(grab.height, kFrameHeight);

  auto frame = std::make_unique<Frame>();
  ComposeFrame(*machine, *frame);
  int differing_outside_cursor = 0, bottom_row_white = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint8_t* rgb = frame->rgb[frame->pixels[y][x]];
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
  inner->key_groups = {{'1'}, {0, 0x38}};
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

  host->WaitForKey(*machine);
  EXPECT_EQ(TakeQueue(), std::vector<uint8_t>{'1'});
  host->PollKeys(*machine);  // the user's keys wait for the script's end
  EXPECT_TRUE(TakeQueue().empty());
  host->WaitForKey(*machine);
  EXPECT_EQ(TakeQueue(), (std::vector<uint8_t>{0, 0x38}));
  host->WaitForKey(*machine);
  EXPECT_EQ(TakeQueue(), (std::vector<uint8_t>{'2', '3', 0, 0x38, 'x', 0, 0x3F}));
  EXPECT_EQ(machine->console.stop_pressed, 0);

  // Once the script is used up, a poll hands over what was typed.
  PushKey(SDLK_PAGEDOWN);
  host->PollKeys(*machine);
  EXPECT_EQ(TakeQueue(), (std::vector<uint8_t>{0, 0x36}));
  host->PollKeys(*machine);
  EXPECT_TRUE(TakeQueue().empty());
}

TEST_F(WindowHostTest, StopComesFromItsKeysAndFromClosingTheWindow) {
  EnterGraphics();
  struct Case {
    const char* name;
    std::function<void()> press;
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
      {"close",
       [] {
         SDL_Event event{};
         event.type = SDL_WINDOWEVENT;
         event.window.event = SDL_WINDOWEVENT_CLOSE;
         SDL_PushEvent(&event);
       }},
  };
  for (const Case& c : cases) {
    machine->console.stop_pressed = 0;
    c.press();
    host->WaitForKey(*machine);
    EXPECT_EQ(machine->console.stop_pressed, 1) << c.name;
    EXPECT_TRUE(TakeQueue().empty()) << c.name;
  }
}

TEST_F(WindowHostTest, F12WritesTheScreenAndSaysSoOnALineOfItsOwn) {
  EnterGraphics();
  machine->palette[0] = {15, 0, 8};
  machine->console.cells[0][0].ch = U'A';
  host->ConsoleOutput(*machine, "PIC.CEL 96 x 64 pixcel");
  PushKey(SDLK_F12);
  PushKey(SDLK_F12);
  PushKey(SDLK_RETURN);
  host->WaitForKey(*machine);
  EXPECT_EQ(TakeQueue(), std::vector<uint8_t>{13});

  // Two notices, the first after a line end, each naming a file of its own.
  const std::string prefix = "pavo: screenshot written to ";
  ASSERT_EQ(notices.substr(0, 2), "\r\n");
  std::vector<std::string> paths;
  for (size_t at = 2; at < notices.size();) {
    const size_t end = notices.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << notices;
    ASSERT_EQ(notices.substr(at, prefix.size()), prefix) << notices;
    paths.push_back(notices.substr(at + prefix.size(), end - at - prefix.size()));
    at = end + 2;
  }
  ASSERT_EQ(paths.size(), 2u) << notices;
  EXPECT_NE(paths[0], paths[1]);
  for (const std::string& path : paths) {
    EXPECT_EQ(std::filesystem::path(path).parent_path(), dir.path()) << path;
    EXPECT_EQ(std::filesystem::path(path).filename().string().substr(0, 5), "pavo-") << path;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
  EXPECT_EQ(inner->transcript, "PIC.CEL 96 x 64 pixcel");

  auto frame = std::make_unique<Frame>();
  ComposeFrame(*machine, *frame);
  const DecodedPng png = ReadPng(paths[0]);
  ASSERT_TRUE(png.ok) << png.error;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint8_t* rgb = frame->rgb[frame->pixels[y][x]];
      ASSERT_EQ(png.Colour(x, y), (std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]}))
          << x << ", " << y;
    }
  }
  EXPECT_EQ(png.Colour(639, 399), (std::array<uint8_t, 3>{255, 0, 136}));
}

}  // namespace
}  // namespace pavo::testing
