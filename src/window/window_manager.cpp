#include "window/window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace pavo {

namespace {

// Xlib as SDL's X11 video has loaded it: nothing here links or loads it.
struct Xlib {
  decltype(&XInternAtom) InternAtom = nullptr;
  decltype(&XDefaultRootWindow) RootOf = nullptr;
  decltype(&XGetWindowProperty) GetWindowProperty = nullptr;
  decltype(&XFree) Free = nullptr;

  bool Loaded() const {
    return InternAtom != nullptr && RootOf != nullptr && GetWindowProperty != nullptr &&
           Free != nullptr;
  }
};

Xlib LoadedXlib() {
  Xlib xlib;
  void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return xlib;
  xlib.InternAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(library, "XInternAtom"));
  xlib.RootOf =
      reinterpret_cast<decltype(&XDefaultRootWindow)>(dlsym(library, "XDefaultRootWindow"));
  xlib.GetWindowProperty =
      reinterpret_cast<decltype(&XGetWindowProperty)>(dlsym(library, "XGetWindowProperty"));
  xlib.Free = reinterpret_cast<decltype(&XFree)>(dlsym(library, "XFree"));
  // The library stays loaded for SDL: this only drops the reference taken.
  dlclose(library);
  return xlib;
}

}  // namespace

bool DesktopDoesFullScreen(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  const Xlib xlib = LoadedXlib();
  if (!xlib.Loaded()) return true;
  Display* display = info.info.x11.display;
  // A window manager that follows the freedesktop hints names its own window
  // on the root window; without one, the atom may not even exist.
  const Atom check = xlib.InternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = xlib.GetWindowProperty(display, xlib.RootOf(display), check, 0, 1, False,
                                            AnyPropertyType, &type, &format, &items, &after, &data);
  if (data != nullptr) xlib.Free(data);
  return status == Success && items == 1;
}

}  // namespace pavo
