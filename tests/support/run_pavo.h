// Test support: runs the real pavo binary (PAVO_BINARY) as a child process,
// without a shell, and captures its standard output, standard error and exit
// code. Standard input is empty (/dev/null) unless the run gives it bytes, so
// a run without a key script never waits for a keyboard.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pavo::testing {

struct PavoRun {
  std::string Out;    // standard output
  std::string Err;    // standard error
  int ExitCode = -1;  // -1 when the process ended by a signal
  int Signal = 0;     // the signal that ended it, if one did
};

struct PavoRunOptions {
  std::string Directory;       // working directory; empty: the test's own
  std::string Input;           // bytes on standard input (a pipe) when keep_input_open or non-empty
  bool KeepInputOpen = false;  // the pipe stays open until the process ends
  int InputFd = -1;  // standard input instead (a terminal: it becomes the controlling one)
  // Bytes written to late_input_fd (a terminal's master side, say) once
  // standard output holds late_input_when_out_has and the process has gone to
  // sleep (it waits for a key, so nothing it reads counts as typed ahead);
  // late_action runs just before, when given.
  int LateInputFd = -1;
  std::string LateInput;
  std::string LateInputWhenOutHas;
  std::function<void()> LateAction;
  int Signal = 0;                // sent once, when the conditions below are met
  int SignalAfterMs = 0;         // ...this long after the start
  std::string SignalWhenOutHas;  // ...and once standard output holds this text
  int TimeoutMs = 30000;         // then the process is killed (and the run reports it)
  bool AllowDisplay = false;     // false: DISPLAY and WAYLAND_DISPLAY are unset, so no window opens
  int RunAsUid = -1;             // >= 0: the child takes this user and run_as_gid (no other groups)
  int RunAsGid = -1;
  // Standard output goes to the file at output_path (/dev/full, say) instead
  // of the pipe; or, with output_closed, to the pipe whose reader is gone.
  std::string OutputPath;
  bool OutputClosed = false;
};

inline long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// True when the process sleeps (waits in a system call), by /proc.
inline bool Sleeping(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  char buffer[512] = {};
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  const std::string stat(buffer, n);
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
}

// pavo's argument vector for execv: the binary, then args.
class PavoArgv {
 public:
  explicit PavoArgv(const std::vector<std::string>& args) : strings_{PAVO_BINARY} {
    strings_.insert(strings_.end(), args.begin(), args.end());
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  PavoArgv(const PavoArgv&) = delete;
  PavoArgv& operator=(const PavoArgv&) = delete;
  char** Data() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

inline PavoRun RunPavo(const std::vector<std::string>& args, const PavoRunOptions& options = {}) {
  PavoRun run;
  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return run;
  const bool piped_input = options.InputFd < 0 && (options.KeepInputOpen || !options.Input.empty());
  if (piped_input && ::pipe2(in_pipe, O_CLOEXEC) != 0) return run;

  PavoArgv argv(args);

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!options.Directory.empty() && ::chdir(options.Directory.c_str()) != 0) ::_exit(127);
    if (options.RunAsUid >= 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(options.RunAsGid)) != 0 ||
         ::setuid(static_cast<uid_t>(options.RunAsUid)) != 0)) {
      ::_exit(127);
    }
    if (!options.AllowDisplay) {
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
    }
    if (options.InputFd >= 0 && ::isatty(options.InputFd)) {
      ::setsid();  // a session of its own, with the terminal as its controlling one
      ::ioctl(options.InputFd, TIOCSCTTY, 0);
    }
    const int in = options.InputFd >= 0 ? options.InputFd
                   : piped_input        ? in_pipe[0]
                                        : ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    ::dup2(options.OutputPath.empty() ? out_pipe[1] : ::open(options.OutputPath.c_str(), O_WRONLY),
           STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::execv(PAVO_BINARY, argv.Data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (options.OutputClosed) ::close(out_pipe[0]);
  if (piped_input) {
    ::close(in_pipe[0]);
    std::string_view left = options.Input;
    while (!left.empty()) {
      const ssize_t n = ::write(in_pipe[1], left.data(), left.size());
      if (n <= 0) break;
      left.remove_prefix(static_cast<size_t>(n));
    }
    if (!options.KeepInputOpen) ::close(in_pipe[1]);
  }

  const long long start = NowMs();
  bool signalled = options.Signal == 0;
  bool late_input_written = options.LateInputFd < 0;
  bool out_open = !options.OutputClosed, err_open = true;
  while (out_open || err_open) {
    const long long elapsed = NowMs() - start;
    if (!signalled && elapsed >= options.SignalAfterMs &&
        run.Out.find(options.SignalWhenOutHas) != std::string::npos) {
      ::kill(pid, options.Signal);
      signalled = true;
    }
    if (!late_input_written && run.Out.find(options.LateInputWhenOutHas) != std::string::npos &&
        Sleeping(pid)) {
      if (options.LateAction) options.LateAction();
      const ssize_t n =
          ::write(options.LateInputFd, options.LateInput.data(), options.LateInput.size());
      late_input_written = n == static_cast<ssize_t>(options.LateInput.size());
    }
    if (elapsed > options.TimeoutMs) {
      ::kill(pid, SIGKILL);
      run.Err += "\n[run_pavo: killed after the timeout]\n";
      break;
    }
    pollfd fds[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                     {err_open ? err_pipe[0] : -1, POLLIN, 0}};
    if (::poll(fds, 2, 10) < 0 && errno != EINTR) break;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.Out : run.Err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? out_open : err_open) = false;
      }
    }
  }
  if (!options.OutputClosed) ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  if (piped_input && options.KeepInputOpen) ::close(in_pipe[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
  return run;
}

}  // namespace pavo::testing
