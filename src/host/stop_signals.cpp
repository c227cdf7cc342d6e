#include "host/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"

namespace pavo {

namespace {

// What the handler reaches: the machine, set before the handlers are
// installed and cleared after the old ones are back, and the wake pipe. A
// signal handler can be given nothing else. It presses STOP through the
// console, which only sets the machine's sig_atomic_t flag: safe in a handler.
Machine* g_machine = nullptr;
int g_wake_fd = -1;

extern "C" void PressStopOnSignal(int) {
  if (g_machine != nullptr) PressStop(*g_machine);
  if (g_wake_fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_wake_fd, &byte, 1);
  }
}

void ChangeHeldSignals(int how) {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&signals, signal);
  sigprocmask(how, &signals, nullptr);
}

}  // namespace

void HoldStopSignals() {
  ChangeHeldSignals(SIG_BLOCK);
}

void ReleaseHeldSignals() {
  ChangeHeldSignals(SIG_UNBLOCK);
}

StopSignals::StopSignals(Machine& machine) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_fd_ = fds[0];
    wake_write_fd_ = fds[1];
  }
  g_machine = &machine;
  g_wake_fd = wake_write_fd_;

  struct sigaction action = {};
  action.sa_handler = PressStopOnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read returns to look at STOP
  sigaction(SIGINT, &action, &old_int_);
  sigaction(SIGTERM, &action, &old_term_);
  sigaction(SIGHUP, &action, &old_hang_up_);
  sigaction(SIGQUIT, &action, &old_quit_);
  ReleaseHeldSignals();
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGTERM, &old_term_, nullptr);
  sigaction(SIGHUP, &old_hang_up_, nullptr);
  sigaction(SIGQUIT, &old_quit_, nullptr);
  g_machine = nullptr;
  g_wake_fd = -1;
  if (wake_read_fd_ >= 0) ::close(wake_read_fd_);
  if (wake_write_fd_ >= 0) ::close(wake_write_fd_);
}

}  // namespace pavo
