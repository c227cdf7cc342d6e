#include "window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "common/exit_codes.h"
#include "host/host_message.h"
#include "host/picture_browse.h"
#include "platform/console.h"
#include "png/png_writer.h"
#include "screen/frame.h"
#include "screen/shown_pixels.h"
#include "viewer/viewer.h"
#include "window/display_loss.h"
#include "window/window_keys.h"
#include "window/window_layout.h"
#include "window/window_manager.h"

namespace pavo {

namespace {

// How often the window is drawn at most while the program is busy: about
// the monitor's 60 Hz. At a wait for a key it is drawn when something
// changes (an event, a blink of the cursor) and sleeps in between.
constexpr uint64_t kFrameIntervalMs = 16;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// SDL's video with the given driver (nullptr: SDL's own choice, as the
// SDL_VIDEODRIVER variable may name it). Only that driver is tried, so that
// none prints its own complaints about a display that is not there.
bool StartWindowVideo(const char* driver) {
  // The host's own handlers turn SIGINT and SIGTERM into STOP.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (driver != nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

bool WindowVideoAvailable(std::string& error) {
  const std::string x11 = Variable("DISPLAY");
  const std::string wayland = Variable("WAYLAND_DISPLAY");
  if (x11.empty() && wayland.empty()) {
    error = kNoDisplayNamed;
    return false;
  }
  if (!Variable("SDL_VIDEODRIVER").empty()) {
    if (!StartWindowVideo(nullptr)) {
      error = std::string("SDL's video does not start: ") + SDL_GetError();
      return false;
    }
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    if (driver == "dummy" || driver == "offscreen") {
      error = "SDL's video driver \"" + std::string(driver) + "\" shows no window";
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    return true;
  }
  error.clear();
  const auto add = [&error](const std::string& reason) {
    if (!error.empty()) error += "; ";
    error += reason;
  };
  if (!x11.empty()) {
    if (StartWindowVideo("x11")) return true;
    add("DISPLAY=" + x11 + ": cannot open display \"" + x11 + "\"");
  }
  if (!wayland.empty()) {
    // A relative name is a socket in XDG_RUNTIME_DIR.
    if (wayland[0] != '/' && Variable("XDG_RUNTIME_DIR").empty()) {
      add("WAYLAND_DISPLAY=" + wayland + ": XDG_RUNTIME_DIR is not set");
    } else if (StartWindowVideo("wayland")) {
      return true;
    } else {
      add("WAYLAND_DISPLAY=" + wayland + ": cannot connect to \"" + wayland + "\"");
    }
  }
  return false;
}

WindowHost::WindowHost(std::unique_ptr<HostPort> inner, WindowOptions options)
    : inner_(std::move(inner)),
      options_(std::move(options)),
      frame_(std::make_unique<Frame>()),
      pixels_(std::make_unique<uint32_t[]>(kFrameWidth * kFrameHeight)) {
  if (options_.DisplayLost) WatchForLostDisplay(options_.DisplayLost);
}

WindowHost::~WindowHost() {
  Close();
  // The run's own ending is no longer there to call.
  if (options_.DisplayLost) WatchForLostDisplay(nullptr);
}

void WindowHost::Close() {
  wake_relay_.reset();
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  phase_ = WindowPhase::Closed;
  // SDL's video stays started until the process ends: stopping it unloads
  // libraries that still hold memory of their own.
}

bool WindowHost::Open(std::string& error) {
  const ScreenAspect aspect = options_.Choices.Aspect;
  WindowScale scale{options_.Choices.Scale > 0 ? options_.Choices.Scale : 2, false};
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    scale = ChooseWindowScale(options_.Choices.Scale, usable.w, usable.h, aspect);
    if (scale.Lowered) {
      HostMessage("--scale=" + std::to_string(options_.Choices.Scale) +
                  " does not fit the display (" + std::to_string(usable.w) + " x " +
                  std::to_string(usable.h) + "); scale " + std::to_string(scale.Scale));
    }
  }
  const ViewRect shape = ScreenShape(aspect);
  // Hidden until it has its full screen, if it is to start so.
  window_ = SDL_CreateWindow("PAVO", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             shape.W * scale.Scale, shape.H * scale.Scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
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
    error = std::string("the window cannot be opened: ") + SDL_GetError();
    Close();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kFrameWidth / 4, kFrameHeight / 4);
  title_.clear();
  UpdateTitle();
  full_screen_ = false;
  covers_display_ = false;
  if (options_.Choices.FullScreen) SetFullScreen(true);
  SDL_ShowWindow(window_);
  SDL_StartTextInput();
  if (options_.WakeFd >= 0 && wake_relay_ == nullptr) {
    wake_event_ = SDL_RegisterEvents(1);
    if (wake_event_ != static_cast<uint32_t>(-1)) {
      wake_relay_ = std::make_unique<WakeRelay>(options_.WakeFd, wake_event_);
    }
  }
  redraw_ = true;
  return true;
}

void WindowHost::GraphicsModeChanged(Machine& machine) {
  inner_->GraphicsModeChanged(machine);
  if (machine.Graphics.GraphicsOn && phase_ == WindowPhase::BeforeGraphics) {
    std::string error;
    if (Open(error)) {
      phase_ = WindowPhase::ScriptKeys;
    } else {
      phase_ = WindowPhase::Unavailable;
      HostMessage(error + "; the run goes on without it");
    }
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
  // A picture picked for the next run ends this one, at its key wait, as BS
  // would.
  if (window_ != nullptr && !next_picture_.empty()) ExitProcess(machine, kExitSuccess);
  inner_->WaitForKey(machine);
  if (window_ == nullptr) return;  // no window yet: the wait is the inner host's alone
  if (InputPending(machine)) {
    PumpEvents(machine, 0);
    Present(machine, true);
    return;
  }
  // The script is used up: from now on the user's keys are typed.
  phase_ = WindowPhase::UserKeys;
  DeliverUserKeys(machine);
  Present(machine, true);
  while (!InputPending(machine) && window_ != nullptr) {
    WaitForChange(machine);
    if (!next_picture_.empty()) ExitProcess(machine, kExitSuccess);
  }
}

std::string WindowHost::ProgramEnded(Machine& machine, const ProgramEnding& ending) {
  // STOP ends the process, a picture picked or not; one that came after the
  // program's last key wait or text write too, and the window does not wait.
  if (ending.Stopped || StopPending(machine)) next_picture_.clear();
  if (!next_picture_.empty()) return picture_ = std::exchange(next_picture_, {});
  const bool keys_only = options_.ScriptGiven && phase_ != WindowPhase::UserKeys;
  if (window_ == nullptr || !ending.ScreenLeft || options_.Choices.CloseAtEnd || keys_only ||
      StopPending(machine)) {
    Close();
    return {};
  }
  // Keys typed for the program that it did not read are no answer to this.
  user_keys_.clear();
  const WindowPhase running = phase_;  // the keys' phase, for a picture picked now
  ended_code_ = ending.Code;
  phase_ = WindowPhase::Ended;
  Present(machine, true);
  while (window_ != nullptr && phase_ == WindowPhase::Ended && next_picture_.empty()) {
    // Ctrl+C or SIGTERM from the terminal lets the window go too; the exit
    // code stays the program's.
    if (StopPending(machine)) {
      machine.Console.StopPressed = 0;
      break;
    }
    WaitForChange(machine);
  }
  if (!next_picture_.empty()) {
    phase_ = running;
    return picture_ = std::exchange(next_picture_, {});
  }
  Close();
  return {};
}

void WindowHost::WaitForChange(Machine& machine) {
  const uint16_t form = machine.Console.CursorFormWord;
  PumpEvents(machine, MsUntilBlinkChange(form, SDL_GetTicks64()));
  if (redraw_) {
    Present(machine, false);
  } else if (CursorVisible(form, SDL_GetTicks64()) != cursor_shown_) {
    PresentBlink(machine);
  }
}

void WindowHost::PumpEvents(Machine& machine, int timeout_ms) {
  SDL_Event event;
  bool got = timeout_ms < 0   ? SDL_WaitEvent(&event) != 0
             : timeout_ms > 0 ? SDL_WaitEventTimeout(&event, timeout_ms) != 0
                              : SDL_PollEvent(&event) != 0;
  for (; got; got = SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        // SDL's way of saying that the Wayland compositor has gone.
        if (options_.DisplayLost) EndIfWaylandLost(window_);
        if (ShowsEnd()) {
          phase_ = WindowPhase::Released;
        } else {
          PressStop(machine);
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          if (ShowsEnd()) {
            phase_ = WindowPhase::Released;
          } else {
            PressStop(machine);
          }
        }
        redraw_ = true;
        break;
      case SDL_KEYDOWN:
        HandleKey(machine, event.key.keysym.sym, event.key.keysym.mod, event.key.repeat != 0);
        break;
      case SDL_TEXTINPUT:
        if (swallow_text_ || ShowsEnd()) {
          swallow_text_ = false;
        } else {
          for (char byte : TextInputBytes(event.text.text)) {
            user_keys_.push_back(static_cast<uint8_t>(byte));
          }
        }
        break;
      case SDL_DROPFILE:
        if (event.drop.file != nullptr) PickDropped(event.drop.file);
        SDL_free(event.drop.file);
        break;
      case SDL_DROPTEXT:
        SDL_free(event.drop.file);
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        redraw_ = true;
        break;
      default:
        break;  // the wake relay's event among them: the wait looks at STOP itself
    }
  }
  DeliverUserKeys(machine);
}

void WindowHost::HandleKey(Machine& machine, int key, uint16_t modifiers, bool repeat) {
  const WindowKey action = KeyDownToWindowKey(key, modifiers);
  swallow_text_ = action.SwallowText;
  switch (action.Action) {
    case WindowKeyAction::Type:
      if (ShowsEnd()) {
        if (!repeat) phase_ = WindowPhase::Released;
      } else {
        for (int i = 0; i < action.Count; ++i) user_keys_.push_back(action.Bytes[i]);
      }
      break;
    case WindowKeyAction::Stop:
      if (ShowsEnd()) {
        if (!repeat) phase_ = WindowPhase::Released;
      } else {
        PressStop(machine);
      }
      break;
    case WindowKeyAction::ToggleFullScreen:
      if (!repeat) SetFullScreen(!full_screen_);
      break;
    case WindowKeyAction::Screenshot:
      if (!repeat) TakeScreenshot(machine);
      break;
    case WindowKeyAction::NextPicture:
      if (!repeat) PickNeighbour(1);
      break;
    case WindowKeyAction::PreviousPicture:
      if (!repeat) PickNeighbour(-1);
      break;
    case WindowKeyAction::None:
      // After the end every key lets the window go, a printable one too
      // (whose character comes as text); a key held from before does not.
      if (ShowsEnd() && !repeat && !IsModifierKey(key)) phase_ = WindowPhase::Released;
      break;
  }
}

void WindowHost::DeliverUserKeys(Machine& machine) {
  // Keys typed after a picture was picked wait for its run.
  if (phase_ != WindowPhase::UserKeys || !next_picture_.empty()) return;
  TypeKeyBytes(machine, user_keys_);
  user_keys_.clear();
}

void WindowHost::PickNeighbour(int step) {
  if (options_.Program == nullptr) return;
  // Picked again before the run ended: from the picture picked. Before the
  // program has taken its command line: from the picture the run is for.
  std::string from = next_picture_;
  if (from.empty()) from = options_.Program->CelPath;
  if (from.empty()) from = picture_;
  if (from.empty()) return;
  const std::optional<std::string> picture = NeighbourPicture(from, step);
  if (!picture) {
    HostMessage(std::string("no *.CEL ") + (step > 0 ? "after " : "before ") + from +
                " in its directory");
    return;
  }
  next_picture_ = *picture;
}

void WindowHost::PickDropped(const std::string& path) {
  if (!HasCelPictureName(path)) {
    HostMessage(path + " is no *.CEL picture; it is not shown");
    return;
  }
  next_picture_ = path;
}

void WindowHost::PresentIfDue(Machine& machine) {
  if (SDL_GetTicks64() - last_present_ms_ >= kFrameIntervalMs) Present(machine, true);
}

void WindowHost::Present(Machine& machine, bool compose) {
  if (window_ == nullptr) return;
  const uint64_t now = SDL_GetTicks64();
  UpdateTitle();
  cursor_shown_ = compose ? ComposeShown(machine, now, *frame_, pixels_.get())
                          : ShowFrame(machine, *frame_, now, pixels_.get());
  SDL_UpdateTexture(texture_, nullptr, pixels_.get(), kFrameWidth * sizeof(uint32_t));
  Render();
  last_present_ms_ = now;
  redraw_ = false;
}

void WindowHost::PresentBlink(Machine& machine) {
  cursor_shown_ = CursorVisible(machine.Console.CursorFormWord, SDL_GetTicks64());
  const PixelRect cell = CursorCell(machine);
  if (cell.W == 0) return;
  RectToArgb(*frame_, cell, pixels_.get());
  if (cursor_shown_) DrawTextCursor(machine, *frame_, pixels_.get());
  const SDL_Rect rect{cell.X, cell.Y, cell.W, cell.H};
  SDL_UpdateTexture(texture_, &rect, pixels_.get() + cell.Y * kFrameWidth + cell.X,
                    kFrameWidth * sizeof(uint32_t));
  Render();
}

void WindowHost::Render() {
  // The layout follows the size the renderer has now, frame by frame.
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const ViewRect view =
      ScreenRect(width, height, {options_.Choices.Aspect, options_.Choices.IntegerScale});
  const SDL_Rect target{view.X, view.Y, view.W, view.H};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

void WindowHost::UpdateTitle() {
  TitleFacts facts;
  if (const Viewer* program = options_.Program) {
    const ViewState& state = program->State;
    facts.CelPath = program->CelPath;
    facts.KcfPath = program->KcfPath;
    facts.Group = state.CurrentGroup;
    // An end by ESC or TAB has applied the group at its own brightness.
    facts.Shown = state.Running ? state.CurrentBrightness : state.ExitBrightness;
  }
  if (ShowsEnd()) facts.EndedCode = ended_code_;
  std::string title = WindowTitle(facts);
  if (title == title_) return;
  title_ = std::move(title);
  SDL_SetWindowTitle(window_, title_.c_str());
}

void WindowHost::SetFullScreen(bool on) {
  if (on == full_screen_) return;
  full_screen_ = on;
  redraw_ = true;
  if (covers_display_) {
    SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
    SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
    covers_display_ = false;
    return;
  }
  if (!on || DesktopDoesFullScreen(window_)) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return;
  }
  // No window manager to do it (SDL would take the window for full screen
  // while it keeps its size): the window covers the display itself.
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0) {
    full_screen_ = false;
    return;
  }
  SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
  SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
  covers_display_ = true;
}

void WindowHost::TakeScreenshot(Machine& machine) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::filesystem::path directory = options_.ScreenshotDirectory;
  auto name = [&](int attempt) {
    const std::string file = ScreenshotFileName(local, attempt);
    return directory == "." ? file : (directory / file).string();
  };
  // Never in place of anything: the first of the names that is free at the
  // moment it is taken.
  OutputRules rules;
  rules.OtherName = name;
  ComposeFrame(machine, *frame_);
  Placed placed;
  std::string error;
  const PlaceResult result = WritePng(*frame_, name(1), rules, placed, error);
  if (result == PlaceResult::Failed || result == PlaceResult::Refused) {
    HostMessage(
        ScreenshotFailedMessage(name(1), result == PlaceResult::Failed ? error : placed.Refused));
    return;
  }
  const std::string path = placed.Path;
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
