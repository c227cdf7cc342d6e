#include "host/front_end.h"

#include "host/headless_host.h"

namespace pavo {

std::unique_ptr<FrontEnd> OpenFrontEnd(DisplayChoice choice, FrontEndSetup& setup,
                                       std::string& error) {
  if (choice != DisplayChoice::Headless) {
    std::string window_error;
    std::unique_ptr<FrontEnd> window = OpenWindowHost(setup, window_error);
    if (window != nullptr) return window;
    if (choice == DisplayChoice::Window) {
      error = window_error;
      return nullptr;
    }
  }
  return std::make_unique<HeadlessHost>(setup.Transcript, setup.Script, setup.KeyboardFd,
                                        setup.WakeFd);
}

}  // namespace pavo
