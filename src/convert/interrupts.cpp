#include "convert/interrupts.h"

#include <pthread.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>

#include "common/exit_codes.h"
#include "files/output_file.h"

namespace pavo {

namespace {

// The thread that waits needs little stack.
constexpr std::size_t kWaiterStack = std::size_t{256} << 10;

sigset_t waited;

[[noreturn]] void WaitForInterrupt() {
  const sigset_t set = waited;
  int signal = SIGTERM;
  while (::sigwait(&set, &signal) != 0) {
  }
  RemoveTemporaryNames();
  // Ended by the signal itself, as the caller expects of an interrupted
  // program.
  std::signal(signal, SIG_DFL);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signal);
  std::_Exit(kConvertExitSignalBase + signal);
}

}  // namespace

void EndCleanlyOnInterrupts() {
  // A signal ignored by the caller (nohup, a background job) stays ignored.
  sigset_t taken;
  sigemptyset(&taken);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
      sigaddset(&taken, signal);
    }
  }
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &taken, &before);
  waited = taken;
  pthread_attr_t attributes;
  pthread_t thread{};
  bool started = ::pthread_attr_init(&attributes) == 0;
  if (started) {
    ::pthread_attr_setstacksize(&attributes, kWaiterStack);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    started = ::pthread_create(
                  &thread, &attributes, [](void*) -> void* { WaitForInterrupt(); }, nullptr) == 0;
    ::pthread_attr_destroy(&attributes);
  }
  if (!started) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace pavo
