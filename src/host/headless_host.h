// The headless front end: no screen; the console transcript goes to standard
// output (written out before each wait for a key), keys come from the key
// script or, without one, from standard input.
#pragma once

#include <deque>
#include <memory>

#include "common/transcript.h"
#include "host/front_end.h"
#include "host/key_script.h"
#include "host/terminal_keys.h"
#include "platform/machine.h"

namespace pavo {

class HeadlessHost final : public FrontEnd {
 public:
  // With a script the keys are its groups, one at each wait, and a wait after
  // the last acts as STOP; without one (script nullptr) they are read from
  // keyboard_fd, and wake_fd ends a wait when a signal presses STOP.
  HeadlessHost(TranscriptOutput& transcript, std::deque<KeyGroup>* script, int keyboard_fd,
               int wake_fd);

  void WaitForKey(Machine& machine) override;
  void PollKeys(Machine& machine) override;
  void ConsoleOutput(Machine& machine, std::string_view bytes) override;
  void GraphicsModeChanged(Machine& machine) override;
  void ConsoleCursorPlaced(Machine& machine) override;

 private:
  TranscriptOutput& transcript_;
  std::deque<KeyGroup>* script_;
  std::unique_ptr<TerminalKeyboard> keyboard_;
};

}  // namespace pavo
