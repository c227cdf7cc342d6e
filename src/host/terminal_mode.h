// Single-key mode for a terminal that a front end reads keys from: no line
// editing and no echo, each byte as it is typed, while the terminal's own
// signal keys (Ctrl+C, Ctrl+Z, Ctrl+\) keep working. The terminal gets the
// modes it had whenever the user has it: when the run ends, and while the
// process is stopped. Ctrl+Z (SIGTSTP) gives the modes back before the
// process stops, and is ignored where no shell would take the stopped job
// (an orphaned process group: `xterm -e pavo`, `ssh -t host pavo`); SIGCONT (the shell's fg, or any
// other continuation) applies single-key mode again once the process is in the terminal's
// foreground.
#pragma once

#include <string_view>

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
  // For a front end that draws on the terminal: leave_bytes (at most
  // kLeaveBytesMax) are written to screen_fd before the process stops, so
  // that the shell writes on the terminal's own screen, and a byte is written
  // to wake_fd (or -1) at each continuation, to end the front end's wait.
  // Until Restore.
  void ShareScreen(int screen_fd, std::string_view leave_bytes, int wake_fd);
  static constexpr size_t kLeaveBytesMax = 32;

 private:
  bool active_ = false;
};

}  // namespace pavo
