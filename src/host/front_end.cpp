#include "host/front_end.h"

#include "host/headless_host.h"

namespace pavo {

std::unique_ptr<HostPort> OpenFrontEnd(DisplayChoice choice, FrontEndSetup& setup,
                                       std::string& error) {
  if (choice != DisplayChoice::kHeadless) {
    std::string window_error;
    std::unique_ptr<HostPort> window = OpenWindowHost(setup, window_error);
    if (window != nullptr) return window;
    if (choice == DisplayChoice::kWindow) {
      error = window_error;
      return nullptr;
    }
  }
  return std::make_unique<HeadlessHost>(setup.transcript, setup.script, setup.keyboard_fd,
                                        setup.wake_fd);
}

}  // namespace pavo
