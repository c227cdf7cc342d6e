// The window front end of the host edge: the window host around a headless
// host that keeps the transcript and types the key script.
#include <deque>
#include <memory>
#include <string>

#include "host/front_end.h"
#include "host/headless_host.h"
#include "window/window_host.h"

namespace pavo {

namespace {

// The headless host without its keyboard: the key script when one was given,
// else none, so that the window's keys follow at once.
class ScriptHost final : public HostPort {
 public:
  ScriptHost(TranscriptOutput& transcript, std::deque<KeyGroup>* script, int wake_fd)
      : headless_(transcript, script != nullptr ? script : &no_script_, -1, wake_fd) {}

  void WaitForKey(Machine& machine) override { headless_.WaitForKey(machine); }
  void PollKeys(Machine& machine) override { headless_.PollKeys(machine); }
  void ConsoleOutput(Machine& machine, std::string_view bytes) override {
    headless_.ConsoleOutput(machine, bytes);
  }
  void ConsoleCursorPlaced(Machine& machine) override { headless_.ConsoleCursorPlaced(machine); }
  void GraphicsModeChanged(Machine& machine) override { headless_.GraphicsModeChanged(machine); }

 private:
  std::deque<KeyGroup> no_script_;
  HeadlessHost headless_;
};

}  // namespace

std::unique_ptr<FrontEnd> OpenWindowHost(FrontEndSetup& setup, std::string& error) {
  std::string why;
  if (!WindowVideoAvailable(why)) {
    error = "no window can be opened here: " + why + "; use --display=headless";
    return nullptr;
  }
  WindowOptions options;
  options.Choices = setup.Window;
  options.Program = &setup.Program;
  options.ScriptGiven = setup.Script != nullptr;
  TranscriptOutput& transcript = setup.Transcript;
  options.Notice = [&transcript](std::string_view text) { transcript.Write(text); };
  options.DisplayLost = setup.DisplayLost;
  return std::make_unique<WindowHost>(
      std::make_unique<ScriptHost>(setup.Transcript, setup.Script, setup.WakeFd),
      std::move(options));
}

}  // namespace pavo
