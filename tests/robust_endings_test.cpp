// The ways a run is stopped, through the real program on a terminal: STOP in
// the key script, SIGINT, SIGTERM, SIGHUP, SIGQUIT, Ctrl+C and Ctrl+\ typed
// on the terminal and the terminal closed, at start-up, during a load, during
// free placement, in the help screen and in the key loop, also after Ctrl+Z
// and fg. Every one ends with "^C" and exit code 255, gives the terminal its
// modes back and leaves no file behind but the screenshot asked for.
#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <filesystem>
#include <functional>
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

// What the terminal does at the ending, in place of a signal sent.
enum class TerminalAct {
  None,
  CtrlC,          // Ctrl+C typed
  CtrlBackslash,  // Ctrl+\ typed
  HangUp,         // the terminal closed (its master side)
};

// How the run is suspended before it is continued (as a job-control shell's
// fg does).
enum class Suspension {
  None,
  CtrlZ,    // Ctrl+Z typed
  Sigstop,  // SIGSTOP sent, which no handler sees
};

struct TerminalRun {
  PavoRun Run;       // with the terminal's modes before the run and once it was gone
  termios During{};  // the terminal's modes when the ending came
  bool Ok = false;   // the terminal could be made and the process started
};

// One run on a terminal. Once the transcript holds TypeWhen and the viewer
// waits for a key (it drops a key typed while it is busy), Typed is typed,
// or the suspension comes (the run then waits for a key again); once the
// transcript holds WaitFor, and AfterMs later, the ending comes: Signal, or
// the terminal's Act, or neither (the key script ends the run).
struct TerminalCase {
  std::vector<std::string> Arguments;
  std::string Directory;
  std::string TypeWhen = {};
  std::string Typed = {};
  Suspension Suspend = Suspension::None;
  std::string WaitFor = {};
  int AfterMs = 0;
  int Signal = 0;
  TerminalAct Act = TerminalAct::None;
};

// Runs pavo with a new pseudo-terminal as its controlling terminal and
// standard input.
TerminalRun RunOnTerminal(const TerminalCase& c) {
  const bool suspends = c.Suspend != Suspension::None;
  PavoProcess process(
      c.Arguments,
      {.Directory = c.Directory, .Terminal = true, .TimeoutMs = 20000, .JobControl = suspends});
  TerminalRun result;
  result.Ok = process.Started();
  if ((!c.Typed.empty() || suspends) && process.WaitForKeyWait(c.TypeWhen)) {
    if (c.Suspend == Suspension::Sigstop) {
      process.Signal(SIGSTOP);
    } else {
      process.Type(c.Suspend == Suspension::CtrlZ ? "\x1a" : c.Typed);
    }
    if (suspends) process.WaitForStops(1);
  }
  if (process.WaitFor(c.WaitFor)) {
    process.Pump(c.AfterMs);
    result.During = process.TerminalModes();
    switch (c.Act) {
      case TerminalAct::CtrlC:
        process.Type("\x03");
        break;
      case TerminalAct::CtrlBackslash:
        process.Type("\x1c");
        break;
      case TerminalAct::HangUp:
        process.HangUp();
        break;
      case TerminalAct::None:
        if (c.Signal != 0) process.Signal(c.Signal);
        break;
    }
  }
  result.Run = process.Finish();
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
  int Signal = 0;  // a signal; with no Act either, STOP in the key script ends the run
  TerminalAct Act = TerminalAct::None;
  std::string WaitFor = {};  // the ending comes once the transcript holds this
  int AfterMs = 0;           // ...and this long after
  bool Screenshot = false;
  std::string TypeWhen = {};  // `typed` is typed once the transcript holds this
  std::string Typed = {};
  Suspension Suspend = Suspension::None;  // in place of Typed, then fg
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

  const TerminalRun t = RunOnTerminal({.Arguments = arguments,
                                       .Directory = dir.Path().string(),
                                       .TypeWhen = c.TypeWhen,
                                       .Typed = c.Typed,
                                       .Suspend = c.Suspend,
                                       .WaitFor = c.WaitFor,
                                       .AfterMs = c.AfterMs,
                                       .Signal = c.Signal,
                                       .Act = c.Act});
  ASSERT_TRUE(t.Ok) << "no pseudo-terminal";
  EXPECT_EQ(t.Run.Signal, 0);
  EXPECT_EQ(t.Run.ExitCode, 255) << t.Run.Out << t.Run.Err;
  EXPECT_TRUE(EndsWith(t.Run.Out, "^C\n")) << t.Run.Out;
  EXPECT_EQ(t.Run.Err, "");
  const bool keyboard = c.Signal != 0 || c.Act != TerminalAct::None;
  if (keyboard) {
    // The keyboard run had the terminal in its own modes: no line editing,
    // no echo; after a suspension too.
    EXPECT_EQ(t.During.c_lflag & (ICANON | ECHO), 0u);
  }
  if (c.Suspend != Suspension::None) {
    ASSERT_EQ(t.Run.TerminalWhenStopped.size(), 1u);
    if (c.Suspend == Suspension::CtrlZ) {
      EXPECT_TRUE(SameModes(t.Run.TerminalWhenStopped[0], t.Run.TerminalBefore))
          << "stopped in the run's modes";
    }
  }
  // A terminal that was closed has no modes left to give back.
  if (c.Act != TerminalAct::HangUp) {
    EXPECT_TRUE(SameModes(t.Run.TerminalAfter, t.Run.TerminalBefore))
        << "the terminal keeps the run's modes";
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
               .Act = TerminalAct::CtrlC,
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
               .Act = TerminalAct::CtrlC,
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
               .Act = TerminalAct::CtrlC,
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
               .Act = TerminalAct::CtrlC,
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
               .Act = TerminalAct::HangUp,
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
               .Act = TerminalAct::CtrlBackslash,
               .WaitFor = "pixcel",
               .AfterMs = 300},
        // Suspended and brought back (fg): the keys are single keys again.
        Ending{.What = "CtrlZThenFgInTheKeyLoop",
               .Arguments = {"PIC.CEL", "A.KCF"},
               .Act = TerminalAct::CtrlC,
               .WaitFor = "pixcel",
               .TypeWhen = "pixcel",
               .Suspend = Suspension::CtrlZ},
        Ending{.What = "CtrlZThenFgInFreePlacement",
               .Arguments = {"-5", "PIC.CEL", "A.KCF"},
               .Signal = SIGTERM,
               .WaitFor = kPrompt,
               .Screenshot = true,
               .TypeWhen = kPrompt,
               .Suspend = Suspension::CtrlZ},
        Ending{.What = "SigstopThenFgInTheKeyLoop",
               .Arguments = {"PIC.CEL", "A.KCF"},
               .Act = TerminalAct::CtrlC,
               .WaitFor = "pixcel",
               .TypeWhen = "pixcel",
               .Suspend = Suspension::Sigstop}),
    [](const auto& named) { return std::string(named.param.What); });

