// The window module's entry: the window host around a headless host that
// keeps the transcript and types the key script, without the keyboard, so
// that the window's keys follow once the script is used up.
#include <memory>
#include <string>

#include "host/front_end.h"
#include "host/headless_host.h"
#include "window/display_loss.h"
#include "window/window_host.h"

extern "C" bool PavoOpenWindowHost(const pavo::RunSetup& run, const pavo::WindowSetup& window,
                                   std::unique_ptr<pavo::FrontEnd>& host, std::string& error) {
  if (window.DisplayLost) pavo::WatchForLostDisplayFromTheStart(window.DisplayLost);
  if (!pavo::WindowVideoAvailable(error)) {
    if (window.DisplayLost) pavo::WatchForLostDisplay(nullptr);
    return false;
  }
  pavo::TranscriptOutput& transcript = run.Transcript;
  pavo::WindowOptions options{
      .Choices = window.Choices,
      .WakeFd = run.Keys.WakeFd,
      .Program = &run.Program,
      .ScriptGiven = run.Keys.Script != nullptr,
      .Notice =
          [&transcript](std::string_view text) {
            transcript.Write(text);
            transcript.Flush();
          },
      .DisplayLost = window.DisplayLost,
  };
  const pavo::KeySetup script_keys{.Script = run.Keys.Script, .WakeFd = run.Keys.WakeFd};
  host = std::make_unique<pavo::WindowHost>(
      std::make_unique<pavo::HeadlessHost>(transcript, script_keys), std::move(options));
  return true;
}
