#include "viewer/viewer.h"

namespace pavo {

// Placeholder until the viewer lands.
[[noreturn]] void StartUp(Machine& machine, Viewer&) { ExitProcess(machine, 1); }

}  // namespace pavo
