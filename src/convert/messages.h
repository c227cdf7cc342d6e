// pavo-convert's standard error: one line for each message, whole, however
// many conversions run at once, and on a terminal a progress line kept below
// them while there are more than a few inputs.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace pavo {

class Messages {
 public:
  // fd: where the lines go; progress: whether to show the progress line.
  Messages(int fd, bool progress, std::size_t total);
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  // "pavo-convert: " and the text in its visible form, on a line of its own.
  void Line(const std::string& text);
  // One more input done; the progress line follows, at most ten times a second.
  void Done();
  // Takes the progress line away.
  void Finish();

 private:
  void Write(const std::string& bytes);
  void DrawProgress();  // with the lock held

  std::mutex lock_;
  int fd_;
  bool progress_;
  bool shown_ = false;
  std::size_t total_;
  std::size_t done_ = 0;
  std::chrono::steady_clock::time_point drawn_{};
};

}  // namespace pavo
