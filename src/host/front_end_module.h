// The window and terminal front ends live in modules of their own,
// pavo-window.so (SDL2) and pavo-terminal.so (libchafa), loaded only when that
// front end is used, so that a headless run, --help, --version and every
// start-up error load neither module nor its libraries.
#pragma once

#include <memory>
#include <string>

#include "host/front_end.h"

namespace pavo {

// Each module's one entry, looked up by name once the module is loaded: its
// front end, given its own settings (PavoOpenWindowHost, PavoOpenTerminalHost).
using WindowModuleEntry = bool (*)(const RunSetup& run, const WindowSetup& window,
                                   std::unique_ptr<FrontEnd>& host, std::string& error);
using TerminalModuleEntry = bool (*)(const RunSetup& run, const TerminalSetup& terminal,
                                     std::unique_ptr<FrontEnd>& host, std::string& error);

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

// Where the module is (path): beside the pavo executable (the build tree),
// else in the library directory of an installed pavo. False when neither
// holds it (or pavo was built without it).
bool FindModule(const FrontEndModule& module, std::string& path, std::string& error);

// Loads the module (once; it stays for the life of the process) and gives
// the address of its entry; false when the module or its libraries cannot be
// loaded, or the entry is not there.
bool LoadModuleEntry(const FrontEndModule& module, const std::string& path, void*& entry,
                     std::string& error);

// LoadModuleEntry as the entry's own type.
template <typename Entry>
bool LoadModule(const FrontEndModule& module, const std::string& path, Entry& entry,
                std::string& error) {
  void* address = nullptr;
  if (!LoadModuleEntry(module, path, address, error)) return false;
  entry = reinterpret_cast<Entry>(address);
  return true;
}

}  // namespace pavo
