// Whether the desktop makes a window full screen when asked. On X11 that is
// the window manager's work: on a bare X display (no window manager) the
// window would keep its size while SDL takes it for full screen.
#pragma once

struct SDL_Window;

namespace pavo {

// False only for an X11 window on a display where no window manager
// announces itself (the root window has no _NET_SUPPORTING_WM_CHECK).
bool DesktopDoesFullScreen(SDL_Window* window);

}  // namespace pavo
