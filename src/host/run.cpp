#include "host/run.h"

#include "platform/machine.h"
#include "viewer/viewer.h"

namespace pavo {

// Placeholder until the host edge lands: the viewer on a quiet host.
int RunProcess(int argc, char** argv) {
  static Machine machine;
  ResetMachine(machine);
  for (int i = 1; i < argc; ++i) machine.dos.arguments.emplace_back(argv[i]);
  static Viewer viewer;
  try {
    StartUp(machine, viewer);
  } catch (const ProcessExit& exit) {
    return exit.code;
  }
}

}  // namespace pavo
