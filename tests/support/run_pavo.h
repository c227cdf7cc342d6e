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
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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

// A run of pavo on a pseudo-terminal of its own, its controlling terminal,
// as standard input and standard output (standard error stays a pipe). The
// steps come in turn, each once what the terminal got since the one before
// holds its text.
struct TerminalStep {
  std::string WhenOutHas;     // once the terminal's output since the last step holds this
  bool WhenWaiting = false;   // ...and pavo waits: it sleeps, and for 100 ms it wrote nothing
                              // (always so for typing)
  int AfterMs = 0;            // ...and this long after that
  std::string Type;           // then these bytes are typed on the terminal
  int Columns = 0, Rows = 0;  // the terminal takes this size, when Columns > 0
  int WidthPixels = 0, HeightPixels = 0;
  int Signal = 0;  // pavo gets this signal
};

struct TerminalRunOptions {
  std::string Directory;  // working directory; empty: the test's own
  int Columns = 80, Rows = 24, WidthPixels = 0, HeightPixels = 0;
  std::vector<TerminalStep> Steps;
  // Set in pavo's environment (TERM and the rest), after DISPLAY and
  // WAYLAND_DISPLAY are unset unless allow_display.
  std::vector<std::pair<std::string, std::string>> Environment;
  bool AllowDisplay = false;
  // pavo runs as a job of a job-control shell, which, when the job stops
  // (Ctrl+Z), takes the terminal back with its own modes and, a stop_ms
  // later, continues the job in the foreground (fg).
  bool AsJob = false;
  int StopMs = 300;
  int TimeoutMs = 30000;
};

struct TerminalPavoRun {
  std::string Out;  // all that was written to the terminal
  std::string Err;
  int ExitCode = -1;
  int Signal = 0;
  termios ModesBefore{};  // the terminal before the run and after it
  termios ModesAfter{};
  std::vector<size_t> OutAtStep;  // how much the terminal had got when each step came
  bool Stopped = false;           // the job stopped (AsJob)
};

inline TerminalPavoRun RunPavoOnTerminal(const std::vector<std::string>& args,
                                         const TerminalRunOptions& options) {
  TerminalPavoRun run;
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  int err_pipe[2], report_pipe[2];
  if (slave < 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 || ::pipe2(report_pipe, O_CLOEXEC) != 0) {
    return run;
  }
  const auto resize = [&](int columns, int rows, int width, int height) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns),
                 static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
    ::ioctl(master, TIOCSWINSZ, &size);
  };
  resize(options.Columns, options.Rows, options.WidthPixels, options.HeightPixels);
  ::tcgetattr(slave, &run.ModesBefore);
  PavoArgv argv(args);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(126);
    if (!options.Directory.empty() && ::chdir(options.Directory.c_str()) != 0) ::_exit(127);
    if (!options.AllowDisplay) {
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
    }
    for (const auto& [name, value] : options.Environment) ::setenv(name.c_str(), value.c_str(), 1);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    if (!options.AsJob) {
      ::execv(PAVO_BINARY, argv.Data());
      ::_exit(127);
    }
    // The job-control shell.
    ::signal(SIGTTOU, SIG_IGN);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::tcsetpgrp(slave, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
      ::execv(PAVO_BINARY, argv.Data());
      ::_exit(127);
    }
    ::setpgid(job, job);
    ::tcsetpgrp(slave, job);
    [[maybe_unused]] ssize_t n = ::write(report_pipe[1], &job, sizeof job);
    for (;;) {
      int status = 0;
      if (::waitpid(job, &status, WUNTRACED) < 0) ::_exit(126);
      if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
      if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
        ::_exit(126);
      }
      ::tcsetpgrp(slave, ::getpid());
      ::tcsetattr(slave, TCSANOW, &run.ModesBefore);
      const char stopped = 1;
      n = ::write(report_pipe[1], &stopped, 1);
      timespec pause{options.StopMs / 1000, (options.StopMs % 1000) * 1000000L};
      nanosleep(&pause, nullptr);
      ::tcsetpgrp(slave, job);
      ::kill(-job, SIGCONT);
    }
  }
  ::close(err_pipe[1]);
  ::close(report_pipe[1]);
  pid_t pavo = options.AsJob ? -1 : pid;
  if (options.AsJob) {
    pollfd fd{report_pipe[0], POLLIN, 0};
    if (::poll(&fd, 1, 5000) <= 0 || ::read(report_pipe[0], &pavo, sizeof pavo) != sizeof pavo) {
      pavo = -1;
    }
  }

  const long long start = NowMs();
  size_t step = 0, step_from = 0;
  long long seen_at = -1, last_output_at = start;
  bool err_open = true, out_open = true, report_open = true, exited = false;
  int status = 0;
  while (out_open || err_open || !exited) {
    const long long now = NowMs();
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (step < options.Steps.size() && pavo > 0) {
      const TerminalStep& next = options.Steps[step];
      const bool wait = next.WhenWaiting || !next.Type.empty();
      const bool waiting = !wait || (now - last_output_at >= 100 && Sleeping(pavo));
      if (seen_at < 0 && run.Out.find(next.WhenOutHas, step_from) != std::string::npos && waiting) {
        seen_at = now;
      }
      if (seen_at >= 0 && now >= seen_at + next.AfterMs && waiting) {
        run.OutAtStep.push_back(run.Out.size());
        step_from = run.Out.size();
        if (!next.Type.empty()) {
          [[maybe_unused]] const ssize_t n = ::write(master, next.Type.data(), next.Type.size());
        }
        if (next.Columns > 0) {
          resize(next.Columns, next.Rows, next.WidthPixels, next.HeightPixels);
        }
        if (next.Signal != 0) ::kill(pavo, next.Signal);
        ++step;
        seen_at = -1;
      }
    }
    if (now - start > options.TimeoutMs) {
      ::kill(pid, SIGKILL);
      if (pavo > 0) ::kill(pavo, SIGKILL);
      run.Err += "\n[run_pavo: killed after the timeout]\n";
      if (!exited) ::waitpid(pid, &status, 0);
      exited = true;
      break;
    }
    // The terminal's output is read until the process is gone and nothing
    // more comes (its master side reads EIO once no one holds the slave).
    pollfd fds[3] = {{out_open ? master : -1, POLLIN, 0},
                     {err_open ? err_pipe[0] : -1, POLLIN, 0},
                     {report_open ? report_pipe[0] : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 3, 5);
    if (ready < 0 && errno != EINTR) break;
    char buffer[65536];
    if ((fds[2].revents & (POLLIN | POLLHUP)) != 0) {
      if (::read(report_pipe[0], buffer, 1) == 1) {
        run.Stopped = true;
      } else {
        report_open = false;
      }
    }
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.Out : run.Err).append(buffer, static_cast<size_t>(n));
        if (i == 0) last_output_at = now;
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? out_open : err_open) = false;
      }
    }
    if (exited && ready == 0) out_open = false;
  }
  ::tcgetattr(slave, &run.ModesAfter);
  ::close(slave);
  ::close(master);
  ::close(err_pipe[0]);
  ::close(report_pipe[0]);
  if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
  return run;
}

}  // namespace pavo::testing
