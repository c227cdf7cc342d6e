// The signals that make the terminal front end draw its screen anew:
// SIGWINCH (the terminal's size changed) and SIGCONT (the process goes on
// after a stop, and the shell may have written over the screen meanwhile).
// Their handlers only note them and make a descriptor readable, which ends
// the front end's wait for a key.
#pragma once

#include <csignal>

namespace pavo {

class ScreenSignals {
 public:
  // Installs the handlers; the old ones come back when the object goes.
  ScreenSignals();
  ~ScreenSignals();
  ScreenSignals(const ScreenSignals&) = delete;
  ScreenSignals& operator=(const ScreenSignals&) = delete;

  // Readable once one of the signals came; -1 when no pipe could be made.
  int Fd() const { return read_fd_; }
  // A signal came since the last Take.
  bool Pending() const;

  struct Taken {
    bool Resized = false;
    bool Continued = false;
  };
  // What came since the last call, and the descriptor drained.
  Taken Take();

 private:
  struct sigaction old_resize_ = {};
  struct sigaction old_continue_ = {};
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace pavo
