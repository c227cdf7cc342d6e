// The window front end: the PC-9801's screen in an SDL window, with its
// keyboard. It wraps the headless host, which keeps the console transcript and
// types the key script; the user's keys follow when the script is used up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/front_end.h"
#include "platform/machine.h"
#include "window/wake_relay.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace pavo {

struct Frame;

// Where the window host is in the run.
enum class WindowPhase {
  BeforeGraphics,  // no window yet: the program has not entered graphics mode
  Unavailable,     // it could not be opened; the run goes on without it
  ScriptKeys,      // open; the key script types (or no key wait has come yet)
  UserKeys,        // open; the script is used up and the user's keys are typed
  Ended,           // the program has ended; its last screen waits for a key or closing
  Released,        // the user let the ended program's window go
  Closed,
};

struct WindowOptions {
  WindowChoices Choices;
  std::string ScreenshotDirectory = ".";  // where F12 writes
  int WakeFd = -1;  // readable once a signal pressed STOP: it ends a wait for a key
  // The viewer's records, read for the title and for the pictures beside the
  // one shown; nullptr: none (the title is "PAVO" alone).
  const Viewer* Program = nullptr;
  // A key script was given: a run whose keys all came from it closes the
  // window when it ends, so that a script never waits for the user.
  bool ScriptGiven = false;
  // Where F12 says what it wrote: text with CR LF line ends, for standard
  // output beside the console transcript (not through the console); when
  // empty, standard output itself.
  std::function<void(std::string_view)> Notice;
  // Called when the display is lost (see WatchForLostDisplay); it never
  // returns. Empty: Xlib's handlers stay as they are.
  std::function<void(const std::string& why)> DisplayLost;
};

// Whether a window can be opened here: a display is named (DISPLAY or
// WAYLAND_DISPLAY) and SDL's video starts on it. On success SDL's video stays
// started for the WindowHost; on failure error says in one line what went
// wrong, naming the display.
bool WindowVideoAvailable(std::string& error);

class WindowHost : public FrontEnd {
 public:
  // SDL's video must have been started (WindowVideoAvailable). The inner
  // host keeps the transcript and the key script.
  WindowHost(std::unique_ptr<HostPort> inner, WindowOptions options);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  void WaitForKey(Machine& machine) override;
  void PollKeys(Machine& machine) override;
  void ConsoleOutput(Machine& machine, std::string_view bytes) override;
  void ConsoleCursorPlaced(Machine& machine) override;
  void GraphicsModeChanged(Machine& machine) override;
  // After an ending that leaves something on the screen the window stays,
  // its title saying that the program has ended and with which exit code,
  // until the user presses a key or closes it; after BS and STOP, with
  // --close-at-end and after a run whose keys all came from the script it
  // closes at once. A picture picked in the window (Ctrl+Page Down / Up, a
  // dropped file) ends the run at its next key wait and is returned, the
  // window kept for the next run.
  std::string ProgramEnded(Machine& machine, const ProgramEnding& ending) override;

  // Closes the window.
  void Close();

  bool WindowOpen() const { return window_ != nullptr; }
  // Whether the window is full screen (by the desktop or by covering it).
  bool FullScreen() const { return full_screen_; }

 private:
  bool Open(std::string& error);
  // Handles the events waiting, or waits up to timeout_ms for the first
  // (-1: for as long as it takes).
  void PumpEvents(Machine& machine, int timeout_ms);
  void HandleKey(Machine& machine, int key, uint16_t modifiers, bool repeat);
  // The user's keys go to the program once the key script is used up.
  void DeliverUserKeys(Machine& machine);
  // Sleeps until an event or the cursor's next blink (none while it is hidden
  // or steady), and draws what changed.
  void WaitForChange(Machine& machine);
  void Present(Machine& machine, bool compose);
  void PresentIfDue(Machine& machine);
  // A blink: the cursor's cell alone drawn anew.
  void PresentBlink(Machine& machine);
  // The texture into the window, letterboxed.
  void Render();
  void UpdateTitle();
  void TakeScreenshot(Machine& machine);
  void SetFullScreen(bool on);
  void PickNeighbour(int step);
  void PickDropped(const std::string& path);
  // The program has ended and the window shows its last screen (until a key
  // or closing it lets it go).
  bool ShowsEnd() const { return phase_ == WindowPhase::Ended || phase_ == WindowPhase::Released; }

  std::unique_ptr<HostPort> inner_;
  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::unique_ptr<WakeRelay> wake_relay_;
  uint32_t wake_event_ = 0;
  std::unique_ptr<Frame> frame_;
  std::unique_ptr<uint32_t[]> pixels_;
  std::vector<uint8_t> user_keys_;
  WindowPhase phase_ = WindowPhase::BeforeGraphics;
  bool swallow_text_ = false;
  bool full_screen_ = false;
  // On a bare X display full screen is the window covering the display; the
  // place and size it had before come back when it ends.
  bool covers_display_ = false;
  int windowed_x_ = 0, windowed_y_ = 0, windowed_w_ = 0, windowed_h_ = 0;
  bool redraw_ = true;
  bool cursor_shown_ = false;
  uint64_t last_present_ms_ = 0;
  char last_output_byte_ = '\n';
  std::string title_;
  int ended_code_ = 0;  // the ended program's exit code, for the title
  // The picture the user picked for the next run, and the one the run now
  // going was picked for.
  std::string next_picture_;
  std::string picture_;
};

}  // namespace pavo
