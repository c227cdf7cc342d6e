#include "host/front_end.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "host/headless_host.h"

namespace pavo {

bool TerminalCanShowScreen(int keyboard_fd, int screen_fd) {
  if (::isatty(keyboard_fd) == 0 || ::isatty(screen_fd) == 0) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && term[0] != '\0' && std::string_view(term) != "dumb";
}

std::unique_ptr<FrontEnd> OpenFrontEnd(DisplayChoice choice, FrontEndSetup& setup,
                                       std::string& error) {
  if (choice == DisplayChoice::Window || choice == DisplayChoice::Auto) {
    std::string window_error;
    std::unique_ptr<FrontEnd> window = OpenWindowHost(setup, window_error);
    if (window != nullptr) return window;
    if (choice == DisplayChoice::Window) {
      error = window_error;
      return nullptr;
    }
  }
  if (choice == DisplayChoice::Terminal ||
      (choice == DisplayChoice::Auto && TerminalCanShowScreen(setup.KeyboardFd, setup.ScreenFd))) {
    std::unique_ptr<FrontEnd> terminal = OpenTerminalHost(setup, error);
    if (terminal != nullptr || choice == DisplayChoice::Terminal) return terminal;
  }
  error.clear();
  return std::make_unique<HeadlessHost>(setup.Transcript, setup.Script, setup.KeyboardFd,
                                        setup.WakeFd);
}

}  // namespace pavo
