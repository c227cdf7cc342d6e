#include "host/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "common/exit_codes.h"
#include "host/stop_signals.h"

namespace pavo {

namespace {

// Enough for what the end of a run allocates: the messages, the screenshot's
// buffers and libpng's.
constexpr std::size_t kReserveBytes = 1024 * 1024;
void* g_reserve = nullptr;
bool g_reserve_given_up = false;

void GiveUpTheReserve() {
  if (g_reserve == nullptr && !g_reserve_given_up) {
    // Memory ran out before the reserve could be had: not even an exception
    // can be made. Nothing has been changed yet that would need giving back.
    static constexpr char kLine[] = "pavo: out of memory\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    std::_Exit(kExitHeapOverflow);
  }
  std::free(g_reserve);
  g_reserve = nullptr;
  g_reserve_given_up = true;
  throw std::bad_alloc();
}

}  // namespace

void PrepareProcess() {
  HoldStopSignals();
  g_reserve = std::malloc(kReserveBytes);
  std::set_new_handler(GiveUpTheReserve);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace pavo
