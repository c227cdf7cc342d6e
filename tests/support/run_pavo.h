// Test support: the one way the tests run a program as a child process. The
// program is the real pavo binary (PAVO_BINARY) or another of the project's
// programs (pavo-convert), or a tool the window tests
// drive (the X server, xdotool, import). No shell is involved; standard
// output and standard error are captured, and standard input is empty
// (/dev/null) unless the run gives it bytes or a terminal, so a run without a
// key script never waits for a keyboard. A run either goes from start to end
// (RunPavo), or the test acts while it runs (PavoProcess: it waits for text
// or for the key wait, types, sends signals, suspends and hangs up).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/ordinary_user.h"
#include "support/scratch_dir.h"

extern char** environ;

namespace pavo::testing {

struct PavoRun {
  std::string Out;           // standard output
  std::string Err;           // standard error
  int ExitCode = -1;         // -1 when the process ended by a signal, or never ran
  int Signal = 0;            // the signal that ended it, if one did
  bool TimedOut = false;     // killed after the time limit
  termios TerminalBefore{};  // on a terminal: its modes before the run
  termios TerminalAfter{};   // ...and once the process was gone
  // With job control: the terminal's modes each time the program stopped.
  std::vector<termios> TerminalWhenStopped;
};

struct PavoRunOptions {
  std::string Binary = PAVO_BINARY;  // the project's program to run: pavo, or pavo-convert
  std::string Program = {};          // a program found on PATH to run in place of it
  std::string Directory = {};        // working directory; empty: the test's own
  std::string Display = {};          // the DISPLAY it sees; empty: none, and no WAYLAND_DISPLAY
  std::vector<std::pair<std::string, std::string>> Environment = {};  // further variables it sees
  // Bytes on standard input (a pipe, or typed on the terminal) before the
  // program starts, so they are always typed ahead; at most what a pipe holds.
  std::string Input = {};
  bool KeepInputOpen = false;  // the pipe stays open (until CloseInput or the end)
  bool Terminal = false;       // standard input is a new pseudo-terminal, its controlling terminal
  bool DiscardErr = false;     // standard error goes to /dev/null (a server's log)
  // With Terminal: standard error is the terminal too, and what the terminal
  // shows is read into Err.
  bool ErrOnTerminal = false;
  // Run as root, the process becomes OrdinaryUser() and runs a copy of pavo
  // that the user can reach; its working directory must be one it can enter.
  bool AsOrdinaryUser = false;
  int TimeoutMs = 30000;  // a run that has not ended this long after Finish begins is killed
  // Standard output goes to the file at OutputPath (/dev/full, say) instead
  // of the pipe; or, with OutputClosed, to the pipe whose reader is gone.
  std::string OutputPath = {};
  bool OutputClosed = false;
  // With a terminal: the program runs as a job of a small job-control shell,
  // the terminal's session leader, in the foreground. When the job stops
  // (Ctrl+Z, SIGSTOP), the shell notes the terminal's modes, sets back those
  // it had at the start, as a shell does, and continues the job in the
  // foreground, as fg does. It ends as the job ends.
  bool JobControl = false;
  // With job control: the first stop is continued in the background for a
  // moment, the shell keeping the terminal, as bg does, and then as fg does.
  bool BackgroundFirst = false;
  // Runs in the child just before exec, its standard descriptors and working
  // directory in place (a limit set, a descriptor closed, a signal held, a
  // mount; not with JobControl): only calls that are safe there. When it
  // returns false the child ends with exit code kInChildFailed instead.
  std::function<bool()> InChild = nullptr;
  // With a terminal: standard output is the terminal too, and Out is all
  // that was written to it; the terminal's size in cells and pixels.
  bool OutputOnTerminal = false;
  int Columns = 80, Rows = 24, WidthPixels = 0, HeightPixels = 0;
};

inline constexpr int kInChildFailed = 125;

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

// A copy of the project's program in a directory of its own that every user
// may enter: the build tree can sit under one that only its owner may enter
// (a clone in root's home). Made once a test process for each program,
// removed at its exit.
inline std::string ForEveryUser(const std::string& binary) {
  namespace fs = std::filesystem;
  constexpr fs::perms kEveryoneRunsIt = fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec;
  static const ScratchDir dir;
  std::error_code error;
  fs::permissions(dir.Path(), kEveryoneRunsIt, error);
  const std::string path = dir / fs::path(binary).filename().string();
  if (!fs::exists(path)) {
    fs::copy_file(binary, path, error);
    fs::permissions(path, kEveryoneRunsIt, error);
  }
  return path;
}

class PavoProcess {
 public:
  // Starts options.Binary (or options.Program) with the arguments.
  explicit PavoProcess(const std::vector<std::string>& args, const PavoRunOptions& options = {})
      : options_(options) {
    std::optional<UserIds> user;
    std::string program = options.Program.empty() ? options.Binary : options.Program;
    if (options.AsOrdinaryUser && options.Program.empty() && (user = OrdinaryUser())) {
      program = ForEveryUser(options.Binary);
    }
    // Everything the child needs is made here: between fork and exec it
    // only calls what is safe in a child of a process with threads.
    strings_ = {program};
    strings_.insert(strings_.end(), args.begin(), args.end());
    for (std::string& s : strings_) argv_.push_back(s.data());
    argv_.push_back(nullptr);
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry = *e;
      if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=")) continue;
      bool replaced = false;
      for (const auto& [name, value] : options.Environment) {
        replaced = replaced || (entry.starts_with(name) && entry.substr(name.size(), 1) == "=");
      }
      if (!replaced) environment_.emplace_back(entry);
    }
    if (!options.Display.empty()) environment_.push_back("DISPLAY=" + options.Display);
    // In place of what it inherits: the first of a name is the one a
    // program sees.
    for (const auto& [name, value] : options.Environment)
      environment_.push_back(name + "=" + value);
    for (std::string& s : environment_) envp_.push_back(s.data());
    envp_.push_back(nullptr);
    const std::string cannot_become = "run_pavo: cannot become the user nobody";
    const std::string cannot_enter = "run_pavo: cannot enter " + options.Directory;
    const std::string cannot_run = "run_pavo: cannot run " + program;

    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
    int report_pipe[2] = {-1, -1};
    const bool piped_input = !options.Terminal && (options.KeepInputOpen || !options.Input.empty());
    const bool job_control = options.Terminal && options.JobControl;
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 ||
        (!options.DiscardErr && !options.ErrOnTerminal && ::pipe2(err_pipe, O_CLOEXEC) != 0) ||
        (piped_input && ::pipe2(in_pipe, O_CLOEXEC) != 0) ||
        (job_control && ::pipe2(report_pipe, O_CLOEXEC) != 0) ||
        (options.Terminal && !OpenTerminal())) {
      for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1],
                     report_pipe[0], report_pipe[1]}) {
        if (fd >= 0) ::close(fd);
      }
      run_.Err = "[run_pavo: no pipes or no pseudo-terminal]\n";
      return;
    }
    if (options.Terminal) {
      Resize(options.Columns, options.Rows, options.WidthPixels, options.HeightPixels);
      ::tcgetattr(slave_, &run_.TerminalBefore);
    }
    in_ = in_pipe[1];
    Type(options.Input);
    // With OutputClosed the reader is gone before the child exists: the
    // child's own copy of the read end closes at exec (O_CLOEXEC), so the
    // program's first write already finds no reader, however soon it comes.
    if (options.OutputClosed) {
      ::close(out_pipe[0]);
      out_pipe[0] = -1;
    }

    pid_ = ::fork();
    if (pid_ == 0) {
      if (options.Terminal) {
        // A session of its own, with the terminal as its controlling one.
        if (::setsid() < 0 || ::ioctl(slave_, TIOCSCTTY, 0) != 0) ::_exit(126);
      } else {
        ::setpgid(0, 0);  // a group of its own, killed whole at the end
      }
      const int in = options.Terminal ? slave_
                     : piped_input    ? in_pipe[0]
                                      : ::open("/dev/null", O_RDONLY);
      const int err = options.DiscardErr                          ? ::open("/dev/null", O_WRONLY)
                      : options.Terminal && options.ErrOnTerminal ? slave_
                                                                  : err_pipe[1];
      const int out = options.Terminal && options.OutputOnTerminal ? slave_
                      : options.OutputPath.empty()                 ? out_pipe[1]
                                                   : ::open(options.OutputPath.c_str(), O_WRONLY);
      ::dup2(in, STDIN_FILENO);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      if (user && !BecomeUser(*user)) ChildFails(cannot_become.c_str());
      if (!options.Directory.empty() && ::chdir(options.Directory.c_str()) != 0) {
        ChildFails(cannot_enter.c_str());
      }
      if (job_control) RunJobControlShell(report_pipe[1]);
      if (options.InChild && !options.InChild()) ::_exit(kInChildFailed);
      if (options.Program.empty()) {
        ::execve(argv_[0], argv_.data(), envp_.data());
      } else {
        ::execvpe(argv_[0], argv_.data(), envp_.data());
      }
      ChildFails(cannot_run.c_str());
    }
    ::close(out_pipe[1]);
    if (err_pipe[1] >= 0) ::close(err_pipe[1]);
    if (in_pipe[0] >= 0) ::close(in_pipe[0]);
    if (report_pipe[1] >= 0) ::close(report_pipe[1]);
    out_ = out_pipe[0];
    err_ = err_pipe[0];
    report_ = report_pipe[0];
    out_open_ = out_ >= 0;
    err_open_ = err_ >= 0;
    job_ = job_control ? -1 : pid_;
    if (pid_ < 0) {
      run_.Err = "[run_pavo: fork failed]\n";
      CloseAll();
      return;
    }
    if (piped_input && !options.KeepInputOpen) CloseInput();
  }

  ~PavoProcess() {
    if (Running()) {
      KillAll();
      ::waitpid(pid_, nullptr, 0);
    }
    CloseAll();
  }
  PavoProcess(const PavoProcess&) = delete;
  PavoProcess& operator=(const PavoProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& Out() const { return run_.Out; }
  const std::string& Err() const { return run_.Err; }

  // Reads what the process writes, for ms milliseconds (0: what is there
  // now). False once standard output and standard error have both closed.
  bool Pump(int ms) {
    const long long end = NowMs() + ms;
    do {
      if (!out_open_ && !err_open_) return false;
      pollfd fds[4] = {{out_open_ ? out_ : -1, POLLIN, 0},
                       {err_open_ ? err_ : -1, POLLIN, 0},
                       {master_, POLLIN, 0},
                       {report_, POLLIN, 0}};
      const int wait = static_cast<int>(std::clamp<long long>(end - NowMs(), 0, 10));
      if (::poll(fds, 4, wait) < 0 && errno != EINTR) return false;
      char buffer[65536];
      if ((fds[2].revents & POLLIN) != 0) ReadTerminal(buffer, sizeof buffer);
      if ((fds[3].revents & (POLLIN | POLLHUP)) != 0) ReadReport();
      for (int i = 0; i < 2; ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          (i == 0 ? run_.Out : run_.Err).append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          (i == 0 ? out_open_ : err_open_) = false;
        }
      }
    } while (NowMs() < end);
    return out_open_ || err_open_;
  }

  // Reads until standard output holds the text; false when it does not
  // within timeout_ms, or the process ended without writing it.
  bool WaitFor(std::string_view text, int timeout_ms = 20000) {
    const long long end = NowMs() + timeout_ms;
    while (run_.Out.find(text) == std::string::npos) {
      if (NowMs() >= end || !Pump(10)) return run_.Out.find(text) != std::string::npos;
    }
    return true;
  }

  // Reads until standard output holds the text and the process sleeps: it
  // waits for a key, so a key typed now is not one typed ahead.
  bool WaitForKeyWait(std::string_view text, int timeout_ms = 20000) {
    const long long end = NowMs() + timeout_ms;
    if (!WaitFor(text, timeout_ms)) return false;
    while (!Sleeping(job_)) {
      if (NowMs() >= end || !Pump(1)) return false;
    }
    return true;
  }

  // Reads until standard output holds the text after its first `from`
  // bytes, the process sleeps and for 100 ms nothing more came: a drawing
  // the program made before it waits for a key is whole.
  bool WaitForQuiet(std::string_view text, size_t from = 0, int timeout_ms = 20000) {
    const long long end = NowMs() + timeout_ms;
    while (run_.Out.find(text, from) == std::string::npos || !Sleeping(job_) ||
           NowMs() - last_out_ms_ < 100) {
      if (NowMs() >= end || !Pump(5)) return false;
    }
    return true;
  }

  // The terminal takes a new size (the program gets SIGWINCH).
  void Resize(int columns, int rows, int width_pixels, int height_pixels) {
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns),
                 static_cast<unsigned short>(width_pixels),
                 static_cast<unsigned short>(height_pixels)};
    ::ioctl(master_, TIOCSWINSZ, &size);
  }

  // With job control: reads until the program has stopped `stops` times in
  // all and, continued, waits for a key again.
  bool WaitForStops(size_t stops, int timeout_ms = 20000) {
    const long long end = NowMs() + timeout_ms;
    while (run_.TerminalWhenStopped.size() < stops || !Sleeping(job_)) {
      if (NowMs() >= end || !Pump(1)) return false;
    }
    return true;
  }

  // Bytes typed on the terminal, or written to the input pipe.
  void Type(std::string_view bytes) {
    const int fd = master_ >= 0 ? master_ : in_;
    while (fd >= 0 && !bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n <= 0) break;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Sent to the program (with job control, the job, not the shell).
  void Signal(int signal) {
    if (Running() && job_ > 0) ::kill(job_, signal);
  }

  // The terminal closes (its master side): the program's terminal hangs up.
  void HangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // Ends standard input (a pipe): the program reads its end.
  void CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  // The terminal's modes now.
  termios TerminalModes() const {
    termios modes{};
    if (slave_ >= 0) ::tcgetattr(slave_, &modes);
    return modes;
  }

  // Reads to the end and reaps the process; one still running
  // options.TimeoutMs after the call is killed. Input stays as it is.
  PavoRun Finish() {
    if (!Running()) return run_;
    const long long end = NowMs() + options_.TimeoutMs;
    while (Pump(10)) {
      if (NowMs() > end) {
        KillAll();
        run_.TimedOut = true;
        run_.Err += "\n[run_pavo: killed after the timeout]\n";
        break;
      }
    }
    // A process that closed its standard output and error is held to the
    // time limit too.
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (!run_.TimedOut && NowMs() > end) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        run_.TimedOut = true;
        run_.Err += "\n[run_pavo: killed after the timeout]\n";
      }
      ::usleep(1000);
    }
    reaped_ = true;
    // What the terminal still holds: nothing ends it while the slave is open.
    char buffer[65536];
    for (pollfd fd{master_, POLLIN, 0}; master_ >= 0 && ::poll(&fd, 1, 50) > 0;) {
      if (!ReadTerminal(buffer, sizeof buffer)) break;
    }
    if (WIFEXITED(status)) run_.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run_.Signal = WTERMSIG(status);
    if (slave_ >= 0) ::tcgetattr(slave_, &run_.TerminalAfter);
    CloseAll();
    return run_;
  }

 private:
  bool Running() const { return pid_ > 0 && !reaped_; }

  bool OpenTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return slave_ >= 0;
  }

  // What the terminal got: the program's output or its errors on it, or the
  // echo of what was typed, which goes nowhere. False when nothing could be
  // read.
  bool ReadTerminal(char* buffer, size_t size) {
    const ssize_t n = ::read(master_, buffer, size);
    if (n <= 0) return false;
    if (options_.ErrOnTerminal) run_.Err.append(buffer, static_cast<size_t>(n));
    if (options_.OutputOnTerminal) {
      run_.Out.append(buffer, static_cast<size_t>(n));
      last_out_ms_ = NowMs();
    }
    return true;
  }

  void KillAll() {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    if (job_ > 0 && job_ != pid_) ::kill(-job_, SIGKILL);
  }

  // The shell's reports: the job's pid, then the terminal's modes at each stop.
  void ReadReport() {
    char buffer[512];
    const ssize_t n = ::read(report_, buffer, sizeof buffer);
    if (n <= 0) {
      ::close(report_);
      report_ = -1;
      return;
    }
    report_bytes_.append(buffer, static_cast<size_t>(n));
    if (job_ < 0 && report_bytes_.size() >= sizeof job_) {
      std::memcpy(&job_, report_bytes_.data(), sizeof job_);
      report_bytes_.erase(0, sizeof job_);
    }
    while (job_ > 0 && report_bytes_.size() >= sizeof(termios)) {
      termios modes{};
      std::memcpy(&modes, report_bytes_.data(), sizeof modes);
      run_.TerminalWhenStopped.push_back(modes);
      report_bytes_.erase(0, sizeof modes);
    }
  }

  // In the child, which becomes the shell: the session leader, with the
  // job in a process group of its own in the terminal's foreground. Only
  // calls that are safe in a child of a process with threads.
  [[noreturn]] void RunJobControlShell(int report_fd) {
    ::close(master_);            // a hang-up is the test's to make
    ::signal(SIGTTOU, SIG_IGN);  // it hands the foreground on from the background
    const pid_t job = ::fork();
    if (job == 0) {
      ::close(report_fd);
      ::setpgid(0, 0);
      ::tcsetpgrp(slave_, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
      if (options_.Program.empty()) {
        ::execve(argv_[0], argv_.data(), envp_.data());
      } else {
        ::execvpe(argv_[0], argv_.data(), envp_.data());
      }
      ::_exit(127);
    }
    ::setpgid(job, job);
    ::tcsetpgrp(slave_, job);
    // The job's output ends with the job.
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    [[maybe_unused]] ssize_t n = ::write(report_fd, &job, sizeof job);
    bool backgrounded = false;
    for (;;) {
      int status = 0;
      if (::waitpid(job, &status, WUNTRACED) < 0) ::_exit(126);
      if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
      if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
        ::_exit(126);
      }
      termios modes{};
      ::tcgetattr(slave_, &modes);
      n = ::write(report_fd, &modes, sizeof modes);
      ::tcsetattr(slave_, TCSANOW, &run_.TerminalBefore);
      if (options_.BackgroundFirst && !backgrounded) {
        backgrounded = true;
        ::tcsetpgrp(slave_, ::getpid());
        ::kill(-job, SIGCONT);
        timespec moment{0, 300 * 1000000L};
        while (::nanosleep(&moment, &moment) != 0 && errno == EINTR) {
        }
      }
      ::tcsetpgrp(slave_, job);
      ::kill(-job, SIGCONT);
    }
  }

  // In the child, between fork and exec: says why on standard error and ends.
  static void ChildFails(const char* what) {
    const char* why = std::strerror(errno);
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, what, std::strlen(what));
    n = ::write(STDERR_FILENO, ": ", 2);
    n = ::write(STDERR_FILENO, why, std::strlen(why));
    n = ::write(STDERR_FILENO, "\n", 1);
    ::_exit(127);
  }

  void CloseAll() {
    for (int* fd : {&out_, &err_, &in_, &master_, &slave_, &report_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    out_open_ = err_open_ = false;
  }

  PavoRunOptions options_;
  std::vector<std::string> strings_, environment_;
  std::vector<char*> argv_, envp_;
  PavoRun run_;
  pid_t pid_ = -1;
  pid_t job_ = -1;  // the program: pid_, or with job control the shell's job
  bool reaped_ = false;
  int out_ = -1, err_ = -1, in_ = -1, master_ = -1, slave_ = -1, report_ = -1;
  std::string report_bytes_;
  bool out_open_ = false, err_open_ = false;
  long long last_out_ms_ = 0;
};

// Runs options.Binary (or options.Program) from start to end.
inline PavoRun RunPavo(const std::vector<std::string>& args, const PavoRunOptions& options = {}) {
  PavoProcess process(args, options);
  return process.Finish();
}

// Runs pavo-convert from start to end.
inline PavoRun RunPavoConvert(const std::vector<std::string>& args, PavoRunOptions options = {}) {
  options.Binary = PAVO_CONVERT_BINARY;
  return RunPavo(args, options);
}

}  // namespace pavo::testing
