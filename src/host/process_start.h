// What the process does before anything else, so that nothing that comes
// before the run's own handlers and descriptors can go wrong.
#pragma once

namespace pavo {

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT until StopSignals takes them (or
// ReleaseHeldSignals gives them their usual actions back), so that one that
// comes in the first moments presses STOP instead of ending the process
// unseen; then opens each of descriptors 0 to 2 that is closed on /dev/null,
// so that no file, pipe or connection of the run takes its number (a closed
// standard input reads as ended: the first key wait acts as STOP). Keeps
// memory back for the end of a run whose memory runs out: the first
// allocation that fails gives it up and throws std::bad_alloc, so that the
// run still ends as it should (the terminal and the window given back, the
// message, the screenshot where it can be written).
void PrepareProcess();

// The message of a run whose memory ran out (exit code kExitHeapOverflow).
inline constexpr char kOutOfMemory[] = "out of memory";

}  // namespace pavo
