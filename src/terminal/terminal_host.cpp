#include "terminal/terminal_host.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "host/host_message.h"
#include "platform/console.h"
#include "screen/frame.h"
#include "screen/shown_pixels.h"

namespace pavo {

namespace {

// The alternate screen with the terminal's cursor hidden, cleared; and back.
constexpr std::string_view kEnterScreen = "\x1B[?1049h\x1B[?25l\x1B[H\x1B[2J";
constexpr std::string_view kClearScreen = "\x1B[H\x1B[2J";
constexpr std::string_view kLeaveScreen = "\x1B[?25h\x1B[?1049l";
// Kitty's images stay until deleted: the two ids the screen is drawn under,
// and nothing of anyone else's.
std::string DeleteKittyImages() {
  std::string bytes;
  for (const uint32_t id : kKittyImageIds)
    bytes += "\x1B_Ga=d,d=I,q=2,i=" + std::to_string(id) + "\x1B\\";
  return bytes;
}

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

TerminalHost::TerminalHost(const RunSetup& run, const TerminalSetup& terminal,
                           const TerminalChoice& choice, const TerminalAnswers& answers,
                           std::string_view typed)
    : choice_(choice),
      answers_(answers),
      verbose_(terminal.Verbose),
      screen_fd_(terminal.ScreenFd),
      keys_(run.Transcript, run.Keys, signals_.Fd()),
      encoder_(choice.Form),
      frame_(std::make_unique<Frame>()),
      pixels_(kFrameWidth * kFrameHeight),
      shown_(kFrameWidth * kFrameHeight) {
  if (keys_.Keyboard() != nullptr) keys_.Keyboard()->TypeAhead(typed);
}

TerminalHost::~TerminalHost() {
  if (on_screen_) LeaveScreen();
  keys_.Transcript().Hold(false);
}

void TerminalHost::Write(std::string_view bytes) {
  std::string wrapped;
  if (choice_.ThroughTmux) {
    wrapped = WrapImagesForTmux(bytes);
    bytes = wrapped;
  }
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
  size_.CellWidth = answers_.CellWidth;
  size_.CellHeight = answers_.CellHeight;
  place_ = Fit(size_);
}

PicturePlace TerminalHost::Fit(const TerminalSize& size) const {
  int max_width = kMaxDrawingPixels, max_height = kMaxDrawingPixels;
  if (encoder_.Form() == TerminalForm::Sixel && answers_.SixelMaxWidth > 0 &&
      answers_.SixelMaxHeight > 0) {
    max_width = std::min(max_width, answers_.SixelMaxWidth);
    max_height = std::min(max_height, answers_.SixelMaxHeight);
  }
  return FitPicture(size, IsImageForm(encoder_.Form()), max_width, max_height);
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
  if (encoder_.Form() == TerminalForm::Kitty) Write(DeleteKittyImages());
  Write(kLeaveScreen);
  on_screen_ = false;
}

bool TerminalHost::InForeground() const {
  const pid_t foreground = ::tcgetpgrp(screen_fd_);
  return foreground < 0 || foreground == ::getpgrp();
}

bool TerminalHost::Compose(const Machine& machine, bool cursor) {
  // A blinking cursor is drawn in its shown half (the blink's moment 0): the
  // terminal is written only when the screen changes. The kitty and iTerm2
  // images are made from the frame: the cursor goes into its indices too.
  if (ComposeShown(machine, cursor ? std::optional<uint64_t>(0) : std::nullopt, *frame_,
                   pixels_.data())) {
    DrawTextCursorInFrame(machine, *frame_);
  }
  if (!IsImageForm(encoder_.Form())) text_ = ReadConsoleText(machine);
  return !drawn_ || std::memcmp(pixels_.data(), shown_.data(), pixels_.size() * 4) != 0;
}

void TerminalHost::Draw() {
  Write(encoder_.Encode(*frame_, pixels_.data(), place_, true, &text_));
  shown_ = pixels_;
  drawn_ = true;
  last_draw_ms_ = NowMs();
  last_check_ms_ = last_draw_ms_;
}

void TerminalHost::ShowChanges(Machine& machine, ShowMoment moment) {
  if (!on_screen_ || broken_ || away_) return;
  const uint64_t now = NowMs();
  if (moment != ShowMoment::KeyWait && now - last_check_ms_ < kTerminalFrameMs) return;
  if (moment == ShowMoment::Working && now - busy_since_ms_ < kTerminalBusyMs) return;
  last_check_ms_ = now;
  if (!Compose(machine, true)) return;
  // Only a wait for a key comes here within a frame time of the last drawing.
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
    // The picture moves: the cells it leaves are cleared (a kitty image drawn
    // before goes once the new one is there).
    Write(kClearScreen);
    drawn_ = false;
    Compose(machine, true);
    Draw();
  }
}

void TerminalHost::WaitForKey(Machine& machine) {
  keys_.Transcript().Flush();  // held while the screen is shown
  for (;;) {
    TakeSignals(machine);
    ShowChanges(machine, keys_.Scripted() ? ShowMoment::ScriptWait : ShowMoment::KeyWait);
    keys_.Wait(machine);
    busy_since_ms_ = NowMs();
    // A keyboard wait that ended without keys for one of the signals goes on.
    if (keys_.Scripted() || InputPending(machine) || !signals_.Pending()) return;
  }
}

void TerminalHost::PollKeys(Machine& machine) {
  keys_.Poll(machine);
  TakeSignals(machine);
  ShowChanges(machine, ShowMoment::Working);
}

void TerminalHost::ConsoleOutput(Machine& machine, std::string_view bytes) {
  keys_.Output(bytes);
  ShowChanges(machine, ShowMoment::Working);
}

void TerminalHost::ConsoleCursorPlaced(Machine&) {
  keys_.CursorPlaced();
}

void TerminalHost::GraphicsModeChanged(Machine& machine) {
  keys_.Transcript().Flush();
  if (machine.Graphics.GraphicsOn && !on_screen_ && !broken_) EnterScreen();
  ShowChanges(machine, ShowMoment::Working);
}

std::string TerminalHost::ProgramEnded(Machine& machine, const ProgramEnding& ending) {
  if (on_screen_) {
    LeaveScreen();
    if (ending.ScreenLeft && !broken_) {
      // The screen as the screenshot has it, where it was, in a row fewer:
      // the prompt that follows leaves its top in sight.
      Measure();
      TerminalSize room = size_;
      room.Rows -= 1;
      Compose(machine, false);
      Write(encoder_.Encode(*frame_, pixels_.data(), Fit(room), false, &text_));
    }
  }
  keys_.Transcript().Hold(false);
  keys_.Transcript().Flush();
  if (verbose_) {
    HostMessage("the terminal drew the screen as " +
                std::string(TerminalFormName(encoder_.Form())) + " (" + choice_.Why + ")");
  }
  return {};  // one picture a process
}

}  // namespace pavo
