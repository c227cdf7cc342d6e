// The process around the emulated machine: host options, the chosen front
// end, the viewer's run, and everything restored on every way of ending.
#pragma once

namespace pavo {

// Runs the whole program and returns its exit code.
int RunProcess(int argc, char** argv);

}  // namespace pavo
