#include "host/terminal_mode.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace pavo {

namespace {

// What the signal handlers reach, all set before they are installed: the
// terminal, its own modes and single-key mode. A process has one terminal
// to give back, so one TerminalMode holds it at a time. The handlers make
// only async-signal-safe calls (tcsetattr, tcgetpgrp, getpgrp, sigaction,
// sigprocmask, raise).
int g_fd = -1;
termios g_own_modes = {};
termios g_single_key = {};
// Single-key mode is wanted while the process runs.
volatile std::sig_atomic_t g_wanted = 0;
volatile std::sig_atomic_t g_resumed = 0;
struct sigaction g_stop_action = {};
struct sigaction g_old_stop = {};
struct sigaction g_old_continue = {};
bool g_stop_taken = false;  // SIGTSTP was not ignored when the mode was applied
// ShareScreen's: what is written before a stop, and where continuations go.
int g_screen_fd = -1;
char g_leave_bytes[TerminalMode::kLeaveBytesMax] = {};
size_t g_leave_size = 0;
int g_continue_fd = -1;

// Only the terminal's foreground may change its modes: a process continued
// in the background (bg) applies them when it is brought forward (fg), which
// continues it again. A terminal that is not the controlling one has no
// foreground to wait for.
void ApplyIfForeground() {
  if (g_wanted == 0) return;
  const pid_t foreground = ::tcgetpgrp(g_fd);
  if (foreground == ::getpgrp() || (foreground < 0 && errno == ENOTTY)) {
    ::tcsetattr(g_fd, TCSANOW, &g_single_key);
  }
}

extern "C" void ApplyOnContinue(int) {
  const int saved_errno = errno;
  ApplyIfForeground();
  g_resumed = 1;
  if (g_continue_fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_continue_fd, &byte, 1);
  }
  errno = saved_errno;
}

// A process's parent, process group and session from /proc/PID/stat ("pid
// (name) state ppid pgrp session ..."), by calls that are safe in a signal
// handler. False when it cannot be read.
bool ReadStat(pid_t pid, pid_t& parent, pid_t& group, pid_t& session) {
  char path[32] = "/proc/";
  char digits[16];
  int count = 0;
  for (unsigned long n = static_cast<unsigned long>(pid); count == 0 || n > 0; n /= 10)
    digits[count++] = static_cast<char>('0' + n % 10);
  size_t at = 6;
  while (count > 0) path[at++] = digits[--count];
  for (const char* rest = "/stat"; *rest != '\0'; ++rest) path[at++] = *rest;
  path[at] = '\0';
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char stat[512];
  const ssize_t got = ::read(fd, stat, sizeof stat - 1);
  ::close(fd);
  if (got <= 0) return false;
  // The name may hold anything but ends at the last ')'.
  ssize_t i = got - 1;
  while (i > 0 && stat[i] != ')') --i;
  long fields[4] = {};
  int field = 0;  // the state first, then ppid, pgrp, session
  for (i += 2; i < got && field < 4; ++i) {
    if (stat[i] == ' ') {
      if (++field == 4) break;
    } else if (field >= 1 && stat[i] >= '0' && stat[i] <= '9') {
      fields[field] = fields[field] * 10 + (stat[i] - '0');
    }
  }
  if (field < 3) return false;
  parent = static_cast<pid_t>(fields[1]);
  group = static_cast<pid_t>(fields[2]);
  session = static_cast<pid_t>(fields[3]);
  return true;
}

// Whether a shell can take the job when it stops: a process up the line of
// parents that is outside the process group but in its session (the
// system drops the stop of an orphaned process group, which no shell would
// ever continue). When it cannot be told, a shell is taken to be there.
bool ShellTakesStop() {
  const pid_t group = ::getpgrp();
  const pid_t session = ::getsid(0);
  pid_t pid = ::getpid();
  for (int depth = 0; depth < 64; ++depth) {
    pid_t parent = 0, parent_group = 0, parent_session = 0;
    pid_t unused_group = 0, unused_session = 0;
    if (!ReadStat(pid, parent, unused_group, unused_session)) return true;
    if (parent <= 0) return false;
    pid_t grandparent = 0;
    if (!ReadStat(parent, grandparent, parent_group, parent_session)) return true;
    if (parent_group != group) return parent_session == session;
    pid = parent;
  }
  return true;
}

