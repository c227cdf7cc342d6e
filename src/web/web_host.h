// The browser front end: the PC-9801's screen on the page's canvas, its
// keyboard the page's keys and buttons, the console transcript in the page's
// panel. The program runs in the page's one thread; a wait for a key hands
// control back to the page until a key is typed or STOP pressed.
#pragma once

#include <string_view>

#include "common/transcript.h"
#include "platform/machine.h"

namespace pavo {

class WebHost final : public HostPort {
 public:
  void WaitForKey(Machine& machine) override;
  void ConsoleOutput(Machine& machine, std::string_view bytes) override;
  void ConsoleCursorPlaced(Machine& machine) override;
  void GraphicsModeChanged(Machine& machine) override;

  // Writes what the transcript held back and its last line end; at the end
  // of the run.
  void Finish();

 private:
  TranscriptEncoder encoder_{false};
};

}  // namespace pavo
