/*
 * Runs a thread that turns readability of the wake descriptor into SDL events, until the
 * destructor writes to a private pipe and joins it.
 */
#include "window/wake_relay.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace pavo {

WakeRelay::WakeRelay(int wake_fd, uint32_t event_type)
    : wake_fd_(wake_fd), event_type_(event_type) {
  // Without a descriptor or pipe no thread starts, and the destructor skips the join.
  if (wake_fd_ < 0 || ::pipe2(quit_fds_, O_CLOEXEC) != 0) return;
  // The thread starts with every signal blocked: they stay with the
  // program's own thread, whose handlers press STOP.
  sigset_t all, before;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so the mask is restored only after the start.
  pthread_sigmask(SIG_BLOCK, &all, &before);
  thread_ = std::thread([this] { Watch(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

WakeRelay::~WakeRelay() {
  if (thread_.joinable()) {
    const char quit = 'q';
    while (::write(quit_fds_[1], &quit, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (int fd : quit_fds_) {
    if (fd >= 0) ::close(fd);
  }
}

void WakeRelay::Watch() {
  for (;;) {
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {quit_fds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
    char drain[64];
    // Emptied so that the next poll sleeps again; several pending bytes make one event. The loop
    // relies on a non-blocking descriptor to end.
    while (::read(wake_fd_, drain, sizeof drain) > 0) {
    }
    SDL_Event event{};
    event.type = event_type_;
    SDL_PushEvent(&event);
  }
}

}  // namespace pavo
