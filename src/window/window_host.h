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

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace pavo {

struct Frame;

struct WindowOptions {
  int Scale = 0;  // 0: DefaultWindowScale
  bool FullScreen = false;
  std::string ScreenshotDirectory = ".";  // where F12 writes
  // The viewer's CEL path (Viewer::CelPath), read for the title when the
  // window opens, by then the viewer has taken its command line; nullptr:
  // none.
  const std::string* CelPath = nullptr;
  // Where F12 says what it wrote: text with CR LF line ends, for standard
  // output beside the console transcript (not through the console); when
  // empty, standard output itself.
  std::function<void(std::string_view)> Notice;
};

// Whether a window can be opened here: a display is named (DISPLAY or
// WAYLAND_DISPLAY) and SDL's video starts on it. On success SDL's video stays
// started for the WindowHost; on failure why says what went wrong.
bool WindowVideoAvailable(std::string& why);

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

  // Closes the window (the program has ended).
  void Close();

  bool WindowOpen() const { return window_ != nullptr; }
  // The last error of the window itself (it could not be opened or drawn).
  const std::string& Error() const { return error_; }

 private:
  bool Open();
  // Handles the events waiting, or waits up to timeout_ms for the first.
  void PumpEvents(Machine& machine, int timeout_ms);
  void HandleKey(Machine& machine, int key, uint16_t modifiers, bool repeat);
  // The user's keys go to the program once the key script is used up.
  void DeliverUserKeys(Machine& machine);
  void Present(Machine& machine, bool compose);
  void PresentIfDue(Machine& machine);
  void TakeScreenshot(Machine& machine);
  void ToggleFullScreen();

  std::unique_ptr<HostPort> inner_;
  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::unique_ptr<Frame> frame_;
  std::unique_ptr<uint32_t[]> pixels_;
  std::vector<uint8_t> user_keys_;
  bool script_done_ = false;
  bool swallow_text_ = false;
  bool full_screen_ = false;
  bool redraw_ = true;
  bool cursor_shown_ = false;
  uint64_t last_present_ms_ = 0;
  char last_output_byte_ = '\n';
  std::string error_;
};

}  // namespace pavo
