// The terminal front end: the PC-9801's screen drawn in the terminal that
// standard output is, from the moment the program first enters graphics
// mode, on the terminal's alternate screen, in the terminal's best form
// (ScreenEncoder), fitted to the terminal's size and drawn anew when the
// size changes. Keys come as in a headless run: the key script, else
// standard input in single-key mode. While the screen is shown the console
// transcript is held (TranscriptOutput::Hold); at the end the alternate screen is left, the final
// screen drawn once more in the terminal's own screen when the program left
// it there, and the transcript follows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/transcript.h"
#include "host/front_end.h"
#include "host/keys_and_transcript.h"
#include "terminal/screen_encoder.h"
#include "terminal/screen_signals.h"
#include "terminal/terminal_form.h"
#include "terminal/terminal_layout.h"
#include "terminal/terminal_query.h"

namespace pavo {

struct Frame;

// How often the screen is drawn at most: about a monitor's 60 Hz.
inline constexpr uint64_t kTerminalFrameMs = 16;
// The screen is drawn when the program waits for a key; while it works on
// after a key, only once it has worked this long (a loading shown as it
// goes), so that a key's screen comes as one drawing.
inline constexpr uint64_t kTerminalBusyMs = 250;

class TerminalHost final : public FrontEnd {
 public:
  // The form chosen, what the terminal said when asked, and the keys typed
  // while it was asked.
  TerminalHost(const RunSetup& run, const TerminalSetup& terminal, const TerminalChoice& choice,
               const TerminalAnswers& answers = {}, std::string_view typed = {});
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void WaitForKey(Machine& machine) override;
  void PollKeys(Machine& machine) override;
  void ConsoleOutput(Machine& machine, std::string_view bytes) override;
  void ConsoleCursorPlaced(Machine& machine) override;
  void GraphicsModeChanged(Machine& machine) override;
  std::string ProgramEnded(Machine& machine, const ProgramEnding& ending) override;

 private:
  void EnterScreen();
  void LeaveScreen();
  void Measure();
  // The place for a terminal of the size.
  PicturePlace Fit(const TerminalSize& size) const;
  // Composes the screen (with the cursor when it shows and is asked for)
  // into frame_ and pixels_; true when it differs from what the terminal
  // shows.
  bool Compose(const Machine& machine, bool cursor);
  void Draw();
  // When the screen is looked at: while the program works (at most once a
  // frame time, and only kTerminalBusyMs after a key), at a wait of the key
  // script (at most once a frame time), at a wait for a key (always).
  enum class ShowMoment { Working, ScriptWait, KeyWait };
  // Draws the screen when it changed; a wait for a key first sleeps out the
  // rest of the frame time.
  void ShowChanges(Machine& machine, ShowMoment moment);
  // Draws anew after a change of size or a continuation.
  void TakeSignals(Machine& machine);
  bool InForeground() const;
  void Write(std::string_view bytes);

  TerminalChoice choice_;
  TerminalAnswers answers_;
  bool verbose_;
  int screen_fd_;
  ScreenSignals signals_;  // before keys_, whose keyboard its descriptor interrupts
  KeysAndTranscript keys_;
  ScreenEncoder encoder_;
  std::unique_ptr<Frame> frame_;
  std::vector<uint32_t> pixels_;
  std::vector<uint32_t> shown_;  // what the terminal shows, when drawn_
  ConsoleText text_;             // the console's text, for the symbols forms
  TerminalSize size_;
  PicturePlace place_;
  bool on_screen_ = false;  // on the alternate screen
  bool drawn_ = false;
  bool broken_ = false;  // the terminal can no longer be written
  bool away_ = false;    // continued in the background: the shell has the terminal
  uint64_t last_draw_ms_ = 0;
  uint64_t last_check_ms_ = 0;  // the last compose that looked for changes
  uint64_t busy_since_ms_ = 0;  // when the program last went on from a key wait
};

// The terminal's size from TIOCGWINSZ, 80 x 24 cells of no known pixels
// when it cannot be had.
TerminalSize ReadTerminalSize(int fd);

}  // namespace pavo
