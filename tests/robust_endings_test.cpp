// The ways a run is stopped, through the real program on a terminal: STOP in
// the key script, SIGINT, SIGTERM, SIGHUP, SIGQUIT, Ctrl+C and Ctrl+\ typed
// on the terminal and the terminal closed, at start-up, during a load, during
// free placement, in the help screen and in the key loop, also after Ctrl+Z
// and fg. Every one ends with "^C" and exit code 255, gives the terminal its
// modes back and leaves no file behind but the screenshot asked for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "robust_files.h"
#include "support/png_reader.h"
#include "support/run_pavo.h"
#include "viewer/texts.h"
#include "viewer_fixtures.h"

namespace pavo::testing {
namespace {

// The terminal's modes that a keyboard run changes and must give back.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// As Ending::signal, what the terminal does instead of a signal sent:
constexpr int kCtrlC = -1;          // Ctrl+C typed
constexpr int kCtrlBackslash = -2;  // Ctrl+\ typed
constexpr int kHangUp = -3;         // the terminal closed (its master side)
// As Ending::suspend: Ctrl+Z typed (or SIGSTOP sent, which no handler sees).
constexpr int kCtrlZ = -4;

struct TerminalRun {
  PavoRun Run;
  termios Before{};   // the terminal before the run
  termios Stopped{};  // while the process was stopped (a run with a suspension)
  termios During{};   // when the ending came
  termios After{};    // once the process was gone
  bool WasStopped = false;
  bool Ok = false;  // the terminal could be made and the process started
};

// The job-control shell of a run with a suspension: the session leader with
// the terminal as its controlling one, pavo a job of its own in the
// terminal's foreground. When the job stops, the shell sends the terminal's
// modes to report_fd and, as a shell does, sets its own modes (own_modes)
// back; then it continues the job in the foreground (fg). It ends as pavo
// ends.
[[noreturn]] void JobControlShell(int slave, const termios& own_modes, int report_fd, char** argv) {
  ::signal(SIGTTOU, SIG_IGN);  // it hands the foreground on from the background
  const pid_t pavo = ::fork();
  if (pavo == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(slave, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    ::execv(PAVO_BINARY, argv);
    ::_exit(127);
  }
  ::setpgid(pavo, pavo);
  ::tcsetpgrp(slave, pavo);
  ::close(STDOUT_FILENO);  // the job's output ends with the job
  ::close(STDERR_FILENO);
  [[maybe_unused]] ssize_t n = ::write(report_fd, &pavo, sizeof pavo);
  for (;;) {
    int status = 0;
    if (::waitpid(pavo, &status, WUNTRACED) < 0) ::_exit(126);
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
      ::signal(WTERMSIG(status), SIG_DFL);
      ::raise(WTERMSIG(status));
      ::_exit(126);
    }
    termios modes{};
    ::tcgetattr(slave, &modes);
    n = ::write(report_fd, &modes, sizeof modes);
    ::tcsetattr(slave, TCSANOW, &own_modes);
    ::tcsetpgrp(slave, pavo);
    ::kill(-pavo, SIGCONT);
  }
}

// Runs pavo with a new pseudo-terminal as its controlling terminal and
// standard input; standard output and standard error are pipes. Once the
// transcript holds type_when, and 300 ms later (the viewer drops a key typed
// while it is busy), `typed` is typed, or the suspension comes (kCtrlZ or
// SIGSTOP, after which the job-control shell continues pavo); once the
// transcript holds wait_for (and pavo, suspended, waits again), and after_ms
// later, the ending comes: the signal, or what kCtrlC, kCtrlBackslash and
// kHangUp stand for, or nothing (0: the key script ends the run).
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& directory,
                          const std::string& type_when, const std::string& typed,
                          const std::string& wait_for, int after_ms, int signal, int suspend = 0) {
  TerminalRun result;
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return result;
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  int out_pipe[2], err_pipe[2], report_pipe[2];
  if (slave < 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(report_pipe, O_CLOEXEC) != 0) {
    return result;
  }
  ::tcgetattr(slave, &result.Before);

  PavoArgv argv(args);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(126);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::dup2(slave, STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ::close(report_pipe[0]);
    if (suspend != 0) JobControlShell(slave, result.Before, report_pipe[1], argv.Data());
    ::execv(PAVO_BINARY, argv.Data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(report_pipe[1]);
  result.Ok = pid > 0;
  pid_t pavo = suspend != 0 ? -1 : pid;
  std::string report;  // what the shell sent: pavo's pid, then the modes of each stop

  const long long start = NowMs();
  long long seen_at = -1, type_seen_at = -1;
  bool typed_done = typed.empty() && suspend == 0, ended = false;
  bool out_open = true, err_open = true, report_open = suspend != 0;
  while (result.Ok && (out_open || err_open)) {
    const long long now = NowMs();
    if (type_seen_at < 0 && result.Run.Out.find(type_when) != std::string::npos) {
      type_seen_at = now;
    }
    if (!typed_done && pavo > 0 && type_seen_at >= 0 && now >= type_seen_at + 300) {
      if (suspend == SIGSTOP) {
        ::kill(pavo, SIGSTOP);
      } else {
        const std::string keys = suspend == kCtrlZ ? "\x1a" : typed;
        [[maybe_unused]] const ssize_t n = ::write(master, keys.data(), keys.size());
      }
      typed_done = true;
    }
    // A suspended run goes on once the shell has seen the stop and pavo waits again.
    const bool going_on = suspend == 0 || (result.WasStopped && Sleeping(pavo));
    if (seen_at < 0 && typed_done && going_on &&
        result.Run.Out.find(wait_for) != std::string::npos) {
      seen_at = now;
    }
    if (!ended && seen_at >= 0 && now >= seen_at + after_ms) {
      ::tcgetattr(slave, &result.During);
      if (signal == kCtrlC || signal == kCtrlBackslash) {
        const char key = signal == kCtrlC ? '\x03' : '\x1c';
        [[maybe_unused]] const ssize_t n = ::write(master, &key, 1);
      } else if (signal == kHangUp) {
        ::close(master);
        master = -1;
      } else if (signal != 0) {
        ::kill(pavo, signal);
      }
      ended = true;
    }
    if (now - start > 20000) {
      ::kill(pid, SIGKILL);
      if (pavo > 0) ::kill(pavo, SIGKILL);
      result.Run.Err += "\n[killed after the timeout]\n";
      break;
    }
    pollfd fds[4] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                     {err_open ? err_pipe[0] : -1, POLLIN, 0},
                     {master, POLLIN, 0},
                     {report_open ? report_pipe[0] : -1, POLLIN, 0}};
    if (::poll(fds, 4, 1) < 0 && errno != EINTR) break;
    char buffer[4096];
    if ((fds[2].revents & POLLIN) != 0) {
      [[maybe_unused]] const ssize_t echo = ::read(master, buffer, sizeof buffer);
    }
    if ((fds[3].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t n = ::read(report_pipe[0], buffer, sizeof buffer);
      if (n > 0) report.append(buffer, static_cast<size_t>(n));
      if (n <= 0) report_open = false;
      if (pavo < 0 && report.size() >= sizeof pavo) std::memcpy(&pavo, report.data(), sizeof pavo);
      if (!result.WasStopped && report.size() >= sizeof pavo + sizeof(termios)) {
        std::memcpy(&result.Stopped, report.data() + sizeof pavo, sizeof(termios));
        result.WasStopped = true;
      }
    }
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.Run.Out : result.Run.Err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? out_open : err_open) = false;
      }
    }
  }
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.Run.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.Run.Signal = WTERMSIG(status);
  ::tcgetattr(slave, &result.After);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  ::close(report_pipe[0]);
  ::close(slave);
  if (master >= 0) ::close(master);
  return result;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The working directory of every run: a small picture, a 640 x 800 one that
// takes a while to load, and a palette.
void MakeFixtures(const ScratchDir& dir) {
  dir.Write("PIC.CEL", StripedCel(40, 30));
  dir.Write("BIG.CEL", StripedCel(640, 800));
  dir.Write("A.KCF", KcfBytes());
}

// The directory as it was, with the screenshot when one was asked for.
void ExpectNothingLeftBehind(const ScratchDir& dir, const std::vector<std::string>& before,
                             bool screenshot) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {"A.KCF", "BIG.CEL", "PIC.CEL"};
  if (screenshot) expected.push_back("shot.png");
  EXPECT_EQ(names, expected);
  if (screenshot) {
    const DecodedPng png = ReadPng(dir / "shot.png");
    EXPECT_TRUE(png.Ok) << png.Error;
    std::filesystem::remove(dir / "shot.png");
  }
  // What remains is as it was: no file read was changed.
  EXPECT_EQ(DirectoryState(dir.Path()), before);
}

