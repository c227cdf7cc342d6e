/*
 * Passes console events on to the transcript and takes keys from one of two sources, settled in
 * the constructor: the script, or a keyboard made there.
 */
#include "host/headless_host.h"

namespace pavo {

HeadlessHost::HeadlessHost(TranscriptOutput& transcript, std::deque<KeyGroup>* script,
                           int keyboard_fd, int wake_fd)
    : transcript_(transcript), script_(script) {
  // With a script, keyboard_ stays null, and PollKeys then does nothing: scripted keys are typed
  // at waits only.
  if (script_ == nullptr) keyboard_ = std::make_unique<TerminalKeyboard>(keyboard_fd, wake_fd);
}

void HeadlessHost::WaitForKey(Machine& machine) {
  transcript_.Flush();
  if (script_ != nullptr) {
    TypeNextGroup(machine, *script_);  // nothing left: the wait acts as STOP
  } else {
    keyboard_->Wait(machine);
  }
}

void HeadlessHost::PollKeys(Machine& machine) {
  if (keyboard_ != nullptr) keyboard_->Poll(machine);
}

void HeadlessHost::ConsoleOutput(Machine&, std::string_view bytes) {
  transcript_.Write(bytes);
}

void HeadlessHost::GraphicsModeChanged(Machine&) {
  transcript_.Flush();
}

void HeadlessHost::ConsoleCursorPlaced(Machine&) {
  transcript_.BreakLine();
}

}  // namespace pavo
