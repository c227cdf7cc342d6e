#include "terminal/screen_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pavo {

namespace {

// What the handlers reach: the flags and the pipe's writing end, set before
// they are installed. They make only async-signal-safe calls.
volatile std::sig_atomic_t g_resized = 0;
int g_write_fd = -1;

extern "C" void NoteResize(int) {
  const int saved_errno = errno;
  g_resized = 1;
  if (g_write_fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_write_fd, &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

ScreenSignals::ScreenSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
  g_resized = 0;
  g_write_fd = write_fd_;
  struct sigaction action = {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the terminal's writes go on across it
  sigaction(SIGWINCH, &action, &old_resize_);
}

ScreenSignals::~ScreenSignals() {
  sigaction(SIGWINCH, &old_resize_, nullptr);
  g_write_fd = -1;
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0) ::close(write_fd_);
}

bool ScreenSignals::Pending() const {
  if (g_resized != 0) return true;
  pollfd fd{read_fd_, POLLIN, 0};
  return read_fd_ >= 0 && ::poll(&fd, 1, 0) > 0;
}

bool ScreenSignals::TakeResized() {
  if (read_fd_ >= 0) {
    char drain[64];
    while (::read(read_fd_, drain, sizeof drain) > 0) {
    }
  }
  const bool resized = g_resized != 0;
  g_resized = 0;
  return resized;
}

}  // namespace pavo