// Keys as a terminal sends them.
const std::string kLeft = "\x1b[D", kUp = "\x1b[A", kDelete = "\x1b[3~", kEnd = "\x1b[F";

struct Ending {
  const char* What;
  std::vector<std::string> Arguments = {};  // after --display=headless
  int Signal = 0;  // a signal, kCtrlC, kCtrlBackslash, kHangUp, or 0: STOP in the key script
  std::string WaitFor = {};  // the ending comes once the transcript holds this
  int AfterMs = 0;           // ...and this long after
  bool Screenshot = false;
  std::string TypeWhen = {};  // `typed` is typed once the transcript holds this
  std::string Typed = {};
  int Suspend = 0;  // kCtrlZ or SIGSTOP (in place of `typed`), then fg
  friend void PrintTo(const Ending& c, std::ostream* os) { *os << c.What; }
};

class RobustEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(RobustEnding, EndsWithCaretCAndExitCode255) {
  const Ending& c = GetParam();
  ScratchDir dir;
  MakeFixtures(dir);
  const std::vector<std::string> before = DirectoryState(dir.Path());
  std::vector<std::string> arguments = {"--display=headless"};
  if (c.Screenshot) arguments.push_back("--screenshot=shot.png");
  arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());

  const TerminalRun t = RunOnTerminal(arguments, dir.Path().string(), c.TypeWhen, c.Typed,
                                      c.WaitFor, c.AfterMs, c.Signal, c.Suspend);
  ASSERT_TRUE(t.Ok) << "no pseudo-terminal";
  EXPECT_EQ(t.Run.Signal, 0);
  EXPECT_EQ(t.Run.ExitCode, 255) << t.Run.Out << t.Run.Err;
  EXPECT_TRUE(EndsWith(t.Run.Out, "^C\n")) << t.Run.Out;
  EXPECT_EQ(t.Run.Err, "");
  const bool keyboard = c.Signal != 0;
  if (keyboard) {
    // The keyboard run had the terminal in its own modes: no line editing,
    // no echo; after a suspension too.
    EXPECT_EQ(t.During.c_lflag & (ICANON | ECHO), 0u);
  }
  if (c.Suspend != 0) {
    EXPECT_TRUE(t.WasStopped);
    if (c.Suspend == kCtrlZ) {
      EXPECT_TRUE(SameModes(t.Stopped, t.Before)) << "stopped in the run's modes";
    }
  }
  // A terminal that was closed has no modes left to give back.
  if (c.Signal != kHangUp) {
    EXPECT_TRUE(SameModes(t.After, t.Before)) << "the terminal keeps the run's modes";
  }
  ExpectNothingLeftBehind(dir, before, c.Screenshot);
}