// Endings the run finds before its first moment: a signal that came before
// the handlers were in place (here held and pending from before the start,
// as one in the first milliseconds is), and standard descriptors that are
// closed (a closed standard input is an ended one, and no file or pipe of the
// run takes their numbers). Each ends as STOP, with the screenshot.
struct EarlyEnding {
  const char* What;
  std::vector<std::string> Arguments;  // after --display=headless --screenshot=shot.png
  std::function<bool()> InChild;
  bool Transcript = true;  // standard output stays open
  friend void PrintTo(const EarlyEnding& c, std::ostream* os) { *os << c.What; }
};

class RobustEarlyEnding : public ::testing::TestWithParam<EarlyEnding> {};

TEST_P(RobustEarlyEnding, EndsAsStopWithTheScreenshot) {
  const EarlyEnding& c = GetParam();
  ScratchDir dir;
  MakeFixtures(dir);
  const std::vector<std::string> before = DirectoryState(dir.Path());
  std::vector<std::string> arguments = {"--display=headless", "--screenshot=shot.png"};
  arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
  PavoRunOptions options;
  options.Directory = dir.Path().string();
  options.TimeoutMs = 10000;  // a run that waits for ever shows as a kill
  options.InChild = c.InChild;
  const PavoRun run = RunPavo(arguments, options);
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.ExitCode, 255) << run.Out << run.Err;
  if (c.Transcript) {
    EXPECT_TRUE(EndsWith(run.Out, "^C\n")) << run.Out;
  }
  EXPECT_EQ(run.Err, "");
  ExpectNothingLeftBehind(dir, before, true);
}

// A signal pending, held, from before the start.
std::function<bool()> PendingSignal(int signal) {
  return [signal] {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, signal);
    return ::sigprocmask(SIG_BLOCK, &held, nullptr) == 0 && ::raise(signal) == 0;
  };
}

std::function<bool()> Closed(std::vector<int> fds) {
  return [fds] {
    for (const int fd : fds) ::close(fd);
    return true;
  };
}

INSTANTIATE_TEST_SUITE_P(
    Table, RobustEarlyEnding,
    ::testing::Values(
        EarlyEnding{
            "SigintBeforeTheHandlers", {"--keys=TAB", "PIC.CEL", "A.KCF"}, PendingSignal(SIGINT)},
        EarlyEnding{"SigtermBeforeTheHandlers",
                    {"--keys=TAB", "-P", "BIG.CEL", "A.KCF"},
                    PendingSignal(SIGTERM)},
        EarlyEnding{"StandardInputClosed", {"PIC.CEL", "A.KCF"}, Closed({STDIN_FILENO})},
        EarlyEnding{"AllThreeClosed",
                    {"PIC.CEL", "A.KCF"},
                    Closed({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}),
                    false}),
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

  const TerminalRun t = RunOnTerminal({.Arguments = arguments,
                                       .Directory = dir.Path().string(),
                                       .AfterMs = m.AfterMs,
                                       .Signal = m.Signal});
  ASSERT_TRUE(t.Ok) << "no pseudo-terminal";
  EXPECT_EQ(t.Run.Err, "");
  EXPECT_TRUE(SameModes(t.Run.TerminalAfter, t.Run.TerminalBefore))
      << "the terminal keeps the run's modes";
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
