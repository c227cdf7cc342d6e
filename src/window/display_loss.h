// Losing the display: the X server gone, or the window destroyed by another
// client. Xlib's own handlers of a broken connection and of a failed request
// print their report and end the process with exit code 1; these call the
// host's function instead, which finishes the run (the screenshot, exit code
// 70) and never returns. Under Wayland SDL reports a broken connection to the
// compositor as a request to quit, which EndIfWaylandLost tells apart.
#pragma once

#include <functional>
#include <string>

struct SDL_Window;

namespace pavo {

// From now on a lost display calls lost with a few words on why; an empty
// function ends the process at once with exit code 70 and one line on
// standard error. Nothing happens where SDL's video does not use Xlib.
void WatchForLostDisplay(std::function<void(const std::string& why)> lost);

// As WatchForLostDisplay, from before SDL's video connects to the X server
// that DISPLAY names: Xlib is loaded here, so that a server that ends while
// the video starts and the window opens is a lost display too.
void WatchForLostDisplayFromTheStart(std::function<void(const std::string& why)> lost);

// When the window is on a Wayland compositor whose connection has broken,
// ends the run as a lost display does (through the function given to
// WatchForLostDisplay); otherwise returns.
void EndIfWaylandLost(SDL_Window* window);

}  // namespace pavo
