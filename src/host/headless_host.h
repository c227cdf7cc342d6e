// The headless front end: no screen; the console transcript goes to standard
// output (written out before each wait for a key), keys come from the key
// script or, without one, from standard input.
#pragma once

#include "common/transcript.h"
#include "host/front_end.h"
#include "host/keys_and_transcript.h"
#include "platform/machine.h"

namespace pavo {

class HeadlessHost final : public FrontEnd {
 public:
  // With a script the keys are its groups, one at each wait, and a wait after
  // the last acts as STOP; without one they are read from the keyboard, and
  // the wake descriptor ends a wait when a signal presses STOP.
  HeadlessHost(TranscriptOutput& transcript, const KeySetup& keys);

  void WaitForKey(Machine& machine) override;
  void PollKeys(Machine& machine) override;
  void ConsoleOutput(Machine& machine, std::string_view bytes) override;
  void GraphicsModeChanged(Machine& machine) override;
  void ConsoleCursorPlaced(Machine& machine) override;

 private:
  KeysAndTranscript keys_;
};

}  // namespace pavo
