// The window's wait for a key sleeps in SDL's event wait, which cannot watch
// a descriptor of ours; a signal that presses STOP makes the wake descriptor
// readable. The relay watches that descriptor on a thread of its own and
// puts an SDL event in the queue each time, so that the wait ends on it.
#pragma once

#include <cstdint>
#include <thread>

namespace pavo {

class WakeRelay {
 public:
  // SDL's video must have been started; event_type is an event type of
  // SDL_RegisterEvents.
  WakeRelay(int wake_fd, uint32_t event_type);
  ~WakeRelay();  // stops the thread
  WakeRelay(const WakeRelay&) = delete;
  WakeRelay& operator=(const WakeRelay&) = delete;

 private:
  void Watch();

  int wake_fd_;
  uint32_t event_type_;
  int quit_fds_[2] = {-1, -1};  // written to end the watch
  std::thread thread_;
};

}  // namespace pavo