const std::string kPrompt = "[SPACE]";
const std::string kAnyKey = std::string(texts::kPressAnyKey);

INSTANTIATE_TEST_SUITE_P(
    Table, RobustEnding,
    ::testing::Values(
        // STOP in the key script, at each kind of key wait.
        Ending{.What = "StopInFreePlacement",
               .Arguments = {"--keys=STOP", "-5", "PIC.CEL", "A.KCF"},
               .Screenshot = true},
        Ending{.What = "StopAfterMovesInFreePlacement",
               .Arguments = {"--keys=LEFT UP STOP", "-5", "PIC.CEL", "A.KCF"}},
        Ending{.What = "StopInTheHelpScreen",
               .Arguments = {"--keys=HELP STOP", "PIC.CEL", "A.KCF"}},
        Ending{.What = "StopInFreePlacementAfterDel",
               .Arguments = {"--keys=DEL STOP", "PIC.CEL", "A.KCF"},
               .Screenshot = true},
        Ending{.What = "StopAfterScrolling",
               .Arguments = {"--keys=UP DOWN STOP", "-P", "BIG.CEL", "A.KCF"}},
        Ending{.What = "StopWithOtherKeys", .Arguments = {"--keys=1+STOP", "PIC.CEL", "A.KCF"}},
        // At start-up: as soon as the first line is written.
        Ending{.What = "SigintAtStartUp",
               .Arguments = {"PIC.CEL", "A.KCF"},
               .Signal = SIGINT,
               .WaitFor = "\n"},
        Ending{.What = "SigtermAtStartUp",
               .Arguments = {"PIC.CEL", "A.KCF"},
               .Signal = SIGTERM,
               .WaitFor = "\n",
               .Screenshot = true},
        Ending{.What = "CtrlCAtStartUp",
               .Arguments = {"PIC.CEL", "A.KCF"},
               .Signal = kCtrlC,
               .WaitFor = "\n"},
        // During the load of a two-page picture: right after its size report.
        Ending{.What = "SigintDuringALoad",
               .Arguments = {"-P", "BIG.CEL", "A.KCF"},
               .Signal = SIGINT,
               .WaitFor = "pixcel",
               .Screenshot = true},
        Ending{.What = "SigtermDuringALoad",
               .Arguments = {"-P", "BIG.CEL", "A.KCF"},
               .Signal = SIGTERM,
               .WaitFor = "pixcel"},
        Ending{.What = "CtrlCDuringALoad",
               .Arguments = {"-P", "BIG.CEL", "A.KCF"},
               .Signal = kCtrlC,
               .WaitFor = "pixcel"},
        // Free placement waiting for keys, before and after moves, and after DEL.
        Ending{.What = "SigintInFreePlacement",
               .Arguments = {"-5", "PIC.CEL", "A.KCF"},
               .Signal = SIGINT,
               .WaitFor = kPrompt},
        Ending{.What = "SigtermInFreePlacement",
               .Arguments = {"-5", "PIC.CEL", "A.KCF"},
               .Signal = SIGTERM,
               .WaitFor = kPrompt,
               .Screenshot = true},
        Ending{.What = "CtrlCAfterMovesInFreePlacement",
               .Arguments = {"-5", "PIC.CEL", "A.KCF"},
               .Signal = kCtrlC,
               .WaitFor = kPrompt,
               .AfterMs = 100,
               .TypeWhen = kPrompt,
               .Typed = kLeft + kUp},
        Ending{.What = "SigtermInFreePlacementAfterDel",
               .Arguments = {"PIC.CEL", "A.KCF"},
               .Signal = SIGTERM,
               .WaitFor = kPrompt,
               .TypeWhen = "pixcel",
               .Typed = kDelete},
        // The help screen waiting for a key, and the key loop.
        Ending{.What = "SigintInTheHelpScreen",
               .Arguments = {"PIC.CEL", "A.KCF"},
               .Signal = SIGINT,
               .WaitFor = kAnyKey,
               .TypeWhen = "pixcel",
               .Typed = kEnd},
        Ending{.What = "SigintInTheKeyLoop",
               .Arguments = {"PIC.CEL", "A.KCF"},
               .Signal = SIGINT,
               .WaitFor = "pixcel",
               .AfterMs = 300,
               .Screenshot = true},
        Ending{.What = "SigtermInTheKeyLoop",
               .Arguments = {"-P", "BIG.CEL", "A.KCF"},
               .Signal = SIGTERM,
               .WaitFor = "pixcel",
               .AfterMs = 300},
        Ending{.What = "CtrlCInTheKeyLoop",
               .Arguments = {"PIC.CEL", "A.KCF"},
               .Signal = kCtrlC,
               .WaitFor = "pixcel",
               .AfterMs = 300,
               .Screenshot = true},
        // The terminal closed, and Ctrl+\ (SIGQUIT).
        Ending{.What = "SighupDuringALoad",
               .Arguments = {"-P", "BIG.CEL", "A.KCF"},
               .Signal = SIGHUP,
               .WaitFor = "pixcel",
               .Screenshot = true},
        Ending{.What = "HangUpInTheKeyLoop",
               .Arguments = {"PIC.CEL", "A.KCF"},
               .Signal = kHangUp,
               .WaitFor = "pixcel",
               .AfterMs = 300,
               .Screenshot = true},
        Ending{.What = "SigquitInFreePlacement",
               .Arguments = {"-5", "PIC.CEL", "A.KCF"},
               .Signal = SIGQUIT,
               .WaitFor = kPrompt,
               .Screenshot = true},
        Ending{.What = "CtrlBackslashInTheKeyLoop",
               .Arguments = {"PIC.CEL", "A.KCF"},
               .Signal = kCtrlBackslash,
               .WaitFor = "pixcel",
               .AfterMs = 300},
        // Suspended and brought back (fg): the keys are single keys again.
        Ending{.What = "CtrlZThenFgInTheKeyLoop",
               .Arguments = {"PIC.CEL", "A.KCF"},
               .Signal = kCtrlC,
               .WaitFor = "pixcel",
               .AfterMs = 100,
               .TypeWhen = "pixcel",
               .Suspend = kCtrlZ},
        Ending{.What = "CtrlZThenFgInFreePlacement",
               .Arguments = {"-5", "PIC.CEL", "A.KCF"},
               .Signal = SIGTERM,
               .WaitFor = kPrompt,
               .AfterMs = 100,
               .Screenshot = true,
               .TypeWhen = kPrompt,
               .Suspend = kCtrlZ},
        Ending{.What = "SigstopThenFgInTheKeyLoop",
               .Arguments = {"PIC.CEL", "A.KCF"},
               .Signal = kCtrlC,
               .WaitFor = "pixcel",
               .AfterMs = 100,
               .TypeWhen = "pixcel",
               .Suspend = SIGSTOP}),
    [](const auto& named) { return std::string(named.param.What); });

