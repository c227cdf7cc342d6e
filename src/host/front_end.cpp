#include "host/front_end.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "host/front_end_module.h"
#include "host/headless_host.h"

namespace pavo {

namespace {

constexpr char kUseHeadless[] = "; use --display=headless";

// The terminal front end from its module, or nullptr with a message when
// standard output is no terminal or the module cannot be had.
std::unique_ptr<FrontEnd> OpenTerminalHost(FrontEndSetup& setup, std::string& error) {
  if (::isatty(setup.ScreenFd) == 0) {
    error =
        "standard output is not a terminal, so the screen cannot be drawn there; use "
        "--display=headless";
    return nullptr;
  }
  std::string why;
  const std::string path = FindModule(kTerminalModule, why);
  FrontEndModuleEntry open = path.empty() ? nullptr : LoadModule(kTerminalModule, path, why);
  FrontEnd* terminal = open != nullptr ? open(setup, why) : nullptr;
  if (terminal == nullptr)
    error = "the screen cannot be drawn in the terminal: " + why + kUseHeadless;
  return std::unique_ptr<FrontEnd>(terminal);
}

// The terminal front end, or nullptr when it cannot be had.
std::unique_ptr<FrontEnd> TerminalIfItCanShow(FrontEndSetup& setup) {
  if (!TerminalCanShowScreen(setup.KeyboardFd, setup.ScreenFd)) return nullptr;
  std::string ignored;
  return OpenTerminalHost(setup, ignored);
}

bool DisplayNamed() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

// The front end of a run that may get a window: until graphics mode is first
// entered, the key script and the transcript (no keyboard: the window's keys
// follow the script); then the window module's front end, or, when no window
// can be opened, the headless one (auto) or a refusal (window).
class WindowOnGraphics final : public FrontEnd {
 public:
  WindowOnGraphics(FrontEndSetup& setup, DisplayChoice choice, std::string module)
      : setup_(setup),
        choice_(choice),
        module_(std::move(module)),
        current_(std::make_unique<HeadlessHost>(
            setup.Transcript, setup.Script != nullptr ? setup.Script : &no_script_, -1,
            setup.WakeFd)) {}

  void WaitForKey(Machine& machine) override { current_->WaitForKey(machine); }
  void PollKeys(Machine& machine) override { current_->PollKeys(machine); }
  void ConsoleOutput(Machine& machine, std::string_view bytes) override {
    current_->ConsoleOutput(machine, bytes);
  }
  void ConsoleCursorPlaced(Machine& machine) override { current_->ConsoleCursorPlaced(machine); }
  void GraphicsModeChanged(Machine& machine) override {
    if (!decided_ && machine.Graphics.GraphicsOn) Decide();
    current_->GraphicsModeChanged(machine);
  }
  std::string ProgramEnded(Machine& machine, const ProgramEnding& ending) override {
    return current_->ProgramEnded(machine, ending);
  }

 private:
  void Decide() {
    decided_ = true;
    std::string why;
    FrontEnd* window = nullptr;
    if (FrontEndModuleEntry open = LoadModule(kWindowModule, module_, why))
      window = open(setup_, why);
    if (window != nullptr) {
      current_.reset(window);
      return;
    }
    if (choice_ == DisplayChoice::Window) {
      throw WindowRefused{"no window can be opened here: " + why + kUseHeadless};
    }
    current_ = TerminalIfItCanShow(setup_);
    if (current_ == nullptr) {
      current_ = std::make_unique<HeadlessHost>(setup_.Transcript, setup_.Script, setup_.KeyboardFd,
                                                setup_.WakeFd);
    }
  }

  FrontEndSetup& setup_;
  DisplayChoice choice_;
  std::string module_;
  std::deque<KeyGroup> no_script_;
  std::unique_ptr<FrontEnd> current_;
  bool decided_ = false;
};

}  // namespace

bool TerminalCanShowScreen(int keyboard_fd, int screen_fd) {
  if (::isatty(keyboard_fd) == 0 || ::isatty(screen_fd) == 0) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && term[0] != '\0' && std::string_view(term) != "dumb";
}

std::unique_ptr<FrontEnd> OpenFrontEnd(DisplayChoice choice, FrontEndSetup& setup,
                                       std::string& error) {
  if (choice == DisplayChoice::Terminal) return OpenTerminalHost(setup, error);
  if (choice != DisplayChoice::Headless) {
    std::string why = "no display is named (DISPLAY and WAYLAND_DISPLAY are not set)";
    std::string module = DisplayNamed() ? FindModule(kWindowModule, why) : std::string();
    if (!module.empty()) {
      return std::make_unique<WindowOnGraphics>(setup, choice, std::move(module));
    }
    if (choice == DisplayChoice::Window) {
      error = "no window can be opened here: " + why + kUseHeadless;
      return nullptr;
    }
    if (std::unique_ptr<FrontEnd> terminal = TerminalIfItCanShow(setup)) return terminal;
  }
  return std::make_unique<HeadlessHost>(setup.Transcript, setup.Script, setup.KeyboardFd,
                                        setup.WakeFd);
}

}  // namespace pavo
