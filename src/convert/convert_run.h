// The pavo-convert process: the command line, the plan of every input's
// outputs (checked before anything is written), the conversions over the
// processor's cores, the messages and the exit code.
#pragma once

namespace pavo {

int RunConvert(int argc, char** argv);

}  // namespace pavo
