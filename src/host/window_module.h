// The window front end lives in a module of its own, pavo-window.so, which
// alone needs SDL2: it is loaded when the program first enters graphics mode
// with a window asked for, so that a headless run, --help, --version and every
// start-up error load neither it nor SDL2.
#pragma once

#include <string>

#include "host/front_end.h"

namespace pavo {

// The module's one entry, looked up by name once the module is loaded.
inline constexpr char kWindowModuleName[] = "pavo-window.so";
inline constexpr char kWindowModuleEntry[] = "PavoOpenWindowHost";
using WindowModuleEntry = FrontEnd* (*)(FrontEndSetup& setup, std::string& error);

// Where the module is: beside the pavo executable (the build tree), else in
// the library directory of an installed pavo. Empty, with why, when neither
// holds it (or pavo was built without the window).
std::string FindWindowModule(std::string& why);

// Loads the module (once; it stays for the life of the process) and returns
// its entry, or nullptr with why (the module or SDL2 cannot be loaded).
WindowModuleEntry LoadWindowModule(const std::string& path, std::string& why);

}  // namespace pavo
