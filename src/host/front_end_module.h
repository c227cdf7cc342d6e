// The window and terminal front ends live in modules of their own,
// pavo-window.so (SDL2) and pavo-terminal.so (libchafa), loaded only when that
// front end is used, so that a headless run, --help, --version and every
// start-up error load neither module nor its libraries.
#pragma once

#include <string>

#include "host/front_end.h"

namespace pavo {

// Each module's one entry, looked up by name once the module is loaded: its
// front end, given its own settings, or nullptr with a message in error.
using WindowModuleEntry = FrontEnd* (*)(const RunSetup& run, const WindowSetup& window,
                                        std::string& error);
using TerminalModuleEntry = FrontEnd* (*)(const RunSetup& run, const TerminalSetup& terminal,
                                          std::string& error);

struct FrontEndModule {
  const char* What;   // "window", "terminal": for the messages
  const char* Name;   // the module's file name
  const char* Entry;  // its entry's symbol
  bool Built;         // false: this pavo was built without it
};

inline constexpr FrontEndModule kWindowModule{"window", "pavo-window.so", "PavoOpenWindowHost",
                                              PAVO_WINDOW_BUILT};
inline constexpr FrontEndModule kTerminalModule{"terminal", "pavo-terminal.so",
                                                "PavoOpenTerminalHost", true};

// Where the module is: beside the pavo executable (the build tree), else in
// the library directory of an installed pavo. Empty, with why, when neither
// holds it (or pavo was built without it).
std::string FindModule(const FrontEndModule& module, std::string& why);

// Loads the module (once; it stays for the life of the process) and returns
// the address of its entry, or nullptr with why (the module or its libraries
// cannot be loaded, or the entry is not there).
void* LoadModuleEntry(const FrontEndModule& module, const std::string& path, std::string& why);

// LoadModuleEntry as the entry's own type.
template <typename Entry>
Entry LoadModule(const FrontEndModule& module, const std::string& path, std::string& why) {
  return reinterpret_cast<Entry>(LoadModuleEntry(module, path, why));
}

}  // namespace pavo
