// The pavo-convert process: the command line, the plan of every input's
// outputs (checked before anything is written), the conversions over the
// processor's cores, the messages and the exit code.
#pragma once

namespace pavo {

inline constexpr int kConvertExitFailed = 1;  // some input gave no output
inline constexpr int kConvertExitUsage = 2;
inline constexpr int kConvertExitNotReplaced = 3;  // an output exists; nothing written

int RunConvert(int argc, char** argv);

}  // namespace pavo
