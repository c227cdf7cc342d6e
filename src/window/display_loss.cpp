#include "window/display_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "common/exit_codes.h"
#include "host/front_end.h"
#include "host/host_message.h"

// Last: Xlib's macros (None, Bool, Status...) must not meet other headers.
#include <X11/Xlib.h>

struct wl_display;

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

void WatchForLostDisplayFromTheStart(std::function<void(const std::string& why)> lost) {
  const char* display = std::getenv("DISPLAY");
  // Kept loaded: SDL's video, when it takes X11, loads this same library.
  if (display != nullptr && *display != '\0') dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  WatchForLostDisplay(std::move(lost));
}

void EndIfWaylandLost(SDL_Window* window) {
  if (window == nullptr) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) {
    return;
  }
  // The Wayland client library that SDL's video loaded; this program does
  // not link it. A connection that failed keeps its error.
  void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return;
  using GetError = int (*)(wl_display*);
  const auto get_error = reinterpret_cast<GetError>(dlsym(library, "wl_display_get_error"));
  const int error = get_error != nullptr ? get_error(info.info.wl.display) : 0;
  dlclose(library);
  if (error != 0) DisplayGone("the connection to the Wayland compositor ended");
}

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
