#include "convert/interrupts.h"

#include <pthread.h>

#include <csignal>
#include <system_error>
#include <thread>

#include "files/output_file.h"

namespace pavo {

namespace {

[[noreturn]] void WaitForInterrupt(sigset_t set) {
  int signal = SIGTERM;
  while (::sigwait(&set, &signal) != 0) {
  }
  RemoveTemporaryNames();
  // Ended by the signal itself, as the caller expects of an interrupted
  // program.
  std::signal(signal, SIG_DFL);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signal);
  std::_Exit(128 + signal);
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
  try {
    std::thread(WaitForInterrupt, taken).detach();
  } catch (const std::system_error&) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
}

}  // namespace pavo
