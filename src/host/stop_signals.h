// The signals that end a run press the PC-9801's STOP key: SIGINT (Ctrl+C),
// SIGTERM, SIGHUP (the terminal closed) and SIGQUIT (Ctrl+\). The console
// acts on STOP at the program's next key wait or text write, so that every
// such ending restores the terminal and writes the screenshot. The signals
// are held from the first thing main does (HoldStopSignals) until the
// handlers are in place, so that none comes unseen before them.
#pragma once

#include <csignal>

#include "platform/machine.h"

namespace pavo {

// Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT; one that comes is kept pending.
void HoldStopSignals();
// Unblocks them: one kept pending is acted on now (pressing STOP once
// StopSignals is in place, else by its usual action).
void ReleaseHeldSignals();

class StopSignals {
 public:
  // Installs the handlers for this machine, then releases the held signals;
  // the old handlers come back when the object goes.
  explicit StopSignals(Machine& machine);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // A descriptor that becomes readable when a signal pressed STOP, for a
  // front end that waits in poll(); -1 when none could be made.
  int WakeFd() const { return wake_read_fd_; }

 private:
  struct sigaction old_int_ = {};
  struct sigaction old_term_ = {};
  struct sigaction old_hang_up_ = {};
  struct sigaction old_quit_ = {};
  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
};

}  // namespace pavo
