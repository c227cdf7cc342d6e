// Test support for the window: an X server of the test's own (Xvfb on a free
// display, always killed at the end), child processes run with a time limit,
// and the PPM images that ImageMagick's import writes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pavo::testing {

inline long long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

inline void SleepMs(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

// A child process: its standard output and standard error go to files,
// standard input is /dev/null. Killed when the object goes, if still running.
class ChildProcess {
 public:
  // display: the DISPLAY the child sees (empty: none, and no WAYLAND_DISPLAY).
  ChildProcess(const std::vector<std::string>& argv, const std::string& display,
               const std::string& directory, const std::string& out_path,
               const std::string& err_path) {
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::unsetenv("WAYLAND_DISPLAY");
      if (display.empty()) {
        ::unsetenv("DISPLAY");
      } else {
        ::setenv("DISPLAY", display.c_str(), 1);
      }
      if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(127);
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0) ::_exit(127);
      ::dup2(in, STDIN_FILENO);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      ::execvp(raw[0], raw.data());
      ::_exit(127);
    }
  }
  ~ChildProcess() {
    if (Running()) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  bool Running() const { return pid_ > 0 && !ended_; }
  pid_t Pid() const { return pid_; }

  // Waits up to timeout_ms for the end; the exit code, or nullopt when the
  // child is still running (or ended by a signal).
  std::optional<int> Wait(int timeout_ms) {
    const long long end = MonotonicMs() + timeout_ms;
    while (Running()) {
      if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
        break;
      }
      if (MonotonicMs() >= end) return std::nullopt;
      SleepMs(10);
    }
    if (ended_ && WIFEXITED(status_)) return WEXITSTATUS(status_);
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ToolRun {
  std::optional<int> ExitCode;  // nullopt: killed after the timeout
  std::string Out;
  std::string Err;
};

// Runs a tool (xdotool, import) on the display and waits for it, at most
// timeout_ms.
inline ToolRun RunTool(const std::vector<std::string>& argv, const std::string& display,
                       const std::string& scratch, int timeout_ms = 10000) {
  const std::string out = scratch + "/tool.out";
  const std::string err = scratch + "/tool.err";
  ToolRun run;
  {
    ChildProcess child(argv, display, "", out, err);
    run.ExitCode = child.Wait(timeout_ms);
  }
  run.Out = ReadWholeFile(out);
  run.Err = ReadWholeFile(err);
  return run;
}

// Xvfb on a display number it picks itself (-displayfd), killed when the
// object goes. display() is empty, and why() says why, when none started.
class XvfbServer {
 public:
  XvfbServer() {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
      why_ = "no pipe";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(pipe_fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    if (pid_ < 0) {
      ::close(pipe_fds[0]);
      why_ = "fork failed";
      return;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    const long long end = MonotonicMs() + 15000;
    for (;;) {
      const long long left = end - MonotonicMs();
      pollfd fd{pipe_fds[0], POLLIN, 0};
      if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0) break;
      char c;
      if (::read(pipe_fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(pipe_fds[0]);
    if (number.empty()) {
      why_ = "Xvfb did not start (is Debian's xvfb installed?)";
      Stop();
      return;
    }
    display_ = ":" + number;
  }
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& Display() const { return display_; }
  const std::string& Why() const { return why_; }

  // Ends the server at once, as a crash of it would.
  void Kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    Stop();
  }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) SleepMs(10);
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
  std::string why_;
};

// An image of 8-bit RGB pixels, from a binary PPM (P6) as ImageMagick writes
// it, of 8 or 16 bits a sample.
struct RgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;  // width x height x 3

  bool Ok() const { return Width > 0 && Height > 0; }
  uint32_t At(int x, int y) const {
    const uint8_t* p = &Rgb[(static_cast<size_t>(y) * Width + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
};

inline RgbImage ReadPpm(const std::string& path) {
  RgbImage image;
  const std::string bytes = ReadWholeFile(path);
  std::istringstream in(bytes);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  if (magic != "P6" || (max != 255 && max != 65535) || width <= 0 || height <= 0) return image;
  in.get();  // the one white-space character before the samples
  const auto start = static_cast<size_t>(in.tellg());
  const size_t sample_bytes = max == 255 ? 1 : 2;
  const size_t samples = static_cast<size_t>(width) * height * 3;
  if (bytes.size() < start + samples * sample_bytes) return image;
  image.Rgb.resize(samples);
  for (size_t i = 0; i < samples; ++i) {
    image.Rgb[i] = static_cast<uint8_t>(bytes[start + i * sample_bytes]);  // the high byte first
  }
  image.Width = width;
  image.Height = height;
  return image;
}

}  // namespace pavo::testing
