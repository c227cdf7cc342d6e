// SIGWINCH, the terminal's size changed, makes the terminal front end draw
// its screen anew: the handler notes it and makes a descriptor readable,
// which ends the front end's wait for a key. Other handlers (a continuation
// after a stop) may wake the wait through the same descriptor.
#pragma once

#include <csignal>

namespace pavo {

class ScreenSignals {
 public:
  // Installs the handler; the old one comes back when the object goes.
  ScreenSignals();
  ~ScreenSignals();
  ScreenSignals(const ScreenSignals&) = delete;
  ScreenSignals& operator=(const ScreenSignals&) = delete;

  // Readable once a signal came; -1 when no pipe could be made.
  int Fd() const { return read_fd_; }
  // The pipe's writing end, for another handler to wake the wait.
  int NoticeFd() const { return write_fd_; }
  // Something came since the last Take.
  bool Pending() const;
  // Whether the size changed since the last call; the descriptor drained.
  bool TakeResized();

 private:
  struct sigaction old_resize_ = {};
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace pavo
