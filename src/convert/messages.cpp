/*
 * Writes message lines and a progress line to one descriptor from several threads. Line, Done and
 * Finish each take the lock for their whole output, so Write and DrawProgress expect it held and
 * must not take it.
 */
#include "convert/messages.h"

#include <unistd.h>

#include <cerrno>

#include "common/visible_text.h"

namespace pavo {

namespace {

// Returns to the first column and erases to the end of the line.
constexpr char kClearLine[] = "\r\x1b[K";
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

}  // namespace

Messages::Messages(int fd, bool progress, std::size_t total)
    : fd_(fd), progress_(progress), total_(total) {}

// Continues after a partial write or an interrupting signal; on another error the rest is dropped.
void Messages::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

void Messages::DrawProgress() {
  // Ends without a newline, so that kClearLine can erase it later.
  Write(std::string(kClearLine) + "pavo-convert: " + std::to_string(done_) + " of " +
        std::to_string(total_) + " converted");
  shown_ = true;
  drawn_ = std::chrono::steady_clock::now();
}

void Messages::Line(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  Write(std::string(shown_ ? kClearLine : "") + MessageLine(kConvertName, text));
  shown_ = false;
  if (progress_) DrawProgress();
}

void Messages::Done() {
  std::lock_guard<std::mutex> hold(lock_);
  ++done_;
  if (progress_ &&
      (std::chrono::steady_clock::now() - drawn_ >= kProgressEvery || done_ == total_)) {
    DrawProgress();
  }
}

void Messages::Finish() {
  std::lock_guard<std::mutex> hold(lock_);
  if (shown_) Write(kClearLine);
  shown_ = false;
  // Keeps a later Line or Done from drawing progress again.
  progress_ = false;
}

}  // namespace pavo
