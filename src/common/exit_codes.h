// Every exit code of pavo and of pavo-convert is named here, once, with what
// it means; no other file spells an exit code as a number. The man pages and
// the programs' --help list the same codes.
#pragma once

namespace pavo {

// ---- pavo: the program's own codes, as the DOS program ends ----------------

// BS, ESC or TAB ended the program (or a picture picked in the window ended
// the run for the next); --help, --version.
inline constexpr int kExitSuccess = 0;
// The help screen (no arguments, -h) or a start-up error; or a screenshot or
// standard output that could not be written, after a run that ended in 0.
inline constexpr int kExitError = 1;
// The run time's heap overflow: a heap block the DOS heap cannot supply.
inline constexpr int kExitHeapOverflow = 203;
// STOP, as the console ends a run on it (also by SIGINT, SIGTERM, SIGHUP or
// SIGQUIT).
inline constexpr int kExitStop = 255;

// ---- pavo: the host's codes ------------------------------------------------

// A host option was refused, or no window could be opened for
// --display=window.
inline constexpr int kExitRefused = 2;
// The host itself failed (an internal failure, the display lost).
inline constexpr int kExitInternal = 70;

// ---- pavo-convert ------------------------------------------------------------

// Every input gave its output; --help, --version.
inline constexpr int kConvertExitSuccess = 0;
// Some input gave no output.
inline constexpr int kConvertExitFailed = 1;
// A usage error: the command line was refused and nothing was written.
inline constexpr int kConvertExitUsage = 2;
// An output exists and --force was not given: nothing was written.
inline constexpr int kConvertExitNotReplaced = 3;
// Ended by SIGINT, SIGTERM or SIGHUP, the outputs not yet placed removed:
// the process ends by the signal itself, which the shell shows as this and
// the signal's number (130, 143, 129); the same status is the exit code
// should the signal, raised again, not end it.
inline constexpr int kConvertExitSignalBase = 128;

}  // namespace pavo
