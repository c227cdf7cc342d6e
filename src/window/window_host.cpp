#include "window/window_host.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "platform/console.h"
#include "png/png_writer.h"
#include "screen/frame.h"
#include "screen/shown_pixels.h"
#include "window/window_keys.h"
#include "window/window_layout.h"

// Under the leak checker of a sanitized build: the desktop message bus
// library that SDL's video loads keeps a buffer of its own to the end of the
// process, which is no leak of this program.
#if defined(__SANITIZE_ADDRESS__)
#define PAVO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAVO_LEAK_CHECKED 1
#endif
#endif
#ifdef PAVO_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(readability-identifier-naming)
  return "leak:libdbus-1.so\n";
}
extern "C" const char* __lsan_default_options() {  // NOLINT(readability-identifier-naming)
  return "print_suppressions=0";
}
#endif

namespace pavo {

namespace {

// How often the window is drawn at most: about the monitor's 60 Hz.
constexpr uint64_t kFrameIntervalMs = 16;

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

bool StartWindowVideo(std::string& why) {
  // The host's own handlers turn SIGINT and SIGTERM into STOP.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = SDL_GetError();
    return false;
  }
  return true;
}

}  // namespace

bool WindowVideoAvailable(std::string& why) {
  if (!Named("DISPLAY") && !Named("WAYLAND_DISPLAY")) {
    why = "no display is named (DISPLAY and WAYLAND_DISPLAY are not set)";
    return false;
  }
  if (!StartWindowVideo(why)) return false;
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (driver == "dummy" || driver == "offscreen") {
    why = "SDL's video driver \"" + std::string(driver) + "\" shows no window";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

WindowHost::WindowHost(std::unique_ptr<HostPort> inner, WindowOptions options)
    : inner_(std::move(inner)),
      options_(std::move(options)),
      frame_(std::make_unique<Frame>()),
      pixels_(std::make_unique<uint32_t[]>(kFrameWidth * kFrameHeight)) {}

WindowHost::~WindowHost() {
  Close();
}

void WindowHost::Close() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  // SDL's video stays started until the process ends: stopping it unloads
  // libraries that still hold memory of their own.
}

bool WindowHost::Open() {
  int scale = options_.Scale;
  if (scale <= 0) {
    SDL_Rect usable;
    scale =
        SDL_GetDisplayUsableBounds(0, &usable) == 0 ? DefaultWindowScale(usable.w, usable.h) : 2;
  }
  full_screen_ = options_.FullScreen;
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (full_screen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const std::string title =
      WindowTitle(options_.CelPath != nullptr ? std::string_view(*options_.CelPath) : "");
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kFrameWidth * scale, kFrameHeight * scale, flags);
  if (window_ != nullptr) {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ != nullptr) {
    // Whole screen pixels, never blurred.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kFrameWidth, kFrameHeight);
  }
  if (texture_ == nullptr) {
    error_ = std::string("the window cannot be opened: ") + SDL_GetError();
    Close();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kFrameWidth / 4, kFrameHeight / 4);
  SDL_StartTextInput();
  redraw_ = true;
  return true;
}

void WindowHost::GraphicsModeChanged(Machine& machine) {
  inner_->GraphicsModeChanged(machine);
  if (machine.Graphics.GraphicsOn && window_ == nullptr && error_.empty() && !Open()) {
    std::fprintf(stderr, "pavo: %s; the run goes on without it\n", error_.c_str());
  }
  Present(machine, true);
}

void WindowHost::ConsoleOutput(Machine& machine, std::string_view bytes) {
  inner_->ConsoleOutput(machine, bytes);
  if (!bytes.empty()) last_output_byte_ = bytes.back();
  if (window_ == nullptr) return;
  PumpEvents(machine, 0);
  PresentIfDue(machine);
}

void WindowHost::ConsoleCursorPlaced(Machine& machine) {
  inner_->ConsoleCursorPlaced(machine);
  last_output_byte_ = '\n';  // the transcript starts a new line
}

void WindowHost::PollKeys(Machine& machine) {
  inner_->PollKeys(machine);
  if (window_ == nullptr) return;
  PumpEvents(machine, 0);
  PresentIfDue(machine);
}

void WindowHost::WaitForKey(Machine& machine) {
  inner_->WaitForKey(machine);
  if (window_ == nullptr) return;  // no window yet: the wait is the inner host's alone
  if (InputPending(machine)) {
    PumpEvents(machine, 0);
    Present(machine, true);
    return;
  }
  // The script is used up: from now on the user's keys are typed.
  script_done_ = true;
  DeliverUserKeys(machine);
  Present(machine, true);
  while (!InputPending(machine) && window_ != nullptr) {
    PumpEvents(machine, static_cast<int>(kFrameIntervalMs));
    const bool blink_changed =
        CursorVisible(machine.Console.CursorFormWord, SDL_GetTicks64()) != cursor_shown_;
    if (redraw_ || blink_changed) Present(machine, false);
  }
}

void WindowHost::PumpEvents(Machine& machine, int timeout_ms) {
  SDL_Event event;
  bool got =
      timeout_ms > 0 ? SDL_WaitEventTimeout(&event, timeout_ms) != 0 : SDL_PollEvent(&event) != 0;
  for (; got; got = SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        PressStop(machine);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) PressStop(machine);
        redraw_ = true;
        break;
      case SDL_KEYDOWN:
        HandleKey(machine, event.key.keysym.sym, event.key.keysym.mod, event.key.repeat != 0);
        break;
      case SDL_TEXTINPUT:
        if (swallow_text_) {
          swallow_text_ = false;
        } else {
          for (char byte : TextInputBytes(event.text.text)) {
            user_keys_.push_back(static_cast<uint8_t>(byte));
          }
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        redraw_ = true;
        break;
      default:
        break;
    }
  }
  DeliverUserKeys(machine);
}

