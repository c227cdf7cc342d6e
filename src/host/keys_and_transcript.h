// Where a run's keys come from and where its console transcript goes, the
// same for every front end: the key script when one was given (its groups,
// one at each wait), else the keyboard on standard input (single-key mode
// on a terminal), else no keys at all (the window, whose own keys follow);
// the transcript written out before each wait.
#pragma once

#include <deque>
#include <memory>
#include <string_view>

#include "common/transcript.h"
#include "host/key_script.h"
#include "host/terminal_keys.h"
#include "platform/machine.h"

namespace pavo {

// The keys a front end is given for the run.
struct KeySetup {
  std::deque<KeyGroup>* Script = nullptr;  // the key script, or nullptr when none was given
  int KeyboardFd = -1;                     // read for keys when there is no script; -1: no keyboard
  int WakeFd = -1;  // readable once a signal pressed STOP: it ends a wait, or -1
};

class KeysAndTranscript {
 public:
  // interrupt_fd (or -1) ends a keyboard wait without keys: the front end's
  // own event (TerminalKeyboard).
  KeysAndTranscript(TranscriptOutput& transcript, const KeySetup& keys, int interrupt_fd = -1);

  // The transcript written out, then the script's next group typed (none
  // left: nothing, which the console takes as STOP) or the keyboard waited
  // on; with neither, nothing is typed.
  void Wait(Machine& machine);
  // Queues the keyboard's keys that have arrived, without waiting.
  void Poll(Machine& machine);

  void Output(std::string_view bytes) { transcript_.Write(bytes); }
  void CursorPlaced() { transcript_.BreakLine(); }
  TranscriptOutput& Transcript() { return transcript_; }

  bool Scripted() const { return script_ != nullptr; }
  // The keyboard, or nullptr for a scripted run and one without a keyboard.
  TerminalKeyboard* Keyboard() { return keyboard_.get(); }

 private:
  TranscriptOutput& transcript_;
  std::deque<KeyGroup>* script_;
  std::unique_ptr<TerminalKeyboard> keyboard_;
};

}  // namespace pavo
