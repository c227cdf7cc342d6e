#include "host/front_end.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "host/front_end_module.h"
#include "host/headless_host.h"

namespace pavo {

namespace {

constexpr char kUseHeadless[] = "; use --display=headless";

// The terminal front end from its module; false when standard output is no
// terminal or the module cannot be had.
bool OpenTerminalHost(const RunSetup& run, const TerminalSetup& terminal,
                      std::unique_ptr<FrontEnd>& host, std::string& error) {
  if (::isatty(terminal.ScreenFd) == 0) {
    error = std::string("standard output is not a terminal, so the screen cannot be drawn there") +
            kUseHeadless;
    return false;
  }
  std::string why;
  std::string path;
  TerminalModuleEntry open = nullptr;
  if (FindModule(kTerminalModule, path, why) && LoadModule(kTerminalModule, path, open, why) &&
      open(run, terminal, host, why)) {
    return true;
  }
  error = "the screen cannot be drawn in the terminal: " + why + kUseHeadless;
  return false;
}

// What --display=auto shows when no window is had: the screen in the
// terminal when it can show it there, else nothing (headless).
std::unique_ptr<FrontEnd> AutoWithoutWindow(const RunSetup& run, const TerminalSetup& terminal) {
  std::unique_ptr<FrontEnd> shown;
  std::string ignored;
  if (TerminalCanShowScreen(run.Keys.KeyboardFd, terminal.ScreenFd) &&
      OpenTerminalHost(run, terminal, shown, ignored)) {
    return shown;
  }
  return std::make_unique<HeadlessHost>(run.Transcript, run.Keys);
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
// can be opened, what auto shows without one (auto) or a refusal (window).
class WindowOnGraphics final : public FrontEnd {
 public:
  WindowOnGraphics(const RunSetup& run, const FrontEndChoice& choice, std::string module)
      : run_(run),
        choice_(choice),
        module_(std::move(module)),
        current_(std::make_unique<HeadlessHost>(
            run.Transcript, KeySetup{.Script = run.Keys.Script, .WakeFd = run.Keys.WakeFd})) {}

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
    WindowModuleEntry open = nullptr;
    std::unique_ptr<FrontEnd> window;
    if (LoadModule(kWindowModule, module_, open, why) && open(run_, choice_.Window, window, why)) {
      current_ = std::move(window);
      return;
    }
    if (choice_.Display == DisplayChoice::Window) {
      // Thrown from the viewer's first entry into graphics mode, through the
      // viewer's frames, to RunProcess (see WindowRefused).
      throw WindowRefused{"no window can be opened here: " + why + kUseHeadless};
    }
    current_ = AutoWithoutWindow(run_, choice_.Terminal);
  }

  const RunSetup& run_;
  const FrontEndChoice& choice_;
  std::string module_;
  std::unique_ptr<FrontEnd> current_;
  bool decided_ = false;
};

}  // namespace

bool TerminalCanShowScreen(int keyboard_fd, int screen_fd) {
  if (::isatty(keyboard_fd) == 0 || ::isatty(screen_fd) == 0) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && term[0] != '\0' && std::string_view(term) != "dumb";
}

bool OpenFrontEnd(const RunSetup& run, const FrontEndChoice& choice,
                  std::unique_ptr<FrontEnd>& front_end, std::string& error) {
  switch (choice.Display) {
    case DisplayChoice::Headless:
      front_end = std::make_unique<HeadlessHost>(run.Transcript, run.Keys);
      return true;
    case DisplayChoice::Terminal:
      return OpenTerminalHost(run, choice.Terminal, front_end, error);
    case DisplayChoice::Window:
    case DisplayChoice::Auto:
      break;
  }
  std::string why = kNoDisplayNamed;
  std::string module;
  if (DisplayNamed() && FindModule(kWindowModule, module, why)) {
    front_end = std::make_unique<WindowOnGraphics>(run, choice, module);
    return true;
  }
  if (choice.Display == DisplayChoice::Window) {
    error = "no window can be opened here: " + why + kUseHeadless;
    return false;
  }
  front_end = AutoWithoutWindow(run, choice.Terminal);
  return true;
}

}  // namespace pavo
