// The window module's entry: the window host around a headless host that
// keeps the transcript and types the key script.
#include <deque>
#include <memory>
#include <string>

#include "host/front_end.h"
#include "host/headless_host.h"
#include "window/display_loss.h"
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

}  // namespace pavo

extern "C" pavo::FrontEnd* PavoOpenWindowHost(pavo::FrontEndSetup& setup, std::string& error) {
  if (setup.DisplayLost) pavo::WatchForLostDisplayFromTheStart(setup.DisplayLost);
  if (!pavo::WindowVideoAvailable(error)) {
    if (setup.DisplayLost) pavo::WatchForLostDisplay(nullptr);
    return nullptr;
  }
  pavo::WindowOptions options;
  options.Choices = setup.Window;
  options.Program = &setup.Program;
  options.ScriptGiven = setup.Script != nullptr;
  options.WakeFd = setup.WakeFd;
  options.DisplayLost = setup.DisplayLost;
  pavo::TranscriptOutput& transcript = setup.Transcript;
  options.Notice = [&transcript](std::string_view text) {
    transcript.Write(text);
    transcript.Flush();
  };
  return new pavo::WindowHost(
      std::make_unique<pavo::ScriptHost>(setup.Transcript, setup.Script, setup.WakeFd),
      std::move(options));
}
