// What the process does before anything else, so that nothing that comes
// before the run's own handlers and descriptors can go wrong.
#pragma once

namespace pavo {

// Holds SIGINT, SIGTERM, SIGHUP and SIGQUIT until StopSignals takes them (or
// ReleaseHeldSignals gives them their usual actions back), so that one that
// comes in the first moments presses STOP instead of ending the process
// unseen; then opens each of descriptors 0 to 2 that is closed on /dev/null,
// so that no file, pipe or connection of the run takes its number (a closed
// standard input reads as ended: the first key wait acts as STOP).
void PrepareProcess();

}  // namespace pavo