// A signal at a fixed time from the start, wherever the run then is: in the
// host's start, the load, the key loop, or (with TAB in the key script) the
// exit steps and the screenshot. A signal that comes before the program could
// take it ends the process before it wrote or changed anything; every other
// ends the run with 255, or leaves the exit code of a run that had already
// ended; the screenshot is written whole and nothing else is left.
struct Moment {
  int AfterMs;
  int Signal;
  bool EndsItself;  // TAB in the key script
  friend void PrintTo(const Moment& m, std::ostream* os) {
    *os << (m.Signal == SIGINT ? "SIGINT" : "SIGTERM") << " at " << m.AfterMs << " ms"
        << (m.EndsItself ? " with TAB" : "");
  }
};

class RobustSignalAtAnyMoment : public ::testing::TestWithParam<Moment> {};

TEST_P(RobustSignalAtAnyMoment, NeverLeavesAHalfWrittenRun) {
  const Moment& m = GetParam();
  ScratchDir dir;
  MakeFixtures(dir);
  const std::vector<std::string> before = DirectoryState(dir.Path());
  std::vector<std::string> arguments = {"--display=headless", "--screenshot=shot.png"};
  if (m.EndsItself) arguments.push_back("--keys=TAB");
  arguments.insert(arguments.end(), {"-P", "BIG.CEL", "A.KCF"});

  const TerminalRun t =
      RunOnTerminal(arguments, dir.Path().string(), "", "", "", m.AfterMs, m.Signal);
  ASSERT_TRUE(t.Ok) << "no pseudo-terminal";
  EXPECT_EQ(t.Run.Err, "");
  EXPECT_TRUE(SameModes(t.After, t.Before)) << "the terminal keeps the run's modes";
  if (t.Run.Signal != 0) {
    EXPECT_EQ(t.Run.Out, "") << "ended by the signal after it had begun";
    EXPECT_EQ(DirectoryState(dir.Path()), before);
    return;
  }
  if (m.EndsItself) {
    EXPECT_TRUE(t.Run.ExitCode == 255 || t.Run.ExitCode == 0) << t.Run.ExitCode;
  } else {
    EXPECT_EQ(t.Run.ExitCode, 255);
    EXPECT_TRUE(EndsWith(t.Run.Out, "^C\n")) << t.Run.Out;
  }
  ExpectNothingLeftBehind(dir, before, true);
}

std::vector<Moment> Moments() {
  std::vector<Moment> moments;
  for (int ms = 0; ms <= 160; ms += 10) {
    moments.push_back({ms, ms % 20 == 0 ? SIGTERM : SIGINT, false});
    moments.push_back({ms, ms % 20 == 0 ? SIGINT : SIGTERM, true});
  }
  return moments;
}

INSTANTIATE_TEST_SUITE_P(Sweep, RobustSignalAtAnyMoment, ::testing::ValuesIn(Moments()),
                         [](const auto& named) {
                           const Moment& m = named.param;
                           return std::string(m.Signal == SIGINT ? "Sigint" : "Sigterm") + "At" +
                                  std::to_string(m.AfterMs) + "ms" +
                                  (m.EndsItself ? "WithTab" : "");
                         });

}  // namespace
}  // namespace pavo::testing
