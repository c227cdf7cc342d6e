#include "window/display_loss.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "common/exit_codes.h"
#include "host/front_end.h"
#include "host/host_message.h"

// Last: Xlib's macros (None, Bool, Status...) must not meet other headers.
#include <X11/Xlib.h>

namespace pavo {

namespace {

std::function<void(const std::string&)>& LostFunction() {
  static std::function<void(const std::string&)> lost;
  return lost;
}

// Xlib may not be used again from here, and the handlers must not return.
[[noreturn]] void DisplayGone(const std::string& why) {
  if (LostFunction()) LostFunction()(why);
  HostMessage(DisplayLostMessage(why));
  std::_Exit(kExitInternal);
}

extern "C" int OnBrokenConnection(Display*) {
  DisplayGone("the connection to the X server ended");
}

extern "C" int OnFailedRequest(Display*, XErrorEvent* event) {
  char why[96];
  std::snprintf(why, sizeof why, "X error %d on request %d: the window is gone", event->error_code,
                event->request_code);
  DisplayGone(why);
}

}  // namespace

void WatchForLostDisplay(std::function<void(const std::string& why)> lost) {
  LostFunction() = std::move(lost);
  // The Xlib that SDL's video loaded, if it did; this program does not link it.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  auto set_io_handler =
      reinterpret_cast<decltype(&XSetIOErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
  auto set_error_handler =
      reinterpret_cast<decltype(&XSetErrorHandler)>(dlsym(xlib, "XSetErrorHandler"));
  if (set_io_handler != nullptr) set_io_handler(OnBrokenConnection);
  // Every failed request that reaches this handler ended the process before
  // (SDL catches those it expects with handlers of its own, for the moment).
  if (set_error_handler != nullptr) set_error_handler(OnFailedRequest);
  dlclose(xlib);
}

}  // namespace pavo