void WindowHost::HandleKey(Machine& machine, int key, uint16_t modifiers, bool repeat) {
  const WindowKey action = KeyDownToWindowKey(key, modifiers);
  swallow_text_ = action.SwallowText;
  switch (action.Action) {
    case WindowKeyAction::Type:
      for (int i = 0; i < action.Count; ++i) user_keys_.push_back(action.Bytes[i]);
      break;
    case WindowKeyAction::Stop:
      PressStop(machine);
      break;
    case WindowKeyAction::ToggleFullScreen:
      if (!repeat) ToggleFullScreen();
      break;
    case WindowKeyAction::Screenshot:
      if (!repeat) TakeScreenshot(machine);
      break;
    case WindowKeyAction::None:
      break;
  }
}

void WindowHost::DeliverUserKeys(Machine& machine) {
  if (!script_done_) return;
  TypeKeyBytes(machine, user_keys_);
  user_keys_.clear();
}

void WindowHost::PresentIfDue(Machine& machine) {
  if (SDL_GetTicks64() - last_present_ms_ >= kFrameIntervalMs) Present(machine, true);
}

void WindowHost::Present(Machine& machine, bool compose) {
  if (window_ == nullptr) return;
  const uint64_t now = SDL_GetTicks64();
  if (compose) ComposeFrame(machine, *frame_);
  FrameToArgb(*frame_, pixels_.get());
  cursor_shown_ = CursorVisible(machine.Console.CursorFormWord, now);
  if (cursor_shown_) DrawTextCursor(machine, *frame_, pixels_.get());
  SDL_UpdateTexture(texture_, nullptr, pixels_.get(), kFrameWidth * sizeof(uint32_t));
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const ViewRect view = LetterboxRect(width, height);
  const SDL_Rect target{view.X, view.Y, view.W, view.H};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
  last_present_ms_ = now;
  redraw_ = false;
}

void WindowHost::ToggleFullScreen() {
  full_screen_ = !full_screen_;
  SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  redraw_ = true;
}

void WindowHost::TakeScreenshot(Machine& machine) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::filesystem::path directory = options_.ScreenshotDirectory;
  std::string name;
  std::error_code ignored;
  for (int attempt = 1;; ++attempt) {
    name = ScreenshotFileName(local, attempt);
    if (!std::filesystem::exists(directory / name, ignored)) break;
  }
  const std::string path = directory == "." ? name : (directory / name).string();
  ComposeFrame(machine, *frame_);
  std::string error;
  if (!WritePng(*frame_, path, error)) {
    std::fprintf(stderr, "pavo: %s\n", error.c_str());
    return;
  }
  std::string notice = last_output_byte_ == '\n' ? "" : "\r\n";
  notice += "pavo: screenshot written to " + path + "\r\n";
  last_output_byte_ = '\n';
  if (options_.Notice) {
    options_.Notice(notice);
  } else {
    std::fwrite(notice.data(), 1, notice.size(), stdout);
    std::fflush(stdout);
  }
}

}  // namespace pavo
