#include "terminal/terminal_host.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "screen/frame.h"
#include "screen/shown_pixels.h"

namespace pavo {

namespace {

// The alternate screen with the terminal's cursor hidden, cleared; and back.
constexpr std::string_view kEnterScreen = "\x1B[?1049h\x1B[?25l\x1B[H\x1B[2J";
constexpr std::string_view kClearScreen = "\x1B[H\x1B[2J";
constexpr std::string_view kLeaveScreen = "\x1B[?25h\x1B[?1049l";
// Kitty's images stay until deleted, each screen's of its own.
constexpr std::string_view kDeleteKittyImages = "\x1B_Ga=d,d=A\x1B\\";

uint64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void SleepMs(uint64_t ms) {
  timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

TerminalSize ReadTerminalSize(int fd) {
  winsize window{};
  if (::ioctl(fd, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) {
    return {80, 24, 0, 0};
  }
  return {window.ws_col, window.ws_row, window.ws_xpixel, window.ws_ypixel};
}

TerminalHost::TerminalHost(const RunSetup& run, const TerminalSetup& terminal, TerminalForm form)
    : screen_fd_(terminal.ScreenFd),
      keys_(run.Transcript, run.Keys, signals_.Fd()),
      encoder_(form),
      frame_(std::make_unique<Frame>()),
      pixels_(kFrameWidth * kFrameHeight),
      shown_(kFrameWidth * kFrameHeight) {}

TerminalHost::~TerminalHost() {
  if (on_screen_) LeaveScreen();
  keys_.Transcript().Hold(false);
}

void TerminalHost::Write(std::string_view bytes) {
  while (!bytes.empty() && !broken_) {
    const ssize_t written = ::write(screen_fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      broken_ = true;  // the terminal went away
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void TerminalHost::Measure() {
  size_ = ReadTerminalSize(screen_fd_);
  place_ = FitPicture(size_, IsImageForm(encoder_.Form()));
}

void TerminalHost::EnterScreen() {
  keys_.Transcript().Flush();
  keys_.Transcript().Hold(true);
  on_screen_ = true;
  Measure();
  Write(kEnterScreen);
  drawn_ = false;
  // Ctrl+Z gives the shell the terminal's own screen; fg takes it again.
  if (keys_.Keyboard() != nullptr)
    keys_.Keyboard()->Mode().ShareScreen(screen_fd_, kLeaveScreen, signals_.NoticeFd());
}

void TerminalHost::LeaveScreen() {
  if (keys_.Keyboard() != nullptr)
    keys_.Keyboard()->Mode().ShareScreen(-1, {}, signals_.NoticeFd());
  if (encoder_.Form() == TerminalForm::Kitty) Write(kDeleteKittyImages);
  Write(kLeaveScreen);
  on_screen_ = false;
}

bool TerminalHost::InForeground() const {
  const pid_t foreground = ::tcgetpgrp(screen_fd_);
  return foreground < 0 || foreground == ::getpgrp();
}

bool TerminalHost::Compose(const Machine& machine) {
  // A blinking cursor is drawn in its shown half (the blink's moment 0): the
  // terminal is written only when the screen changes.
  ComposeShown(machine, 0, *frame_, pixels_.data());
  return !drawn_ || std::memcmp(pixels_.data(), shown_.data(), pixels_.size() * 4) != 0;
}

void TerminalHost::Draw() {
  Write(encoder_.Encode(pixels_.data(), place_, true));
  shown_ = pixels_;
  drawn_ = true;
  last_draw_ms_ = NowMs();
  last_check_ms_ = last_draw_ms_;
}

void TerminalHost::ShowChanges(Machine& machine, bool waiting) {
  if (!on_screen_ || broken_ || away_) return;
  const uint64_t now = NowMs();
  if (!waiting && now - last_check_ms_ < kTerminalFrameMs) return;
  last_check_ms_ = now;
  if (!Compose(machine)) return;
  // Only a wait comes here within a frame time of the last drawing.
  const uint64_t since = now - last_draw_ms_;
  if (drawn_ && since < kTerminalFrameMs) SleepMs(kTerminalFrameMs - since);
  Draw();
}

void TerminalHost::TakeSignals(Machine& machine) {
  const bool continued = keys_.Keyboard() != nullptr && keys_.Keyboard()->Mode().TakeResumed();
  if (!signals_.Pending() && !continued) return;
  const bool resized = signals_.TakeResized();
  if (!on_screen_) return;
  if (continued) {
    // Continued in the background the screen waits for the shell's fg,
    // which continues the process again; in the foreground it is taken anew.
    away_ = !InForeground();
    if (away_) return;
    Write(kEnterScreen);
  }
  if ((resized || continued) && !away_) {
    Measure();
    if (encoder_.Form() == TerminalForm::Kitty) Write(kDeleteKittyImages);
    Write(kClearScreen);
    drawn_ = false;
    Compose(machine);
    Draw();
  }
}

void TerminalHost::WaitForKey(Machine& machine) {
  keys_.Transcript().Flush();  // held while the screen is shown
  for (;;) {
    TakeSignals(machine);
    // A scripted wait draws as the program goes, not as a wait for the user.
    ShowChanges(machine, !keys_.Scripted());
    keys_.Wait(machine);
    // A keyboard wait that ended without keys for one of the signals goes on.
    if (keys_.Scripted() || InputPending(machine) || !signals_.Pending()) return;
  }
}

void TerminalHost::PollKeys(Machine& machine) {
  keys_.Poll(machine);
  TakeSignals(machine);
  ShowChanges(machine, false);
}

void TerminalHost::ConsoleOutput(Machine& machine, std::string_view bytes) {
  keys_.Output(bytes);
  ShowChanges(machine, false);
}

void TerminalHost::ConsoleCursorPlaced(Machine&) {
  keys_.CursorPlaced();
}

void TerminalHost::GraphicsModeChanged(Machine& machine) {
  keys_.Transcript().Flush();
  if (machine.Graphics.GraphicsOn && !on_screen_ && !broken_) EnterScreen();
  ShowChanges(machine, false);
}

std::string TerminalHost::ProgramEnded(Machine& machine, const ProgramEnding& ending) {
  if (on_screen_) {
    LeaveScreen();
    if (ending.ScreenLeft && !broken_) {
      Measure();
      Compose(machine);
      Write(encoder_.Encode(pixels_.data(), place_, false));
    }
  }
  keys_.Transcript().Hold(false);
  keys_.Transcript().Flush();
  return {};  // one picture a process
}

}  // namespace pavo
