/*
 * Writes the transcript out before a wait, then takes keys from the script or the keyboard, as
 * settled once in the constructor.
 */
#include "host/keys_and_transcript.h"

namespace pavo {

KeysAndTranscript::KeysAndTranscript(TranscriptOutput& transcript, const KeySetup& keys,
                                     int interrupt_fd)
    : transcript_(transcript), script_(keys.Script) {
  // No keyboard is made beside a script, so Poll does nothing in a scripted run.
  if (script_ == nullptr && keys.KeyboardFd >= 0) {
    keyboard_ = std::make_unique<TerminalKeyboard>(keys.KeyboardFd, keys.WakeFd, interrupt_fd);
  }
}

void KeysAndTranscript::Wait(Machine& machine) {
  transcript_.Flush();
  if (script_ != nullptr) {
    TypeNextGroup(machine, *script_);
  } else if (keyboard_ != nullptr) {
    keyboard_->Wait(machine);
  }
}

void KeysAndTranscript::Poll(Machine& machine) {
  if (keyboard_ != nullptr) keyboard_->Poll(machine);
}

}  // namespace pavo
