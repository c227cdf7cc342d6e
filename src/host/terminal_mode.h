// Single-key mode for a terminal that a front end reads keys from: no line
// editing and no echo, each byte as it is typed, while the terminal's own
// signal keys (Ctrl+C, Ctrl+Z, Ctrl+\) keep working. The terminal gets the
// modes it had whenever the user has it: when the run ends, and while the
// process is stopped. Ctrl+Z (SIGTSTP) gives the modes back before the
// process stops; SIGCONT (the shell's fg, or any other continuation) applies
// single-key mode again once the process is in the terminal's foreground.
#pragma once

namespace pavo {

class TerminalMode {
 public:
  // Applies single-key mode to fd when fd is a terminal and no other
  // TerminalMode holds one; otherwise the object does nothing.
  explicit TerminalMode(int fd);
  ~TerminalMode();
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  // Single-key mode is in force (applied and not yet restored for good).
  bool Active() const { return active_; }
  // Gives the terminal its modes back for good, and the stop and continue
  // signals their former handlers (also done when the object goes).
  void Restore();
  // True once for each continuation since the last call: a front end that
  // draws on the terminal draws its screen again.
  bool TakeResumed();

 private:
  bool active_ = false;
};

}  // namespace pavo