// Ctrl+Z: the terminal's own modes back, then the stop that the signal's
// default action makes; the process goes on here when it is continued.
// Where no shell takes the job, nothing is given back and nothing stops.
extern "C" void RestoreAndStop(int) {
  const int saved_errno = errno;
  // No shell would continue the process: Ctrl+Z is ignored, the screen stays.
  if (g_wanted != 0 && !ShellTakesStop()) {
    errno = saved_errno;
    return;
  }
  if (g_wanted != 0) ::tcsetattr(g_fd, TCSANOW, &g_own_modes);
  if (g_wanted != 0 && g_screen_fd >= 0) {
    [[maybe_unused]] const ssize_t ignored = ::write(g_screen_fd, g_leave_bytes, g_leave_size);
  }
  struct sigaction stop_default = {};
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  ::sigaction(SIGTSTP, &stop_default, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ::sigaction(SIGTSTP, &g_stop_action, nullptr);
  ApplyIfForeground();
  errno = saved_errno;
}

}  // namespace

TerminalMode::TerminalMode(int fd) {
  if (g_fd >= 0 || !::isatty(fd) || ::tcgetattr(fd, &g_own_modes) != 0) return;
  g_single_key = g_own_modes;
  g_single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  g_single_key.c_cc[VMIN] = 1;
  g_single_key.c_cc[VTIME] = 0;
  g_fd = fd;
  g_resumed = 0;

  // SA_RESTART: the writes of the transcript and the screenshot go on
  // across a stop; the keyboard's poll returns to look again.
  struct sigaction on_continue = {};
  on_continue.sa_handler = ApplyOnContinue;
  sigemptyset(&on_continue.sa_mask);
  on_continue.sa_flags = SA_RESTART;
  ::sigaction(SIGCONT, &on_continue, &g_old_continue);
  // A process started with Ctrl+Z ignored (by a shell without job control)
  // keeps it ignored.
  ::sigaction(SIGTSTP, nullptr, &g_old_stop);
  g_stop_taken = g_old_stop.sa_handler != SIG_IGN;
  if (g_stop_taken) {
    g_stop_action = {};
    g_stop_action.sa_handler = RestoreAndStop;
    sigemptyset(&g_stop_action.sa_mask);
    g_stop_action.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &g_stop_action, nullptr);
  }
  g_wanted = 1;
  active_ = ::tcsetattr(fd, TCSANOW, &g_single_key) == 0;
  if (!active_) {
    g_wanted = 0;
    if (g_stop_taken) ::sigaction(SIGTSTP, &g_old_stop, nullptr);
    ::sigaction(SIGCONT, &g_old_continue, nullptr);
    g_fd = -1;
  }
}

TerminalMode::~TerminalMode() {
  Restore();
}

void TerminalMode::Restore() {
  if (!active_) return;
  active_ = false;
  g_wanted = 0;  // from here a stop or continuation leaves the modes alone
  g_screen_fd = -1;
  g_continue_fd = -1;
  ::tcsetattr(g_fd, TCSANOW, &g_own_modes);
  if (g_stop_taken) ::sigaction(SIGTSTP, &g_old_stop, nullptr);
  ::sigaction(SIGCONT, &g_old_continue, nullptr);
  g_fd = -1;
}

void TerminalMode::ShareScreen(int screen_fd, std::string_view leave_bytes, int wake_fd) {
  if (!active_ || leave_bytes.size() > kLeaveBytesMax) return;
  // Set while the handlers cannot run, so that they never see half of it.
  sigset_t held, old;
  sigemptyset(&held);
  sigaddset(&held, SIGTSTP);
  sigaddset(&held, SIGCONT);
  ::sigprocmask(SIG_BLOCK, &held, &old);
  leave_bytes.copy(g_leave_bytes, leave_bytes.size());
  g_leave_size = leave_bytes.size();
  g_screen_fd = screen_fd;
  g_continue_fd = wake_fd;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool TerminalMode::TakeResumed() {
  if (!active_ || g_resumed == 0) return false;
  g_resumed = 0;
  return true;
}

}  // namespace pavo
